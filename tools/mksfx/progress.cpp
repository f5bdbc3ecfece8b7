// mksfx progress: the packing line on a terminal (progress.h).
#include "progress.h"

#include <cstdio>

#ifdef _WIN32
#include <io.h>
#define IsTerminal(f) _isatty(_fileno(f))
#else
#include <unistd.h>
#define IsTerminal(f) isatty(fileno(f))
#endif

namespace mksfx {

namespace {
// Silent for this long: a short build shows nothing.
constexpr auto kQuietStart = std::chrono::milliseconds(1000);
// The line is rewritten at most this often.
constexpr auto kInterval = std::chrono::milliseconds(200);
}  // namespace

Progress::Progress(uint64_t files, uint64_t bytes, bool quiet)
    : shown_(!quiet && IsTerminal(stderr)), files_(files), bytes_(bytes), start_(Clock::now()), last_(start_) {}

Progress::~Progress() {
    if (width_ == 0) return;
    std::fprintf(stderr, "\r%*s\r", width_, "");
    std::fflush(stderr);
}

void Progress::Add(uint64_t files, uint64_t bytes) {
    filesDone_ += files;
    bytesDone_ += bytes;
    within_ = 0;
    Show();
}

void Progress::Within(uint64_t bytes) {
    // A file read again (stored after deflating did not pay) does not go back.
    if (bytes <= within_) return;
    within_ = bytes;
    Show();
}

void Progress::Show() {
    if (!shown_) return;
    Clock::time_point now = Clock::now();
    if (now - start_ < kQuietStart || (width_ > 0 && now - last_ < kInterval)) return;
    last_ = now;
    char line[128];
    int n = std::snprintf(line, sizeof line, "packing: %llu/%llu files, %.1f/%.1f MB (%d%%)",
                          (unsigned long long)filesDone_, (unsigned long long)files_, (bytesDone_ + within_) / 1e6,
                          bytes_ / 1e6, bytes_ ? int((bytesDone_ + within_) * 100 / bytes_) : 100);
    // Spaces cover what a longer line before left.
    std::fprintf(stderr, "\r%s%*s", line, width_ > n ? width_ - n : 0, "");
    std::fflush(stderr);
    if (n > width_) width_ = n;
}

}  // namespace mksfx
