// mksfx compression: the files of one build read and compressed side by side on
// several threads, each result handed over in the planned order, so that what is
// written is the same bytes whatever the number of threads.
//
// A file is read whole and compressed by libdeflate (third_party/libdeflate-1.14,
// the one copy both builders compile) as raw DEFLATE, the data of METHOD_DEFLATED.
// A file larger than kWholeFileLimit is not read here: the caller streams it, as
// libdeflate compresses whole buffers only. Called by pack.cpp.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace mksfx {

// The largest file read whole; a larger one is left to the caller.
constexpr uint64_t kWholeFileLimit = uint64_t(64) << 20;
// The most bytes of file contents, compressed data and finished results not yet
// handed over that the threads hold at once. One file alone may exceed it.
constexpr uint64_t kHeldLimit = uint64_t(256) << 20;
// libdeflate's strongest level; 10-12 search for the shortest encoding.
constexpr int kMaxLevel = 12;
constexpr unsigned kMaxThreads = 64;

// One planned entry.
struct CompressJob {
    std::string path;      // the file; "" for an entry without data (a folder)
    uint64_t size = 0;     // its size and modification time when planned: a file
    int64_t modified = 0;  // that no longer has both changed while it was packed
};

// What became of one job.
struct Compressed {
    std::string error;      // why the file could not be packed; "" when it was
    bool streamed = false;  // larger than kWholeFileLimit: not read
    bool deflated = false;  // `data` is raw DEFLATE; otherwise the content itself
    uint32_t crc = 0;       // CRC-32 of the content
    std::vector<uint8_t> data;
};

struct CompressSettings {
    int level = kMaxLevel;   // 1-12; 0 stores every file
    unsigned threads = 0;    // 0: one per processor; 1: all on the calling thread
    uint64_t heldLimit = kHeldLimit;
};

// Compresses the jobs and calls `deliver` on the calling thread for each of them,
// in the order of `jobs`; `deliver` may take the data. A file that does not
// shrink comes back stored. When `deliver` throws, the threads finish the files
// they hold, start no other, and the exception goes on.
void CompressInOrder(const std::vector<CompressJob> &jobs, const CompressSettings &settings,
                     const std::function<void(size_t index, Compressed &result)> &deliver);

}  // namespace mksfx
