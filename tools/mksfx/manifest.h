// mksfx manifest (manifest.cpp): the execution level that the stub's application
// manifest requests (resources/sfx.manifest), read for --info and rewritten by
// --elevation.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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

}  // namespace mksfx
