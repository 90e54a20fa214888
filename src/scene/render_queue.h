// The drawable objects of a scene and the order in which they are drawn each
// frame: opaque parts first, in the order the objects were added, then the
// objects with transparent parts sorted back to front.
//
// The queue knows its objects only through SceneObject and does not own them;
// their owner (the Scene) destroys them before the queue.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace corvale {

class Display;
class RenderContext;
struct Material;

// Part-kind bits of SceneObject::PartKinds.
enum ScenePartKinds : uint32_t {
    PART_TRANSPARENT = 1,  // has parts for the back-to-front pass
    PART_OPAQUE = 2,       // has parts drawn in insertion order
    PART_SKIP = 4,         // not drawn at all
};

// Draw's part numbers beyond a single part index.
inline constexpr int32_t kAllOpaqueParts = -1;
inline constexpr int32_t kAllTransparentParts = -2;

// Everything a RenderQueue holds.
class SceneObject {
public:
    virtual ~SceneObject() = default;
    // Draws one part (an index below PartCount), or all opaque parts
    // (kAllOpaqueParts), or all transparent parts (kAllTransparentParts).
    virtual void Draw(RenderContext& context, int32_t part) = 0;
    virtual bool IsVisible(RenderContext& context);
    virtual int32_t PartCount() const;
    virtual bool IsPartTransparent(int32_t part) const;
    // The material a part is drawn with, or null.
    virtual const Material* PartMaterial(int32_t part) const;
    // Sort key of the transparent pass: ascending order is back to front.
    virtual float Depth(RenderContext& context);
    // ScenePartKinds bits.
    virtual uint32_t PartKinds() const;
};

class RenderQueue {
public:
    // Frees every row, makes room for `rowCount` rows (none exists yet) and
    // records the display (null allowed). Returns 0.
    int InitQueue(Display* display, int32_t rowCount);
    // Appends `object` to `row`, creating the missing rows up to it. A negative
    // row or a null object is ignored.
    void AddObject(SceneObject* object, int32_t row);
    // DrawRow for every row, from row 0 upward.
    void DrawQueue(RenderContext& context);
    // Opaque parts in insertion order, then transparent objects far to near.
    // A row that does not exist draws nothing.
    void DrawRow(RenderContext& context, int32_t row);
    // Forgets every row and the display; the objects stay with their owner.
    void DestroyQueue();

    bool IsInitialised() const { return initialised_; }
    Display* GetDisplay() const { return display_; }
    int32_t RowCount() const { return static_cast<int32_t>(rows_.size()); }
    const std::vector<SceneObject*>& Row(int32_t row) const { return rows_.at(row); }

private:
    bool initialised_ = false;
    Display* display_ = nullptr;
    std::vector<std::vector<SceneObject*>> rows_;
    // Objects with transparent parts and their depth, refilled by each DrawRow.
    std::vector<std::pair<float, SceneObject*>> depthList_;
};

}  // namespace corvale
