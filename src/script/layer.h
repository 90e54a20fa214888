// The base of every effect instance the script creates, and the shape of the
// class table that maps class names written in the script to their factories
// (the table itself is the program's: app/layer_registry.h).
//
// A layer is owned by its DemoScript's layer list. Parent/child links (a
// render target's children) do not own: closing a parent makes its children
// top-level again, and destroying a child removes it from its parent first.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <span>
#include <string>

namespace corvale {

class DemoScript;
class RenderContext;
struct LayerAssets;
struct LayerRegistryEntry;

enum LayerFlags : uint32_t {
    LAYER_PLAYING = 1,  // updated by the timeline and drawn by frame composition
    LAYER_OPAQUE = 2    // covers the whole viewport with opaque pixels
};

class Layer {
public:
    // Names are kept to 299 characters.
    static constexpr size_t kMaxName = 299;

    Layer() = default;
    virtual ~Layer();
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    // Releases what Init acquired and detaches the layer from its parent and
    // children; the owner is null afterwards. A second call does nothing.
    virtual void Close();
    // A per-layer script command (upper-case name, argument text). 0 means
    // accepted; the timeline ignores the result.
    virtual int32_t Command(const char* command, const char* arguments);
    // Advances the animation; the base adds `elapsed` to the local time.
    virtual void Update(uint32_t elapsed);
    // Draws into the current render target between BeginFrame and EndFrame.
    virtual void Render(RenderContext& context);
    // Off-screen work before the frame's scene begins.
    virtual void PreRender();

    // Moves `layer` into this layer's children (from any previous parent).
    void AddChild(Layer* layer);
    // Takes `layer` out of this layer's children; it becomes top-level.
    void RemoveChild(Layer* layer);

    DemoScript* Owner() const { return owner_; }
    const std::string& Name() const { return name_; }
    uint32_t Flags() const { return flags_; }
    void SetFlags(uint32_t flags) { flags_ = flags; }
    bool IsPlaying() const { return (flags_ & LAYER_PLAYING) != 0; }
    uint32_t LocalTime() const { return localTime_; }
    Layer* Parent() const { return parent_; }
    const std::list<Layer*>& Children() const { return children_; }
    // The registry entry the layer was made from (set by the timeline); null
    // for a layer made otherwise.
    const LayerRegistryEntry* RegistryEntry() const { return registryEntry_; }
    void SetRegistryEntry(const LayerRegistryEntry* entry) { registryEntry_ = entry; }

protected:
    // The base part of every class's Init: stores the owner and name, stops
    // the layer and resets its local time and links. Returns 0.
    int Init(DemoScript* owner, const char* name);

    uint32_t flags_ = 0;
    uint32_t localTime_ = 0;

private:
    DemoScript* owner_ = nullptr;
    std::string name_;
    Layer* parent_ = nullptr;
    std::list<Layer*> children_;
    const LayerRegistryEntry* registryEntry_ = nullptr;
};

// Tells the owner why a class's Init failed, for --trace; harmless without an
// owner.
void NoteInitFailure(DemoScript* owner, std::string reason);
// Why a file of `kind` ("picture", "font", "scene") could not be used: it is
// not found, or it is found but refused.
std::string FileFailure(const char* kind, const char* name);

// Creates and initialises a layer of one class from a NEW event; null when the
// class's Init fails.
using LayerFactory = std::unique_ptr<Layer> (*)(DemoScript& owner, const char* name,
                                                const char* arguments);

// The command names a class's layers know, as scripts spell them.
using LayerCommandList = std::span<const char* const> (*)();

// Adds what the arguments of a NEW line (the text after the class name) refer
// to.
using LayerAssetLister = void (*)(const char* arguments, LayerAssets& assets);

struct LayerRegistryEntry {
    const char* name;
    LayerFactory factory;
    // For --check; null when the class does not say (its commands go unchecked).
    LayerCommandList commands = nullptr;
    // For --check; null when the class lists no assets this way.
    LayerAssetLister assets = nullptr;
};

// Creates a layer of class T through its Init(owner, name, arguments); the
// object is destroyed when Init fails.
template <typename T>
std::unique_ptr<Layer> CreateLayer(DemoScript& owner, const char* name, const char* arguments) {
    auto layer = std::make_unique<T>();
    if (layer->Init(&owner, name, arguments) != 0) return nullptr;
    return layer;
}

}  // namespace corvale
