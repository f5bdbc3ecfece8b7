// mksfx output: the self-extractor under construction (output.cpp). It is written
// to a temporary file in the target's folder and renamed over the target only
// when it is complete and checked, so a refusal, a failure or a signal never
// leaves a partial file behind. Every write is held to the 2 GiB limit of the
// stub's signed 32-bit file positions.
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace mksfx {

// Positions in the stub are signed 32-bit: the whole file stays below 2 GiB.
constexpr uint64_t kMaxResult = 0x7FFFFFFFu;
// Why a self-extractor of more than kMaxResult bytes is refused.
std::string SizeLimitProblem();

// A temporary file beside the target that becomes the target only on Commit.
// Destroying an uncommitted output removes it.
class Output {
public:
    explicit Output(const std::string &target);
    ~Output();
    Output(const Output &) = delete;
    Output &operator=(const Output &) = delete;

    void Write(const void *data, size_t length);
    uint64_t Position() const { return position_; }
    void Seek(uint64_t position);
    // Truncates at the current position and closes; `finish` works on the
    // closed temporary file (its path), then it is renamed over the target.
    void Commit(const std::function<void(const std::string &)> &finish);
    // Named in the size-limit refusal.
    void SetEntry(const std::string &name) { entry_ = name; }
    // Where the file is written until Commit; names beginning so are never packed.
    static std::string TemporaryPrefix(const std::string &target) { return target + ".tmp"; }

private:
    std::string target_;
    std::string temp_;
    FILE *file_ = nullptr;
    uint64_t position_ = 0;
    std::string entry_;
    bool committed_ = false;
};

}  // namespace mksfx
