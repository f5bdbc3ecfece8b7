// mksfx ZIP records (ziprecords.cpp): the signatures and the records of the ZIP
// directory, which the stub never reads, as stored (after LocalHeader,
// archive/zipformat.h); the writing of local headers, descriptors and the central
// directory; extra fields; CRC-32 and the traditional PKWARE encryption.
//
// The stub walks the ZIP data by its local headers only, from the first byte
// after the configuration header to the first record that is neither a local
// header nor a 16-byte data descriptor. Everything written here serves that
// reader: real CRC-32 and sizes in every local header, entries back to back, no
// ZIP64, only METHOD_STORED and METHOD_DEFLATED. Positions are absolute in the
// self-extractor, so the central directory's offsets count from the stub's first byte.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "output.h"
#include "types.h"

namespace mksfx {

constexpr uint32_t kLocalSig = 0x04034B50;
constexpr uint32_t kCentralSig = 0x02014B50;
constexpr uint32_t kEndSig = 0x06054B50;
constexpr uint32_t kDescriptorSig = 0x08074B50;
constexpr uint32_t kZip64LocatorSig = 0x07064B50;

#pragma pack(push, 1)
// A central directory file header; its name, extra field and comment follow.
struct CentralHeader {
    uint32_t signature;
    uint16_t versionMadeBy, versionNeeded, flags, method, modTime, modDate;
    uint32_t crc32, compressedSize, uncompressedSize;
    uint16_t nameLength, extraLength, commentLength, diskStart, internalAttributes;
    uint32_t externalAttributes, localOffset;
};
// The end-of-central-directory record; its comment follows.
struct EndOfCentralDirectory {
    uint32_t signature;
    uint16_t disk, cdDisk, entriesOnDisk, entries;
    uint32_t cdSize, cdOffset;
    uint16_t commentLength;
};
#pragma pack(pop)
static_assert(sizeof(CentralHeader) == 46, "CentralHeader is read as it is stored");
static_assert(sizeof(EndOfCentralDirectory) == END_RECORD_SIZE &&
                  offsetof(EndOfCentralDirectory, commentLength) == END_RECORD_COMMENT_LENGTH,
              "EndOfCentralDirectory is read as it is stored");

// Flag bits the stub never reads; the builder refuses them (ZIP_FLAG_* are shared).
constexpr uint16_t kFlagStrongEncryption = 0x0040;
constexpr uint16_t kFlagMaskedDirectory = 0x2000;
// General-purpose bit 11: the name (and comment) are UTF-8.
constexpr uint16_t kFlagUtf8 = 0x0800;
// "Version made by", high byte: the system whose attributes the entry carries.
// Entries flagged UTF-8 are made on VFAT (14) rather than FAT (0): the same
// MS-DOS attributes, but Info-ZIP unzip reads a FAT entry's name in the OEM code
// page even when bit 11 says UTF-8.
constexpr uint16_t kMadeByFat = 0, kMadeByVfat = 14 << 8;
// Marks `r` as holding a UTF-8 name: bit 11, and a FAT origin told as VFAT.
template <typename Record>
void MarkUtf8(Record &r) {
    r.flags |= kFlagUtf8;
    if ((r.versionMadeBy & 0xFF00) == kMadeByFat) r.versionMadeBy = uint16_t(kMadeByVfat | (r.versionMadeBy & 0xFF));
}
// Info-ZIP Unicode path extra field: version 1, CRC-32 of the stored name, UTF-8 name.
constexpr uint16_t kUnicodePathExtra = 0x7075;

// True when `data` holds the bytes of a ZIP record signature (local header,
// central header, end record, descriptor), which no stub image may hold: ZIP
// readers would take them for the archive.
bool HoldsZipSignature(const uint8_t *data, size_t size);

uint32_t Crc32(uint32_t crc, const void *data, size_t length);

// The fields that local headers, central headers and CentralRecord share by
// name, from one to another (the name's and extra field's lengths excepted).
template <typename To, typename From>
void CopyEntryFields(To &to, const From &from) {
    to.versionNeeded = from.versionNeeded;
    to.flags = from.flags;
    to.method = from.method;
    to.modTime = from.modTime;
    to.modDate = from.modDate;
    to.crc32 = from.crc32;
    to.compressedSize = from.compressedSize;
    to.uncompressedSize = from.uncompressedSize;
}

// Writes the 30-byte local header, the name and the extra field.
void WriteLocalHeader(Output &out, const CentralRecord &r, const std::string &localExtra);
// Writes a 16-byte data descriptor with signature.
void WriteDescriptor(Output &out, const CentralRecord &r);
// Writes the central directory and the end record; the file ends with the comment.
void WriteCentralDirectory(Output &out, const std::vector<CentralRecord> &records,
                           const std::string &zipComment);
// Removes every block `id` from an extra field.
std::string DropExtraField(const std::string &extra, uint16_t id);
// Removes every ZIP64 extended-information block (id 0x0001) from an extra field.
std::string DropZip64Extra(const std::string &extra);

// Traditional PKWARE encryption (the stream cipher of three 32-bit keys).
class ZipCrypto {
public:
    explicit ZipCrypto(const std::string &password);
    uint8_t Encrypt(uint8_t plain);
    void EncryptBuffer(uint8_t *data, size_t length);

private:
    void Update(uint8_t plain);
    uint8_t StreamByte() const;
    uint32_t k0_, k1_, k2_;
};

}  // namespace mksfx
