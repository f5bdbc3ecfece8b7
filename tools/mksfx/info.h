// mksfx --info (info.cpp): what a self-extractor holds, read the way the stub
// reads it; also the parts of that report that --dry-run shows of a plan.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "types.h"

namespace mksfx {

// The stub's completeness check on a whole file, the certificate table of a signed
// file included: "" when complete, otherwise why not.
std::string CompletenessProblem(const std::vector<uint8_t> &file);
// Prints what each self-extractor holds; kExitBuilt when every one is complete,
// else the code of the worst problem (each one reported).
int ShowInfo(const std::vector<std::string> &paths, int codepage);

// The report's parts. One "label   value" line:
void ShowLine(const char *label, const std::string &value);
// the stub's length, layout, execution level, icon, manifest features and
// version information;
void ShowStub(const std::vector<uint8_t> &image);
// the configuration header's texts and option bits (`size` bytes at `header`);
void ShowHeader(const uint8_t *header, size_t size, int codepage);
// the entries from byte `start`, a row each.
struct EntryRow {
    uint32_t size = 0;
    uint16_t method = 0;
    std::string packed;  // the packed size; "-" when only the write tells it
    bool encrypted = false;
    std::string name;  // in the target code page
    bool utf8 = false; // flagged UTF-8 (bit 11)
};
void ShowEntries(uint64_t start, const std::vector<EntryRow> &rows, int codepage);

}  // namespace mksfx
