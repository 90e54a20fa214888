// Render queue: rows of scene objects, opaque pass and back-to-front pass.
#include "scene/render_queue.h"

#include <algorithm>
#include <cmath>

namespace corvale {

bool SceneObject::IsVisible(RenderContext&) {
    return true;
}
int32_t SceneObject::PartCount() const {
    return 1;
}
bool SceneObject::IsPartTransparent(int32_t) const {
    return false;
}
const Material* SceneObject::PartMaterial(int32_t) const {
    return nullptr;
}
float SceneObject::Depth(RenderContext&) {
    return 0.0f;
}
uint32_t SceneObject::PartKinds() const {
    return 0;
}

int RenderQueue::InitQueue(Display* display, int32_t rowCount) {
    if (!initialised_) {
        depthList_.clear();
        depthList_.reserve(10);
    }
    rows_.clear();
    rows_.reserve(static_cast<size_t>(std::clamp(rowCount, 0, 64)));
    display_ = display;
    initialised_ = true;
    return 0;
}

void RenderQueue::AddObject(SceneObject* object, int32_t row) {
    if (object == nullptr || row < 0) return;
    if (static_cast<size_t>(row) >= rows_.size()) rows_.resize(static_cast<size_t>(row) + 1);
    rows_[static_cast<size_t>(row)].push_back(object);
}

void RenderQueue::DrawQueue(RenderContext& context) {
    for (int32_t row = 0; row < RowCount(); ++row) DrawRow(context, row);
}

void RenderQueue::DrawRow(RenderContext& context, int32_t row) {
    if (row < 0 || row >= RowCount()) return;
    depthList_.clear();
    for (SceneObject* object : rows_[static_cast<size_t>(row)]) {
        const uint32_t kinds = object->PartKinds();
        if ((kinds & PART_SKIP) != 0 || !object->IsVisible(context)) continue;
        if ((kinds & PART_TRANSPARENT) != 0) depthList_.emplace_back(0.0f, object);
        if ((kinds & PART_OPAQUE) != 0) object->Draw(context, kAllOpaqueParts);
    }
    if (depthList_.empty()) return;
    // Depths are taken once per object (after the opaque pass, with the view
    // it left) so the comparison stays a strict order; a NaN depth sorts as
    // nearest instead of breaking the sort.
    for (auto& entry : depthList_) entry.first = entry.second->Depth(context);
    std::sort(depthList_.begin(), depthList_.end(), [](const auto& a, const auto& b) {
        if (std::isnan(a.first)) return false;
        if (std::isnan(b.first)) return true;
        return a.first < b.first;
    });
    for (const auto& entry : depthList_) entry.second->Draw(context, kAllTransparentParts);
}

void RenderQueue::DestroyQueue() {
    if (!initialised_) return;
    depthList_.clear();
    rows_.clear();
    display_ = nullptr;
    initialised_ = false;
}

}  // namespace corvale
