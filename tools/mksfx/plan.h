// mksfx plan (plan.cpp): what a build will write, worked out from the checked
// inputs before the first byte is written: the stub's image, the configuration
// header, the entries in the order written with what is known of their sizes,
// and where the ZIP data starts. --dry-run prints it and stops there.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "types.h"
#include "validate.h"

namespace mksfx {

struct Plan {
    std::vector<uint8_t> stub;   // the image written: its level, resources, slot and time stamp
    std::string icon;            // what the icon became; "" when it stayed the stub's
    bool grown = false;          // the grown layout; the header at stub.size() either way
    std::string header;          // the configuration header
    std::vector<Entry> entries;  // in the order written
    std::string comment;         // the .zip's
    uint64_t archiveStart = 0;   // the ZIP data's first byte
};

// Fails, naming the problems, when the plan cannot be written: an icon that does
// not fit, files that cannot be read now, a result over the stub's limits.
Plan MakePlan(const Settings &s, const Inputs &in);
// --dry-run: the plan in --info's words.
void ShowPlan(const Plan &plan, const Settings &s);

}  // namespace mksfx
