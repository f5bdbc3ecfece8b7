// mksfx host: the builder's one door to the system it runs on (host.cpp). Paths,
// command line and console text are UTF-8 inside the builder on every system;
// files, code page conversion, programs and the clean-up on a signal are here.
#pragma once
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace mksfx {

constexpr int kUtf8 = 65001;

// The arguments in UTF-8; also sets up the clean-up on SIGINT, SIGTERM, SIGHUP
// and a file size limit.
std::vector<std::string> CommandLine(int argc, char **argv);
// The file a signal removes (slot 0 or 1; "" for none).
void RemoveOnSignal(int slot, const std::string &path);

std::filesystem::path HostPath(const std::string &utf8);
std::string Utf8Path(const std::filesystem::path &path);
FILE *OpenHostFile(const std::string &path, const char *mode);
// Opens an input for reading; fails (errors.h) with "PATH: cannot read (why)".
FILE *OpenInput(const std::string &path);
// Creates a file that must not exist yet, for reading and writing; nullptr
// (errno set) when that fails.
FILE *CreateExclusive(const std::string &path);
bool RemoveHostFile(const std::string &path);
// Renames `from` over `to`, replacing it; false when that fails.
bool RenameOver(const std::string &from, const std::string &to);
bool TruncateAt(FILE *f, uint64_t length);
bool SeekHostFile(FILE *f, uint64_t position);
// Reads a whole file; fails with "PATH: cannot read" when it can't.
std::vector<uint8_t> ReadWholeFile(const std::string &path);
// True when both paths name one file.
bool SameFile(const std::string &a, const std::string &b);

struct HostStat {
    bool exists = false, isDirectory = false, isFile = false;
    uint64_t size = 0;
    int64_t modified = 0;  // seconds since 1970
    std::string error;     // why it could not be read
};
// What a path names, links followed.
HostStat StatHostFile(const std::string &path);
// Seconds since 1970 as a calendar time, in UTC or in local time.
bool CalendarTime(int64_t seconds, bool utc, struct tm &out);
long ProcessId();
// The running program's full path; "" when unknown.
std::string ProgramPath();

// `in` from code page `from` to `to` (kUtf8 for UTF-8); false when a
// character has no exact place in `to` or `in` is not valid in `from`.
bool ConvertText(const std::string &in, int from, int to, std::string &out);
bool CodePageServed(int codepage);

// Runs a program found on PATH with `input` on its standard input; its output
// is discarded unless `showOutput`. Its exit code; -1 when it could not start.
int RunProgram(const std::vector<std::string> &args, const std::string &input, bool showOutput);

}  // namespace mksfx
