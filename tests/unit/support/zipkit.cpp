// zipkit (see zipkit.h).
#include "support/zipkit.h"

#include <zlib.h>

#include "support/testutil.h"

#ifndef SFX_HEADER_OFFSET
#error "SFX_HEADER_OFFSET must come from the build (CMakeLists.txt)"
#endif

namespace zipkit {

// ---- fields ----------------------------------------------------------------------------

void Put16(std::string &out, uint32_t value) {
    // Little-endian: Put16(out, 0x1234) appends 0x34 then 0x12; bits above 16 are dropped, so
    // larger counts or sizes passed in are truncated.
    out += (char)(value & 0xFF);
    out += (char)((value >> 8) & 0xFF);
}

// The low half goes first, so Put32(0x11223344) appends 44 33 22 11.
void Put32(std::string &out, uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

uint16_t Get16(const std::string &bytes, size_t at) {
    // A read past the end yields 0 instead of failing, so 0 cannot tell a zero field from a short
    // buffer.
    if (at + 2 > bytes.size()) return 0;
    return (uint16_t)((uint8_t)bytes[at] | (uint8_t)bytes[at + 1] << 8);
}

uint32_t Get32(const std::string &bytes, size_t at) {
    if (at + 4 > bytes.size()) return 0;
    return Get16(bytes, at) | (uint32_t)Get16(bytes, at + 2) << 16;
}

// ---- cipher ----------------------------------------------------------------------------

// The keys mix bytes in with one step of the CRC-32 register: zlib's table.
static uint32_t CrcStep(uint32_t crc, uint8_t byte) {
    // The table is fetched once through the function-local static; each step shifts the register
    // right by eight and folds in the table entry for its low byte.
    static const z_crc_t *table = get_crc_table();
    return (uint32_t)table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
}

Cipher::Cipher(const std::string &password) {
    // The keys start from their initial member values and advance once per password byte, so the
    // same password always gives the same stream.
    for (unsigned char c : password) Update(c);
}

void Cipher::Update(uint8_t plain) {
    k0 = CrcStep(k0, plain);
    k1 = (k1 + (k0 & 0xFF)) * 134775813u + 1;
    k2 = CrcStep(k2, (uint8_t)(k1 >> 24));
}

uint8_t Cipher::Stream() const {
    // Only k2's low 16 bits shape the key byte; OR-ing in 2 keeps t nonzero, and bits 8 to 15 of
    // t*(t^1) become the byte.
    uint32_t t = (k2 & 0xFFFF) | 2;
    return (uint8_t)((t * (t ^ 1)) >> 8);
}

std::string Cipher::Encrypt(const std::string &plain) {
    std::string out(plain);
    for (char &c : out) {
        uint8_t p = (uint8_t)c;
        // The key byte is taken before Update, and Update gets the plain byte, so each output byte
        // depends on all earlier plaintext.
        c = (char)(p ^ Stream());
        Update(p);
    }
    return out;
}

std::string Cipher::Decrypt(const std::string &cipher) {
    std::string out(cipher);
    for (char &c : out) {
        // Update must get the recovered plain byte, not the cipher byte, or the keys drift out of
        // step with Encrypt.
        c = (char)((uint8_t)c ^ Stream());
        Update((uint8_t)c);
    }
    return out;
}

uint8_t CheckByte(uint16_t flags, uint32_t crc, uint16_t modTime) {
    // With flag bit 3 set the check uses the time's high byte (modTime 0x5A21 gives 0x5A);
    // otherwise the CRC's top byte (0xDEADBEEF gives 0xDE).
    return (flags & 8) ? (uint8_t)(modTime >> 8) : (uint8_t)(crc >> 24);
}

std::string Encrypt(const std::string &stored, const std::string &password, uint8_t checkByte,
                    uint32_t seed) {
    // The random part of the encryption header comes from `seed` and the check byte fills its last
    // slot; one Cipher runs over header and data, so the data's keys follow on from the header's.
    std::string header = testutil::RandomData(kEncryptionHeaderSize - 1, seed);
    header += (char)checkByte;
    return Cipher(password).Encrypt(header + stored);
}

bool PassesCheck(const std::string &encryptionHeader, const std::string &password,
                 uint8_t checkByte) {
    if (encryptionHeader.size() < kEncryptionHeaderSize) return false;
    std::string plain =
        Cipher(password).Decrypt(encryptionHeader.substr(0, kEncryptionHeaderSize));
    // Only the last decrypted byte is compared, so a wrong password can still pass.
    return (uint8_t)plain.back() == checkByte;
}

// ---- writer ----------------------------------------------------------------------------

// The fields that local and central headers share, from the version needed on.
static void WriteFields(std::string &out, uint16_t flags, uint16_t method, const CraftedEntry &e,
                        uint32_t crc, uint32_t compressed, uint16_t nameLength,
                        uint16_t extraLength) {
    Put16(out, 20);  // version needed: 2.0
    Put16(out, flags);
    Put16(out, method);
    Put16(out, e.modTime);
    Put16(out, e.modDate);
    Put32(out, crc);
    Put32(out, compressed);
    Put32(out, (uint32_t)e.data.size());
    Put16(out, nameLength);
    Put16(out, extraLength);
}

std::string CraftZip(const std::vector<CraftedEntry> &entries, uint32_t base,
                     const std::string &comment) {
    std::string out, central;
    for (const CraftedEntry &e : entries) {
        // The set* overrides reach only the local header; the central header always gets the true
        // stored size and name length and no extra field.
        uint32_t crc = e.setCrc ? e.crc : testutil::Crc32(e.data);
        uint16_t flags = e.flags;
        // A non-empty rawStored is written as is, skipping compression and encryption.
        std::string stored = e.rawStored;
        if (stored.empty()) {
            stored = e.method == 8 ? testutil::RawDeflate(e.data) : e.data;
            if (!e.password.empty()) {
                // Bit 0 is set before CheckByte runs, so it sees the flags that get written.
                flags |= 1;
                stored = Encrypt(stored, e.password, CheckByte(flags, crc, e.modTime));
            }
        }
        // `base` shifts every recorded offset, so the archive can follow a prefix such as an SFX
        // stub and header and still point at its own entries.
        uint32_t offset = base + (uint32_t)out.size();
        Put32(out, e.signature);
        WriteFields(out, flags, e.method, e, crc,
                    e.setCompressedSize ? e.compressedSize : (uint32_t)stored.size(),
                    e.setNameLength ? e.nameLength : (uint16_t)e.name.size(),
                    (uint16_t)e.extra.size());
        out += e.name + e.extra + stored;
        // Each descriptor is 16 bytes, the step LocalEntries skips.
        for (int i = 0; i < e.descriptors; i++) {
            Put32(out, DESCRIPTOR_SIGNATURE);
            Put32(out, crc);
            Put32(out, (uint32_t)stored.size());
            Put32(out, (uint32_t)e.data.size());
        }
        Put32(central, CENTRAL_SIGNATURE);
        Put16(central, 20);  // made by: 2.0
        WriteFields(central, flags, e.method, e, crc, (uint32_t)stored.size(),
                    (uint16_t)e.name.size(), 0);
        Put16(central, 0);  // comment length
        Put16(central, 0);  // disk
        Put16(central, 0);  // internal attributes
        Put32(central, 0);  // external attributes
        Put32(central, offset);
        central += e.name;
    }
    uint32_t centralOffset = base + (uint32_t)out.size();
    out += central;
    Put32(out, END_SIGNATURE);
    Put16(out, 0);  // this disk
    Put16(out, 0);  // the directory's disk
    Put16(out, (uint32_t)entries.size());
    Put16(out, (uint32_t)entries.size());
    Put32(out, (uint32_t)central.size());
    Put32(out, centralOffset);
    Put16(out, (uint32_t)comment.size());
    return out + comment;
}

// No entries and no comment: only the end record, with directory offset 0.
std::string EndRecord() { return CraftZip({}); }

// ---- readers ---------------------------------------------------------------------------

// Reads the shared fields from `at`, the flags of a local or central header; the
// name's and the extra field's lengths follow them.
static void ReadFields(const std::string &file, size_t at, EntryFields &e, size_t &nameLength,
                       size_t &extraLength) {
    e.flags = Get16(file, at);
    e.method = Get16(file, at + 2);
    e.modTime = Get16(file, at + 4);
    e.modDate = Get16(file, at + 6);
    e.crc = Get32(file, at + 8);
    e.compressedSize = Get32(file, at + 12);
    e.size = Get32(file, at + 16);
    nameLength = Get16(file, at + 20);
    extraLength = Get16(file, at + 22);
}

std::vector<LocalEntry> LocalEntries(const std::string &file, size_t start) {
    std::vector<LocalEntry> out;
    size_t pos = start;
    // Headers are read back to back from `start`, skipping descriptors; any other signature, or a
    // body past the end, stops the walk and keeps what was read.
    while (pos + kLocalHeaderSize <= file.size()) {
        uint32_t signature = Get32(file, pos);
        if (signature == DESCRIPTOR_SIGNATURE) {
            pos += 16;
            continue;
        }
        if (signature != LOCAL_SIGNATURE) break;
        LocalEntry e;
        size_t nameLength, extraLength;
        ReadFields(file, pos + 6, e, nameLength, extraLength);
        e.data = pos + kLocalHeaderSize + nameLength + extraLength;
        if (e.data + e.compressedSize > file.size()) break;
        e.name = file.substr(pos + kLocalHeaderSize, nameLength);
        out.push_back(e);
        pos = e.data + e.compressedSize;
    }
    return out;
}

size_t FindEndRecord(const std::string &file) {
    // The scan runs backwards from the last offset where a whole record fits, so the record
    // nearest the end wins, and a candidate counts only if its comment (length at +20) fits too.
    for (size_t i = file.size() >= kEndRecordSize ? file.size() - kEndRecordSize + 1 : 0; i-- > 0;)
        if (Get32(file, i) == END_SIGNATURE && i + kEndRecordSize + Get16(file, i + 20) <= file.size())
            return i;
    return std::string::npos;
}

std::string Comment(const std::string &file) {
    size_t end = FindEndRecord(file);
    // "(none)" marks a missing end record, distinct from an empty comment.
    if (end == std::string::npos) return "(none)";
    return file.substr(end + kEndRecordSize, Get16(file, end + 20));
}

std::vector<CentralEntry> CentralEntries(const std::string &zip) {
    std::vector<CentralEntry> out;
    size_t end = FindEndRecord(zip);
    if (end == std::string::npos) return out;
    // A wrong signature or a name past the end at any record discards the whole list.
    size_t pos = Get32(zip, end + 16);
    for (unsigned n = Get16(zip, end + 10); n > 0; n--) {
        if (Get32(zip, pos) != CENTRAL_SIGNATURE) return {};
        CentralEntry e;
        size_t nameLength, extraLength;
        ReadFields(zip, pos + 8, e, nameLength, extraLength);
        if (pos + 46 + nameLength > zip.size()) return {};
        e.name = zip.substr(pos + 46, nameLength);
        out.push_back(e);
        // Each record is 46 fixed bytes plus name, extra and comment, whose length is at +32.
        pos += 46 + nameLength + extraLength + Get16(zip, pos + 32);
    }
    return out;
}

std::vector<std::string> RefusedPasswords(const std::string &file, size_t count, size_t start) {
    std::vector<LocalEntry> entries = LocalEntries(file, start);
    std::vector<std::string> out;
    // Candidates "w0", "w1" and so on are tried in turn; one is kept when no encrypted entry's
    // check accepts it. Entries without bit 0, or with bodies shorter than the encryption header,
    // are ignored.
    for (int n = 0; out.size() < count; n++) {
        std::string candidate = "w" + std::to_string(n);
        bool refused = true;
        for (const LocalEntry &e : entries)
            if ((e.flags & 1) && e.compressedSize >= kEncryptionHeaderSize &&
                PassesCheck(file.substr(e.data, kEncryptionHeaderSize), candidate,
                            CheckByte(e.flags, e.crc, e.modTime)))
                refused = false;
        if (refused) out.push_back(candidate);
    }
    return out;
}

// ---- sfx -------------------------------------------------------------------------------

static std::string Text(const std::string &text) { return (char)text.size() + text; }

std::string SfxHeader(uint8_t options, const std::string &caption, const std::string &dir,
                      const std::string &command, const std::string &message, size_t slack) {
    // Each text gets a one-byte length, so texts must stay under 256 bytes.
    std::string texts = Text(caption) + Text(dir) + Text(command) + Text(message);
    std::string out = "DID";
    out += (char)options;
    out += std::string("\0\1", 2);
    // The length covers the eight fixed bytes, the texts and the slack: empty texts and slack 3
    // give 8 + 4 + 3 = 15.
    Put16(out, (uint32_t)(8 + texts.size() + slack));
    return out + texts + std::string(slack, 'Z');
}

std::string SfxFile(const std::string &header, const std::string &zip) {
    // Zeros stand where the stub would be, so the header begins where SfxArchiveStart looks by
    // default.
    return std::string(SFX_HEADER_OFFSET, '\0') + header + zip;
}

size_t SfxArchiveStart(const std::string &file) {
    // Where the header-offset slot says, in a file that has one (mksfx's output).
    size_t at = SFX_HEADER_OFFSET, slot = file.find("TvxH");
    // The slot counts only inside the stub region and when eight bytes fit at its offset;
    // otherwise the header is taken to be at SFX_HEADER_OFFSET.
    if (slot != std::string::npos && slot < SFX_HEADER_OFFSET && Get32(file, slot + 4) + 8 <= file.size())
        at = Get32(file, slot + 4);
    // The archive follows the header, whose length is the 16-bit field at +6: a header at 1000
    // reporting 18 gives 1018.
    return at + Get16(file, at + 6);
}

}  // namespace zipkit
