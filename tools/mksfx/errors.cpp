// mksfx errors: Failure, Problems and their report (errors.h).
#include "errors.h"

#include <cstdio>

namespace mksfx {

namespace {

// At most this many problems are named, then how many more there are: a
// folder of ten thousand bad names must not bury the first of them.
constexpr size_t kShown = 20;

}  // namespace

void Fail(const std::string &message) { throw Failure{kExitProblem, {message}}; }

void FailEntry(const std::string &name, const std::string &what) { Fail(name + ": " + what); }

void FailUsage(const std::string &message) { throw Failure{kExitUsage, {message}}; }

void FailInternal(const std::string &message) { throw Failure{kExitInternal, {message}}; }

void Problems::AddUsage(const std::string &message) {
    Add(message);
    if (code_ < kExitUsage) code_ = kExitUsage;
}

void Problems::Take(const Failure &failure) {
    messages_.insert(messages_.end(), failure.messages.begin(), failure.messages.end());
    if (code_ < failure.code) code_ = failure.code;
}

void Problems::Check() {
    if (messages_.empty()) return;
    Failure f{code_, std::move(messages_)};
    messages_.clear();
    code_ = kExitProblem;
    throw f;
}

void Warn(const std::string &message) {
    std::fflush(stdout);
    std::fprintf(stderr, "mksfx: %s\n", message.c_str());
}

int Report(const Failure &failure) {
    std::fflush(stdout);
    const std::vector<std::string> &m = failure.messages;
    for (size_t i = 0; i < m.size() && i < kShown; ++i) std::fprintf(stderr, "mksfx: %s\n", m[i].c_str());
    if (m.size() > kShown)
        std::fprintf(stderr, "mksfx: and %s more problems\n", std::to_string(m.size() - kShown).c_str());
    return failure.code;
}

}  // namespace mksfx
