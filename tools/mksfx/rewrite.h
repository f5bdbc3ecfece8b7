// mksfx rewriting (rewrite.cpp): an existing ZIP archive, made by any tool,
// copied entry by entry into the form the stub walks, in two steps, one a phase.
#pragma once
#include <string>
#include <vector>

#include "output.h"
#include "types.h"

namespace mksfx {

// Validation: the entries of the .zip at `path` in the archive's order, each with
// its new local header and its name in the target code page; `comment` receives
// the archive comment. Damage that leaves nothing to read on fails at once; what
// the stub could not read goes to `problems`, all of it.
std::vector<Entry> ReadZipEntries(const std::string &path, const NameOptions &names, std::string &comment,
                                  Problems &problems);
// The write: each entry's new local header, its data copied from the .zip at
// `path`, and its descriptors, at the current position of `out`; its offset
// completed.
void CopyZipEntries(Output &out, const std::string &path, std::vector<Entry> &entries);

}  // namespace mksfx
