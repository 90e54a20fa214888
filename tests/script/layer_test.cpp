// Layer base: parent/child links, closing and destruction, local time.
#include "script/layer.h"

#include <gtest/gtest.h>

#include "script/demo_script.h"

namespace corvale {
namespace {

class TestLayer : public Layer {
public:
    // Destroying a layer closes it, and the qualified call is bound to this class at compile time.
    ~TestLayer() override { TestLayer::Close(); }
    int Init(DemoScript* owner, const char* name, const char*) { return Layer::Init(owner, name); }
};

std::unique_ptr<TestLayer> Make(const char* name) {
    auto layer = std::make_unique<TestLayer>();
    // The owner is only a non-null marker, with no DemoScript behind it. Tests may hand it back or
    // compare it with null, but nothing run here may dereference it.
    layer->Init(reinterpret_cast<DemoScript*>(0x1), name, "");
    return layer;
}

TEST(Layer, InitStopsAndResets) {
    auto layer = Make("BACK");
    EXPECT_EQ(layer->Name(), "BACK");
    EXPECT_EQ(layer->Flags(), 0u);
    layer->SetFlags(LAYER_PLAYING);
    layer->Update(40);
    layer->Update(2);
    EXPECT_EQ(layer->LocalTime(), 42u);
    // A second Init on a live layer starts it over: the 42 from the two updates and the playing
    // flag both go, and the 400-character name is cut to kMaxName.
    layer->Init(layer->Owner(), std::string(400, 'N').c_str(), "");
    EXPECT_EQ(layer->LocalTime(), 0u);
    EXPECT_EQ(layer->Flags(), 0u);
    EXPECT_EQ(layer->Name().size(), Layer::kMaxName);
}

TEST(Layer, AddChildMovesBetweenParentsOnce) {
    // Parents get plain pointers while these unique_ptrs keep ownership. Locals die in reverse
    // order, so the child goes before either parent.
    auto a = Make("A"), b = Make("B"), child = Make("C");
    a->AddChild(child.get());
    a->AddChild(child.get());  // already there: unchanged
    EXPECT_EQ(a->Children().size(), 1u);
    EXPECT_EQ(child->Parent(), a.get());

    b->AddChild(child.get());  // moves
    EXPECT_TRUE(a->Children().empty());
    ASSERT_EQ(b->Children().size(), 1u);
    EXPECT_EQ(child->Parent(), b.get());

    a->RemoveChild(child.get());  // not a's child: nothing
    EXPECT_EQ(child->Parent(), b.get());
    b->RemoveChild(child.get());
    EXPECT_EQ(child->Parent(), nullptr);
    EXPECT_TRUE(b->Children().empty());
}

TEST(Layer, ClosingParentFreesChildrenAndDestroyingChildLeavesParent) {
    auto parent = Make("P"), first = Make("1"), second = Make("2");
    parent->AddChild(first.get());
    parent->AddChild(second.get());

    first.reset();  // destruction removes it from the parent first
    ASSERT_EQ(parent->Children().size(), 1u);
    EXPECT_EQ(parent->Children().front(), second.get());

    // Closing clears both ends of the link but does not destroy the child: `second` is still owned
    // here, so its parent can be read afterwards.
    parent->Close();
    EXPECT_EQ(parent->Owner(), nullptr);
    EXPECT_TRUE(parent->Name().empty());
    EXPECT_EQ(second->Parent(), nullptr);
    EXPECT_TRUE(parent->Children().empty());
    parent->Close();  // a second Close does nothing
}

TEST(Layer, CommandDefaultAcceptsAnything) {
    EXPECT_EQ(Make("X")->Command("UNKNOWN", "1 2 3"), 0);
}

}  // namespace
}  // namespace corvale
