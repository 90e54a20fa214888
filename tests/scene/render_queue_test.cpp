// Render queue order: opaque parts in insertion order, transparent objects
// far to near after every opaque part of the row, rows in order.
#include "scene/render_queue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "render/render_context.h"

namespace corvale {
namespace {

// Checks the order in which RenderQueue draws, with objects that append their name and pass to a
// log instead of drawing. AddObject files object pointers into rows, and DrawQueue asks the
// objects for visibility, part kinds and depth before calling Draw. A test compares the log with
// the expected order, so the objects and the log must outlive the draw.
class FakeObject : public SceneObject {
public:
    FakeObject(std::vector<std::string>& log, std::string name, uint32_t kinds, float depth,
               bool visible = true)
        : log_(log), name_(std::move(name)), kinds_(kinds), depth_(depth), visible_(visible) {}

    // A part other than kAllOpaqueParts counts as a transparent draw.
    void Draw(RenderContext&, int32_t part) override {
        log_.push_back(name_ + (part == kAllOpaqueParts ? ":opaque" : ":transparent"));
    }
    bool IsVisible(RenderContext&) override { return visible_; }
    float Depth(RenderContext&) override { return depth_; }
    uint32_t PartKinds() const override { return kinds_; }

private:
    // Shared by reference, so draws of different objects land in one sequence.
    std::vector<std::string>& log_;
    std::string name_;
    uint32_t kinds_;
    float depth_;
    bool visible_;
};

TEST(RenderQueue, OpaqueInOrderThenTransparentBackToFront) {
    std::vector<std::string> log;
    // Depth keys are minus the view depth: ascending is far to near.
    FakeObject glassNear(log, "glassNear", PART_TRANSPARENT, -5.0f);
    // The farthest object, yet drawn first: depth does not order opaque parts.
    FakeObject wall(log, "wall", PART_OPAQUE, -100.0f);
    // Drawn twice, its transparent pass falling between depths -10 and -5.
    FakeObject both(log, "both", PART_OPAQUE | PART_TRANSPARENT, -7.0f);
    FakeObject glassFar(log, "glassFar", PART_TRANSPARENT, -10.0f);
    FakeObject floor(log, "floor", PART_OPAQUE, -3.0f);
    // PART_SKIP overrides the other two bits.
    FakeObject skipped(log, "skipped", PART_SKIP | PART_OPAQUE | PART_TRANSPARENT, 1.0f);
    FakeObject hidden(log, "hidden", PART_OPAQUE | PART_TRANSPARENT, 1.0f, false);
    FakeObject nothing(log, "nothing", 0, 1.0f);

    RenderQueue queue;
    queue.InitQueue(nullptr, 1);
    for (SceneObject* o : std::initializer_list<SceneObject*>{
             &glassNear, &wall, &skipped, &both, &hidden, &glassFar, &nothing, &floor}) {
        queue.AddObject(o, 0);
    }
    RenderContext context;
    queue.DrawQueue(context);
    const std::vector<std::string> expected = {"wall:opaque",      "both:opaque",
                                               "floor:opaque",     "glassFar:transparent",
                                               "both:transparent", "glassNear:transparent"};
    EXPECT_EQ(log, expected);

    // Drawn again, the same order (the depth list is refilled, not appended to).
    log.clear();
    queue.DrawQueue(context);
    EXPECT_EQ(log, expected);
}

TEST(RenderQueue, RowsAreMadeUpToTheOneAddedToAndDrawnInOrder) {
    std::vector<std::string> log;
    // Added first but to row 3, so it comes last. Row order also outranks the opaque-first rule,
    // which holds within one row.
    FakeObject late(log, "late", PART_OPAQUE, 0.0f);
    FakeObject early(log, "early", PART_TRANSPARENT, 0.0f);
    RenderQueue queue;
    queue.InitQueue(nullptr, 1);
    // Adding to row 3 creates rows 0 to 3, hence the count of 4.
    queue.AddObject(&late, 3);
    queue.AddObject(&early, 0);
    queue.AddObject(&early, -1);  // ignored
    queue.AddObject(nullptr, 0);  // ignored
    ASSERT_EQ(queue.RowCount(), 4);
    EXPECT_EQ(queue.Row(0).size(), 1u);
    EXPECT_TRUE(queue.Row(1).empty());
    EXPECT_TRUE(queue.Row(2).empty());
    RenderContext context;
    queue.DrawQueue(context);
    EXPECT_EQ(log, (std::vector<std::string>{"early:transparent", "late:opaque"}));
    log.clear();
    queue.DrawRow(context, 7);
    queue.DrawRow(context, -1);
    EXPECT_TRUE(log.empty());

    queue.DestroyQueue();
    EXPECT_FALSE(queue.IsInitialised());
    EXPECT_EQ(queue.RowCount(), 0);
    queue.DestroyQueue();
}

TEST(RenderQueue, NanDepthsDoNotBreakTheSort) {
    std::vector<std::string> log;
    // The queue holds raw pointers. With unique_ptr the objects stay in place while this vector
    // grows.
    std::vector<std::unique_ptr<FakeObject>> objects;
    RenderQueue queue;
    queue.InitQueue(nullptr, 1);
    for (int i = 0; i < 40; ++i) {
        // NaN compares false with everything, which breaks the strict ordering std::sort requires.
        // Objects 0, 3, 6 and so on get it.
        const float depth = i % 3 == 0 ? NAN : -static_cast<float>(40 - i);
        objects.push_back(
            std::make_unique<FakeObject>(log, std::to_string(i), PART_TRANSPARENT, depth));
        queue.AddObject(objects.back().get(), 0);
    }
    RenderContext context;
    queue.DrawQueue(context);
    // Objects with a NaN depth are still drawn, but not ahead of object 1, although object 0 was
    // added before it.
    ASSERT_EQ(log.size(), 40u);
    // Far to near: object 1 is 39 away, the farthest.
    EXPECT_EQ(log.front(), "1:transparent");
}

}  // namespace
}  // namespace corvale
