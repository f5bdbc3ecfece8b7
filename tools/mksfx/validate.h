// mksfx validation (validate.cpp): every check of a build before anything is
// touched: the options that must or must not go together, the environment
// (SOURCE_DATE_EPOCH, the code page), the stub, the secrets, the icon, the
// inputs with their names and the output's place, every problem named in one run.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "peimage.h"
#include "types.h"

namespace mksfx {

// What validation has read and checked, for the plan.
struct Inputs {
    std::string stubPath;
    std::vector<uint8_t> stub;       // as read
    std::string header;              // the configuration header (header.h)
    std::vector<Picture> icon;       // --icon's pictures; none keeps the stub's icon
    std::optional<int64_t> epoch;    // SOURCE_DATE_EPOCH
    std::string password, signPass;  // the first lines of --password-file, --sign-pass-file
    bool zipInput = false;           // one .zip, rewritten; else files and folders, packed
    std::vector<Entry> entries;      // in input order, names converted and checked
    std::string comment;             // the .zip's
};

// Fails, naming every problem, unless the build can go ahead; for --info only
// the operands and the code page are checked.
Inputs Validate(const Settings &s);

}  // namespace mksfx
