// The layer list's name index.
#include "script/layer_index.h"

#include "tokens/tokens.h"

namespace corvale {

// Answers name look-ups from two maps kept in step with the layer list. byName_ leads from an
// upper-case name to its layers in list order, and keys_ from a layer to the name and order it was
// listed under. Each append, move or removal in the list needs its matching call here, Unlisted
// while the layer still exists.
bool LayerIndex::Bucket::Remove(uint64_t order) {
    if (first.order == order) {
        if (later.empty()) return true;
        // Listings 3, 5 and 8 without 3 become `first` 5 and `later` 8, so `first` keeps the
        // lowest order.
        first = later.front();
        later.erase(later.begin());
        return false;
    }
    for (auto listing = later.begin(); listing != later.end(); ++listing) {
        if (listing->order == order) {
            later.erase(listing);
            break;
        }
    }
    return false;
}

uint64_t LayerIndex::Append(const std::string& name, Node node) {
    const uint64_t order = nextOrder_++;
    const auto [bucket, made] = byName_.try_emplace(name);
    if (made) {
        bucket->second.first = {order, node};
    } else {
        bucket->second.later.push_back({order, node});
    }
    return order;
}

void LayerIndex::Listed(Node node) {
    const Layer* layer = node->get();
    Key key{UpperAscii(layer->Name()), 0};
    key.order = Append(key.name, node);
    keys_.emplace(layer, std::move(key));
}

void LayerIndex::Moved(Node node) {
    const auto known = keys_.find(node->get());
    if (known == keys_.end()) return Listed(node);
    Drop(known->second);
    known->second.order = Append(known->second.name, node);
}

void LayerIndex::Unlisted(Node node) {
    const auto known = keys_.find(node->get());
    if (known == keys_.end()) return;
    // The stored key finds the bucket even after closing has emptied the layer's own name.
    Drop(known->second);
    keys_.erase(known);
}

void LayerIndex::Drop(const Key& key) {
    const auto bucket = byName_.find(key.name);
    if (bucket->second.Remove(key.order)) byName_.erase(bucket);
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
    // A closed layer stays in its old bucket until unlisted, so its current name decides whether
    // the listing still counts.
    if (NamesEqual((*bucket->second.first.node)->Name().c_str(), name)) {
        return bucket->second.first.node;
    }
    for (const Listing& listing : bucket->second.later) {
        if (NamesEqual((*listing.node)->Name().c_str(), name)) return listing.node;
    }
    return list.end();
}

}  // namespace corvale
