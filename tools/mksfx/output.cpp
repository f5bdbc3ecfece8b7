// mksfx output: the temporary file that becomes the self-extractor (output.h).
#include "output.h"

#include <cerrno>
#include <cstring>

#include "errors.h"
#include "host.h"

namespace mksfx {

std::string SizeLimitProblem() {
    return "the self-extractor would exceed 2 GiB - 1 bytes (" + std::to_string(kMaxResult) +
           "), the limit of the stub's file positions";
}

Output::Output(const std::string &target) : target_(target) {
    for (int attempt = 0; attempt < 100 && !file_; ++attempt) {
        temp_ = TemporaryPrefix(target) + std::to_string(ProcessId()) + "-" + std::to_string(attempt);
        file_ = CreateExclusive(temp_);
        if (!file_ && errno != EEXIST) Fail(target + ": cannot create the output file (" + strerror(errno) + ")");
    }
    if (!file_) Fail(target + ": cannot create a temporary output file");
    RemoveOnSignal(0, temp_);
}

Output::~Output() {
    if (file_) fclose(file_);
    if (!committed_) RemoveHostFile(temp_);
    RemoveOnSignal(0, "");
}

void Output::Write(const void *data, size_t length) {
    if (position_ + length > kMaxResult) {
        if (entry_.empty()) Fail(SizeLimitProblem());
        FailEntry(entry_, SizeLimitProblem());
    }
    if (length && fwrite(data, 1, length, file_) != length)
        Fail(target_ + ": write failed (" + strerror(errno) + ")");
    position_ += length;
}

void Output::Seek(uint64_t position) {
    if (position > kMaxResult || !SeekHostFile(file_, position)) Fail(target_ + ": seek failed");
    position_ = position;
}

void Output::Commit(const std::function<void(const std::string &)> &finish) {
    // A stored retry after a deflate attempt may leave stale bytes behind the
    // end record; the file must end exactly with the end record and its comment.
    bool ok = TruncateAt(file_, position_);
    ok = fclose(file_) == 0 && ok;
    file_ = nullptr;
    if (!ok) Fail(target_ + ": write failed (" + strerror(errno) + ")");
    finish(temp_);
    if (!RenameOver(temp_, target_))
        Fail(target_ + ": cannot rename the finished output into place (" + strerror(errno) + ")");
    committed_ = true;
}

}  // namespace mksfx
