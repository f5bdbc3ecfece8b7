// mksfx types: the records the builder's phases hand on, one to the next. The
// command line is parsed into Settings (cli.h), validation reads and checks
// what they name (validate.h), the plan puts the entries in order (plan.h), and
// the write fills in what only writing tells. Also the few facts every module
// uses: the stub's length, the limits of names and texts, little-endian bytes.
//
// The record layouts the builder shares with the stub (SFXHeader, LocalHeader)
// are written and read as they lie in memory: the builder runs on little-endian
// machines only, as the stub does.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/sfxformat.h"
#include "errors.h"

namespace mksfx {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "records are stored little-endian");

// Length of the shipped stub, where the configuration header begins in the
// classic layout (a grown image puts it at its own end; its slot says where).
constexpr uint32_t kHeaderOffset = HEADER_OFFSET;
// One byte below the longest name the stub reads (MAX_ENTRY_NAME), so that a
// name also suits a stub whose name buffer holds the NUL within that length.
constexpr size_t kMaxNameLength = MAX_ENTRY_NAME - 1;
constexpr size_t kMaxTextLength = SFX_MAX_TEXT_LENGTH;

struct NameOptions {
    int codepage = 1252;    // the target's ANSI code page; 65001 (kUtf8): UTF-8
    int zipCodepage = 437;  // a .zip's names that are neither flagged nor UTF-8
    bool raw = false;       // --names-raw: every name and text as given
    bool unsafe = false;    // --unsafe-names: names the stub refuses are written
};

struct SignOptions {
    std::string cert, key, passFile, timestamp;
};

// What the publisher puts into the stub's resources (peimage.h).
struct VersionInfo {
    std::vector<std::pair<std::string, std::string>> strings;  // UTF-8 KEY=VALUE, in order
    uint16_t fileVersion[4] = {0, 0, 0, 0}, productVersion[4] = {0, 0, 0, 0};
    bool hasFileVersion = false, hasProductVersion = false;
};
// What the manifest adds to the stub's own (manifest.h).
struct ManifestFeatures {
    bool visualStyles = false;  // --visual-styles: the Common Controls 6 dependency
    bool dpiAware = false;      // --dpi-aware: dpiAware and dpiAwareness
    bool utf8 = false;          // --codepage utf-8: activeCodePage UTF-8
    bool Any() const { return visualStyles || dpiAware || utf8; }
};
struct PublisherResources {
    std::string icon;  // .ico path; "" keeps the stub's icon
    VersionInfo version;
    ManifestFeatures manifest;
    bool HasVersion() const {
        return !version.strings.empty() || version.hasFileVersion || version.hasProductVersion;
    }
};

// The command line, parsed (cli.h); nothing in it is checked against the
// system yet.
struct Settings {
    enum Action { kBuild, kInfo, kHelp, kVersion } action = kBuild;
    bool dryRun = false;  // --dry-run: check and plan, print the plan, write nothing
    std::string output, stub;
    std::vector<std::string> inputs;
    // The configuration header.
    std::string caption, dir, command, message;
    bool hasStyle = false;
    uint8_t style = 0;
    uint8_t options = 0;  // OPT_* bits of the flags
    int overwrite = 0;
    bool hasRaw = false;  // --raw-options: the whole byte
    uint8_t raw = 0;
    // Packing files and folders.
    bool store = false, hasLevel = false;
    int level = 12;     // libdeflate's 1-12 (zlib's 9 at most for a streamed file); 0 stores
    unsigned jobs = 0;  // files compressed side by side; 0: one per processor
    std::string passwordFile, base;
    std::vector<std::string> excludes;
    bool keepOrder = false;
    // The stub's image, names, signing.
    std::string elevation;  // "" keeps the stub's level
    PublisherResources publisher;
    bool classic = false;   // --classic: the stub's own length, whatever must give way
    NameOptions names;
    SignOptions sign;
    int verbosity = 1;  // 0 -q, 2 -v
};

// One entry as the central directory describes it; the local header carries
// the same fields.
struct CentralRecord {
    uint16_t versionMadeBy = 20;
    uint16_t versionNeeded = 20;
    uint16_t flags = 0;
    uint16_t method = 0;
    uint16_t modTime = 0;
    uint16_t modDate = 0;
    uint32_t crc32 = 0;
    uint32_t compressedSize = 0;
    uint32_t uncompressedSize = 0;
    std::string name;
    std::string extra;        // central extra field
    std::string comment;
    uint16_t internalAttributes = 0;
    uint32_t externalAttributes = 0;
    uint64_t localOffset = 0; // absolute position in the self-extractor
};

// One entry of the self-extractor. Validation gives its name and source, the
// plan its time, method and the sizes known in advance, the write its CRC-32,
// sizes and offset.
struct Entry {
    CentralRecord central;
    std::string label;  // the name as the publisher knows it (UTF-8), in messages
    // A file or folder packed ...
    std::string path;
    bool isDir = false;
    int64_t modified = 0;  // the file's time as planned: one with another changed since
    // ... or an entry of a .zip, copied with a new local header.
    CentralRecord local;  // the fields of that header
    std::string localExtra;
    uint64_t dataStart = 0;  // in the .zip
    int descriptors = 0;     // 16-byte data descriptors after the data
    bool IsPacked() const { return !path.empty(); }
};

// ---- little-endian bytes ----
inline uint16_t GetU16(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t GetU32(const uint8_t *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint32_t GetU32(const std::string &s, size_t at = 0) {
    return GetU32(reinterpret_cast<const uint8_t *>(s.data() + at));
}
inline void PutU16(std::string &s, uint16_t v) {
    s += char(v & 0xFF);
    s += char(v >> 8);
}
inline void PutU32(std::string &s, uint32_t v) {
    PutU16(s, uint16_t(v));
    PutU16(s, uint16_t(v >> 16));
}

}  // namespace mksfx
