// The layer list's name index.
#include "script/layer_index.h"

#include "tokens/tokens.h"

namespace corvale {

void LayerIndex::Listed(Node node) {
    const Layer* layer = node->get();
    Key key{UpperAscii(layer->Name()), nextOrder_++};
    byName_[key.name].emplace(key.order, node);
    keys_.emplace(layer, std::move(key));
}

void LayerIndex::Moved(Node node) {
    const auto known = keys_.find(node->get());
    if (known == keys_.end()) return Listed(node);
    auto& bucket = byName_.find(known->second.name)->second;
    bucket.erase(known->second.order);
    known->second.order = nextOrder_++;
    bucket.emplace(known->second.order, node);
}

void LayerIndex::Unlisted(Node node) {
    const auto known = keys_.find(node->get());
    if (known == keys_.end()) return;
    const auto bucket = byName_.find(known->second.name);
    bucket->second.erase(known->second.order);
    if (bucket->second.empty()) byName_.erase(bucket);
    keys_.erase(known);
}

void LayerIndex::Clear() {
    byName_.clear();
    keys_.clear();
}

LayerIndex::Node LayerIndex::Find(List& list, const char* name) const {
    if (name == nullptr) return list.end();
    if (name[0] == '\0') {
        for (auto node = list.begin(); node != list.end(); ++node) {
            if ((*node)->Name().empty()) return node;
        }
        return list.end();
    }
    const auto bucket = byName_.find(UpperAscii(name));
    if (bucket == byName_.end()) return list.end();
    for (const auto& [order, node] : bucket->second) {
        if (NamesEqual((*node)->Name().c_str(), name)) return node;
    }
    return list.end();
}

}  // namespace corvale
