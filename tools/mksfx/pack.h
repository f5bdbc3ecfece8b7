// mksfx packing (pack.cpp): files and folders become fresh ZIP entries, deflated
// through zlib (raw DEFLATE) or stored, optionally with traditional encryption,
// in three steps, one a phase.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "output.h"
#include "types.h"

namespace mksfx {

// Validation: the files and folders of s.inputs (relative to --base) as entries
// in input order, folders walked in name order, --exclude applied, the output
// and its temporary files left out; names in the target code page. What cannot
// be packed (unreadable files, broken links, "..") goes to `problems`.
std::vector<Entry> CollectFiles(const Settings &s, Problems &problems);
// The plan: each entry's DOS time (the file's, in local time; with `epoch`,
// SOURCE_DATE_EPOCH, clamped to it and in UTC), attributes, method, flags and
// the sizes known before writing (a deflated entry's packed size is not).
void PlanFiles(std::vector<Entry> &entries, bool store, bool encrypted, std::optional<int64_t> epoch,
               Problems &problems);
// The write: each entry at the current position of `out`, its record completed
// with its CRC-32, sizes and offset. A deflated file that does not shrink is
// stored instead; a file that changed since the plan fails.
void WriteFiles(Output &out, std::vector<Entry> &entries, int level, const std::string &password);

}  // namespace mksfx
