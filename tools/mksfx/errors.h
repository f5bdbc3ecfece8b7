// mksfx errors: the builder's one error path. A refusal or a failure anywhere is
// thrown as a Failure and caught at one boundary, main's (or, for each file, that
// of --info), where Report prints it: every message one line after "mksfx: ", the
// first 20 of them, then how many more. The temporary output goes with the
// unwinding (output.h).
//
// The exit code says whose the fault is:
//   0  built (--info: every file complete);
//   1  a problem with an input, the output or a file --info was given;
//   2  usage: an unknown option, a bad value, options that do not go together;
//   3  an internal error: a self-check of the builder failed.
#pragma once
#include <string>
#include <vector>

namespace mksfx {

enum ExitCode { kExitBuilt = 0, kExitProblem = 1, kExitUsage = 2, kExitInternal = 3 };

struct Failure {
    ExitCode code;
    std::vector<std::string> messages;
};

// A problem with an input or the output (exit code 1).
[[noreturn]] void Fail(const std::string &message);
// "NAME: what is wrong", the form of every refusal that concerns one entry.
[[noreturn]] void FailEntry(const std::string &name, const std::string &what);
// The command line cannot be read as a build (exit code 2).
[[noreturn]] void FailUsage(const std::string &message);
// A self-check of the builder failed (exit code 3).
[[noreturn]] void FailInternal(const std::string &message);

// The problems a phase finds, all of them named at its end.
class Problems {
public:
    void Add(const std::string &message) { messages_.push_back(message); }
    void AddEntry(const std::string &name, const std::string &what) { Add(name + ": " + what); }
    void AddUsage(const std::string &message);
    // A step that failed at once: its messages join the others.
    void Take(const Failure &failure);
    bool Empty() const { return messages_.empty(); }
    size_t Count() const { return messages_.size(); }
    // Fails with every problem when there is one; usage decides the code
    // over the inputs, an internal error over both.
    void Check();

private:
    std::vector<std::string> messages_;
    ExitCode code_ = kExitProblem;
};

// A warning: one line after "mksfx: " on standard error; the build goes on.
void Warn(const std::string &message);

// Prints the failure on standard error (after whatever standard output holds);
// returns its exit code.
int Report(const Failure &failure);

}  // namespace mksfx
