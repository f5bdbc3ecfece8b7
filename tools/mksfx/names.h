// mksfx names (names.cpp): what the stub refuses to create, refused here at build
// time (the rules are the stub's own, archive/namerules.h), and the --exclude
// patterns.
#pragma once
#include <string>
#include <vector>

#include "types.h"

namespace mksfx {

// Names every entry whose name the stub would refuse, or could not tell from
// another's, by its label (the name as the user knows it).
void CheckEntryNames(const std::vector<Entry> &entries, const NameOptions &o, Problems &problems);
// zip -x style: `*` and `?` match any characters, "/" too; [...] one of a set.
bool GlobMatch(const char *pattern, const char *name);

}  // namespace mksfx
