// mksfx header (header.cpp): the configuration header the builder writes after
// the stub (its layout, option bits and values are app/sfxformat.h's).
#pragma once
#include <string>

#include "types.h"

namespace mksfx {

// The header of the settings: the option byte, 00 01 as the reserved bytes, a
// headerSize of exactly the fixed part and the four texts, converted to the
// target code page. A text that cannot be stored is named in `problems`.
std::string BuildHeader(const Settings &s, Problems &problems);

}  // namespace mksfx
