// mksfx walk (walk.cpp): the ZIP data of a self-extractor walked the way the
// stub walks it: from the configuration header's end, local header after local
// header, a 16-byte data descriptor stepped over wherever one stands, up to the
// first record that is neither. The output's self-check (verify.h) and --info
// (info.h) both read a self-extractor through this one walk.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "types.h"

namespace mksfx {

// Reads `n` bytes at `pos`; fewer when the file ends first.
using ReadAt = std::function<std::string(uint64_t pos, size_t n)>;

struct WalkedEntry {
    uint64_t offset = 0;  // of its local header
    LocalHeader header;
    std::string name;
};

struct Walk {
    uint64_t start = 0;  // the ZIP data's first byte, after the configuration header
    std::vector<WalkedEntry> entries;
    uint64_t end = 0;    // where the walk stopped
    std::string stop;    // why it stopped inside an entry; "" when it met another record
};

// Walks the `size` bytes of a self-extractor whose configuration header stands
// at `headerOffset` (its slot's).
Walk WalkArchive(const ReadAt &read, uint64_t size, uint32_t headerOffset);

}  // namespace mksfx
