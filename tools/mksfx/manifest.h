// mksfx manifest (manifest.cpp): the execution level that the stub's application
// manifest requests (resources/sfx.manifest), read for --info and rewritten by
// --elevation; the elements that --visual-styles, --dpi-aware and --codepage
// utf-8 add to it, and --info's account of them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "types.h"

namespace mksfx {

// The manifest's level for an --elevation value (invoker, highest, admin);
// nullptr for any other.
const char *ExecutionLevel(const std::string &elevation);
// Where the stub's manifest holds its execution level: a slot of fixed width,
// level="asInvoker" padded with spaces to the width of level="requireAdministrator",
// then a space. npos when the bytes hold no such slot.
size_t FindLevelSlot(const uint8_t *data, size_t size);
// The level in the slot ("asInvoker", ...); "" when there is no slot.
std::string ManifestLevel(const uint8_t *data, size_t size);
// Rewrites the slot in place with the level of an --elevation value.
void SetManifestLevel(std::vector<uint8_t> &stub, const std::string &elevation);

// The manifest with the elements of `f` added before its closing tag; fails
// when it has none.
std::string AddManifestFeatures(const std::string &manifest, const ManifestFeatures &f);
// What --info says of a manifest's features: "visual styles (Common Controls
// 6), DPI aware (...), active code page UTF-8", or "none added".
std::string DescribeManifestFeatures(const std::string &manifest);

}  // namespace mksfx
