// Finds the layers of a layer list by name in constant time.
//
// The answer is the one a walk of the list from its head gives: the first
// listed layer whose name equals the one asked for, ignoring ASCII case. The
// list only ever grows at its tail (new layers, TOFRONT), so the order in
// which layers were listed, renewed on every move to the tail, is their list
// order. A listed layer's name changes only when it closes (it becomes
// empty); entries whose layer no longer bears their name are passed over, and
// the empty name, which only closed layers and nameless global lines share, is
// looked up by walking the list.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "script/layer.h"

namespace corvale {

class LayerIndex {
public:
    using List = std::list<std::unique_ptr<Layer>>;
    using Node = List::iterator;

    // `node` was just appended to the list's tail.
    void Listed(Node node);
    // `node`, listed before, was just moved to the list's tail.
    void Moved(Node node);
    // `node` is about to leave the list.
    void Unlisted(Node node);
    // The list was emptied.
    void Clear();
    // The first listed layer named `name` in `list`, or list.end().
    Node Find(List& list, const char* name) const;

private:
    struct Key {
        std::string name;  // upper case, as listed
        uint64_t order = 0;
    };
    struct Listing {
        uint64_t order = 0;
        Node node;
    };
    // The layers listed under one name, in list order. Nearly every name has
    // one layer, so the first listing sits in the table's own entry: a look-up
    // touches no further memory before the layer itself.
    struct Bucket {
        Listing first;
        std::vector<Listing> later;  // ascending order, all after `first`

        // Removes the listing of `order`; true when the bucket is left empty.
        bool Remove(uint64_t order);
    };
    std::unordered_map<std::string, Bucket> byName_;

    // Lists `node` under `name` with a new order, after every listing there.
    uint64_t Append(const std::string& name, Node node);
    // Takes the listing of `key` out of its bucket, and the bucket when empty.
    void Drop(const Key& key);
    std::unordered_map<const Layer*, Key> keys_;
    uint64_t nextOrder_ = 0;
};

}  // namespace corvale
