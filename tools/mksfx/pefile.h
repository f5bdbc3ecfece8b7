// mksfx PE layout: where the fields the builder reads and writes lie in a PE32
// image, named once for the stub check and the checksum (verify.cpp), the
// resource rewrite and the time stamp (peimage.cpp) and --info's certificate
// table (info.cpp). Offsets count from the PE header, whose file offset the DOS
// header holds at PE_HEADER_POINTER (app/sfxformat.h): the signature "PE\0\0",
// the COFF file header, the optional header, then the section headers.
#pragma once
#include <cstdint>
#include <vector>

#include "types.h"

namespace mksfx {
namespace pe {

constexpr uint32_t kSignatureSize = 4;
// The COFF file header's fields: Machine, NumberOfSections, TimeDateStamp,
// SizeOfOptionalHeader.
constexpr uint32_t kMachine = 4, kSectionCount = 6, kTimeDateStamp = 8, kOptionalHeaderSize = 20;
constexpr uint16_t kMachineI386 = 0x014C;
// The optional header: its magic first, the sizes of code and initialised data
// (the sum of the sections' file blocks that hold them) at 4 and 8, the section
// and file alignments at 32 and 36, SizeOfImage at 56, the checksum at 64, the
// data directory (PE32: 16 entries of RVA and size) at 96, where the resource
// tree's entry is the third and the certificate table's the fifth.
constexpr uint32_t kOptionalHeader = 24, kMagic = kOptionalHeader, kCheckSum = kOptionalHeader + 64;
constexpr uint32_t kSizeOfCode = kOptionalHeader + 4, kSizeOfInitializedData = kOptionalHeader + 8;
constexpr uint32_t kSectionAlignment = kOptionalHeader + 32, kFileAlignment = kOptionalHeader + 36;
constexpr uint32_t kSizeOfImage = kOptionalHeader + 56;
constexpr uint16_t kMagicPe32 = 0x010B;
constexpr uint32_t kDataDirectory = kOptionalHeader + 96, kDirectoryEntrySize = 8, kDirectoryEntries = 16;
constexpr uint32_t kResourceEntry = kDataDirectory + 2 * kDirectoryEntrySize;
constexpr uint32_t kSecurityEntry = kDataDirectory + 4 * kDirectoryEntrySize;
static_assert(kSecurityEntry == PE_SECURITY_ENTRY, "the stub's completeness check reads the same entry");
// A section header (40 bytes): the name, then VirtualSize, VirtualAddress,
// SizeOfRawData, PointerToRawData, and at 36 the Characteristics, whose bits
// say whether it holds code or initialised data.
constexpr uint32_t kSectionHeaderSize = 40;
constexpr uint32_t kSectionVirtualSize = 8, kSectionRva = 12, kSectionRawSize = 16, kSectionRawOffset = 20;
constexpr uint32_t kSectionCharacteristics = 36, kSectionCode = 0x20, kSectionInitializedData = 0x40;

// The PE header's file offset (e_lfanew); 0 when the file is too short for one.
inline uint32_t HeaderOffset(const std::vector<uint8_t> &image) {
    return image.size() >= PE_HEADER_POINTER + 4 ? GetU32(&image[PE_HEADER_POINTER]) : 0;
}

}  // namespace pe
}  // namespace mksfx
