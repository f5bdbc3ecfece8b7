// mksfx list order (order.cpp): the order in which the stub's sorted file list
// shows entry names, so that the entries can be written in that order.
#pragma once
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace mksfx {

// The key by which the stub's sorted file list places an entry name: two keys
// compare as byte strings the way the list compares the two names.
std::string ListSortKey(const std::string &name);

// Puts entries into the order of the stub's file list; names with equal keys
// keep their order.
template <class Item, class NameOf>
void SortInListOrder(std::vector<Item> &items, NameOf nameOf) {
    std::vector<std::pair<std::string, size_t>> keys;
    for (size_t i = 0; i < items.size(); ++i) keys.emplace_back(ListSortKey(nameOf(items[i])), i);
    std::sort(keys.begin(), keys.end());
    std::vector<Item> sorted;
    sorted.reserve(items.size());
    for (const auto &key : keys) sorted.push_back(std::move(items[key.second]));
    items = std::move(sorted);
}

}  // namespace mksfx
