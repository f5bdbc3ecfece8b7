// mksfx progress: while packing takes longer than about a second, one line on
// the terminal says how many files and bytes are done, of how many, rewritten
// in place ("\r") and cleared when packing ends, the way zip, 7z and makensis
// show theirs. Nothing is shown with -q, or when standard error is not a
// terminal (a log, a pipe, a test). Called by pack.cpp.
#pragma once
#include <chrono>
#include <cstdint>

namespace mksfx {

class Progress {
public:
    Progress(uint64_t files, uint64_t bytes, bool quiet);
    // Clears the line, also when packing failed, before its message.
    ~Progress();
    Progress(const Progress &) = delete;
    Progress &operator=(const Progress &) = delete;

    // `files` more files and `bytes` more bytes of them are done.
    void Add(uint64_t files, uint64_t bytes);
    // Of the file in work, which is long, `bytes` are done (until the next Add).
    void Within(uint64_t bytes);

private:
    using Clock = std::chrono::steady_clock;
    void Show();
    bool shown_;
    uint64_t files_, bytes_, filesDone_ = 0, bytesDone_ = 0, within_ = 0;
    Clock::time_point start_, last_;
    int width_ = 0;  // of the line on the screen
};

}  // namespace mksfx
