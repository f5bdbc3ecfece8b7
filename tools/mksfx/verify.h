// mksfx checks (verify.cpp): the stub is ours before anything is built on it, and
// the finished output is read back, as the stub will read it, before it is
// renamed into place; its PE checksum.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "types.h"

namespace mksfx {

// Names every way in which `stub` is not a Tarvex stub that reads its header at
// its own end (its one slot holding its length).
void CheckStub(const std::string &path, const std::vector<uint8_t> &stub, Problems &problems);
// Walks a finished self-extractor as the stub walks it, from the header where its
// slot says (`headerOffset`), and holds each entry against its central directory
// record; a difference fails as an internal error.
void VerifyOutput(const std::string &path, size_t entries, uint32_t headerOffset);
// Writes the PE checksum of the whole file into its optional header.
void SetPeChecksum(const std::string &path);

}  // namespace mksfx
