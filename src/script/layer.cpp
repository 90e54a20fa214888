// Layer base: lifetime, local time and parent/child links.
#include "script/layer.h"

#include <algorithm>

#include "files/file_system.h"
#include "script/demo_script.h"

namespace corvale {

Layer::~Layer() {
    Layer::Close();
}

void Layer::Close() {
    if (owner_ == nullptr) return;
    if (parent_ != nullptr) parent_->RemoveChild(this);
    for (Layer* child : children_) child->parent_ = nullptr;
    children_.clear();
    owner_ = nullptr;
    name_.clear();
}

int32_t Layer::Command(const char*, const char*) {
    return 0;
}

void Layer::Update(uint32_t elapsed) {
    localTime_ += elapsed;
}

void Layer::Render(RenderContext&) {}

void Layer::PreRender() {}

int Layer::Init(DemoScript* owner, const char* name) {
    owner_ = owner;
    name_ = name != nullptr ? name : "";
    if (name_.size() > kMaxName) name_.resize(kMaxName);
    flags_ = 0;
    localTime_ = 0;
    parent_ = nullptr;
    children_.clear();
    return 0;
}

void Layer::AddChild(Layer* layer) {
    if (layer == nullptr) return;
    if (layer->parent_ != nullptr && layer->parent_ != this) layer->parent_->RemoveChild(layer);
    if (std::find(children_.begin(), children_.end(), layer) != children_.end()) return;
    children_.push_back(layer);
    layer->parent_ = this;
}

void Layer::RemoveChild(Layer* layer) {
    const auto node = std::find(children_.begin(), children_.end(), layer);
    if (node == children_.end()) return;
    children_.erase(node);
    layer->parent_ = nullptr;
}

void NoteInitFailure(DemoScript* owner, std::string reason) {
    if (owner != nullptr) owner->NoteInitFailure(std::move(reason));
}

std::string FileFailure(const char* kind, const char* name) {
    // The load that failed was the file system's last failure when its path
    // ends with the name: its reason says why without reading the file again
    // (which, with no size limit, could unpack a huge archive member).
    const FileProblem& last = FileSystem::LastFailure();
    const std::string_view path = last.path;
    const std::string_view wanted = name != nullptr ? name : "";
    const bool same = !wanted.empty() && path.size() >= wanted.size() &&
                      path.substr(path.size() - wanted.size()) == wanted;
    if (same && last.error == FileError::NotFound) return std::string(kind) + " not found: " + name;
    std::string text = std::string(kind) + " cannot be used: " + std::string(wanted);
    if (same && last.error != FileError::None) text += " (" + FileFailureReason(last) + ")";
    return text;
}

}  // namespace corvale
