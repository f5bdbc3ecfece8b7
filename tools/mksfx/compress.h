// mksfx compression (compress.cpp): the files of one build read and compressed
// side by side on several threads, each result handed over in the planned
// order, so that what is written is the same bytes whatever the number of
// threads.
//
// A file is read whole and compressed by libdeflate (third_party/libdeflate-1.14,
// the one copy both builders compile) as raw DEFLATE, the data of METHOD_DEFLATED.
// A file larger than kWholeFileLimit is not read here: the writer streams it, as
// libdeflate compresses whole buffers only. Called by pack.cpp; cli.cpp takes
// the ranges of --level and --jobs from here.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "types.h"

namespace mksfx {

// The largest file read whole; a larger one is left to the writer.
constexpr uint64_t kWholeFileLimit = uint64_t(64) << 20;
// The most bytes of file contents, compressed data and finished results not yet
// handed over that the threads hold at once. One file alone may exceed it.
constexpr uint64_t kHeldLimit = uint64_t(256) << 20;
// libdeflate's strongest level; 10-12 search for the shortest encoding.
constexpr int kMaxLevel = 12;
constexpr unsigned kMaxThreads = 64;

// What became of one planned entry.
struct Compressed {
    bool streamed = false;  // a file larger than kWholeFileLimit: not read
    bool deflated = false;  // `data` is raw DEFLATE; otherwise the content itself
    uint32_t crc = 0;       // CRC-32 of the content
    std::vector<uint8_t> data;
};

struct CompressSettings {
    int level = kMaxLevel;  // 1-12, for the entries the plan deflates
    unsigned threads = 0;   // 0: one per processor; 1: all on the calling thread
    uint64_t heldLimit = kHeldLimit;
};

// Reads every planned file (folders and .zip entries have no data here) and
// deflates those whose planned method is METHOD_DEFLATED; a file that does not
// shrink comes back stored. Calls `deliver` on the calling thread for each
// entry, in the order of `entries`; `deliver` may take the data. A file that
// cannot be read, or changed since the plan, fails when its turn comes, through
// errors.h, as does `deliver`: the threads then finish the files they hold,
// start no other, and the failure goes on.
void CompressInOrder(const std::vector<Entry> &entries, const CompressSettings &settings,
                     const std::function<void(size_t index, Compressed &result)> &deliver);

// Fails, naming the entry, when its file no longer has the size and time the
// plan saw, or when the reader found it other than planned (`readsAgree` false).
void CheckUnchanged(const Entry &e, bool readsAgree = true);

}  // namespace mksfx
