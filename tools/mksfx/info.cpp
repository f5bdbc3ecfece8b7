// mksfx --info: what a self-extractor holds, read the way the stub reads it: the
// configuration header where the image's slot says (the layout), the
// completeness check (with the certificate table of a signed file), the
// manifest's level and features, the icon's images, and the entries as the walk
// of the local headers from the header's end finds them. The option names are
// the option table's (cli.h). Names flagged UTF-8 (bit 11), and every text of a
// file whose manifest sets activeCodePage UTF-8, are shown as UTF-8.
#include "info.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>

#include "cli.h"
#include "codepage.h"
#include "host.h"
#include "manifest.h"
#include "peimage.h"
#include "pefile.h"
#include "walk.h"
#include "ziprecords.h"

namespace mksfx {

namespace {

// Where the header is, as the image's slot says; 0 when there is no slot, or
// it points past the file.
uint32_t HeaderOffset(const std::vector<uint8_t> &f) {
    uint32_t at = SlotHeaderOffset(f.data(), f.size());
    return at <= f.size() ? at : 0;
}

uint32_t ArchiveStart(const std::vector<uint8_t> &f) {
    SFXHeader h;
    // Reads the fixed header where the slot puts it; its headerSize counts the header's texts as
    // well, so the sum is the byte where the ZIP data begins.
    std::memcpy(&h, &f[HeaderOffset(f)], sizeof h);
    return HeaderOffset(f) + h.headerSize;
}

// A header needs a nonzero slot, the whole fixed part inside the file, and the signature at its
// first bytes.
bool HasHeader(const std::vector<uint8_t> &f) {
    uint32_t at = HeaderOffset(f);
    return at && f.size() >= at + SFX_FIXED_HEADER_SIZE &&
           std::equal(f.begin() + at, f.begin() + at + SFX_SIGNATURE_LENGTH, SFX_SIGNATURE);
}

std::string MethodName(uint16_t method) {
    // Any method other than the two named ones is shown by its number, e.g. 12 gives "method 12".
    return method == METHOD_STORED ? "stored" : method == METHOD_DEFLATED ? "deflated" : "method " + std::to_string(method);
}

std::string Hex(unsigned value) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", value);
    return hex;
}

// The certificate table that the PE header's security entry declares.
struct Certificates {
    uint32_t offset = 0, size = 0;  // size 0: none declared
    std::string problem;            // "" when it is the table the stub accepts
};

// The table a signed self-extractor ends in: the one WIN_CERTIFICATE the
// security entry describes, PKCS#7, ending the file, on its alignment boundary.
// The padding in front of it is checked with the end record.
Certificates CertificatesOf(const std::vector<uint8_t> &f) {
    // The PE header's security entry holds the table's offset, then its size, as two 32-bit
    // fields.
    Certificates c;
    uint64_t entry = uint64_t(pe::HeaderOffset(f)) + pe::kSecurityEntry;
    if (entry + 8 > f.size()) return c;
    c.offset = GetU32(&f[entry]);
    c.size = GetU32(&f[entry + 4]);
    if (c.size == 0) return c;
    // Left null when the file cannot hold the WIN_CERTIFICATE header (length, revision, type) at
    // the declared offset, so the length check below reports it rather than reading past the end.
    const uint8_t *table = uint64_t(c.offset) + CERT_HEADER_SIZE <= f.size() ? &f[c.offset] : nullptr;
    // The checks run in this order and only the first failing one is named: end of file,
    // alignment, length field, then revision and type.
    if (uint64_t(c.offset) + c.size != f.size())
        c.problem = "that does not end at the end of the file";
    else if (c.offset % CERT_TABLE_ALIGNMENT != 0)
        c.problem = "that does not start on an " + std::to_string(CERT_TABLE_ALIGNMENT) + "-byte boundary";
    else if (!table || GetU32(table) != c.size)
        c.problem = "whose length field differs from the size the PE header gives";
    else if (GetU16(table + 4) != WIN_CERT_REVISION_2_0 || GetU16(table + 6) != WIN_CERT_TYPE_PKCS_SIGNED_DATA)
        c.problem = "that is not a revision 2.0 PKCS#7 signature";
    return c;
}

std::string Quoted(const std::string &text, int codepage) { return "\"" + CodePageToUtf8(text, codepage) + "\""; }

void ShowOne(const std::string &path, const std::vector<uint8_t> &f, int codepage, const std::string &problem) {
    const uint32_t at = HeaderOffset(f);
    // The image is every byte before the header, so the manifest search and ShowStub see only the
    // stub.
    std::vector<uint8_t> image(f.begin(), f.begin() + at);
    const char kUtf8Manifest[] = ">UTF-8</activeCodePage>";
    // A manifest asking for the UTF-8 active code page overrides the code page given on the
    // command line for every text shown below.
    if (std::search(image.begin(), image.end(), kUtf8Manifest, kUtf8Manifest + sizeof kUtf8Manifest - 1) != image.end())
        codepage = kUtf8;
    ShowLine("file", path + ", " + std::to_string(f.size()) + " bytes");
    ShowStub(image);
    Certificates c = CertificatesOf(f);
    std::string table = " certificate table of " + std::to_string(c.size) + " bytes at byte " + std::to_string(c.offset);
    ShowLine("signed", c.size == 0 ? "no"
                       : c.problem.empty() ? "yes:" + table + " (osslsigncode verify checks it)"
                                           : "DAMAGED: the PE header declares a" + table + ", " + c.problem);
    // The header's texts are read up to the end of the file, not just to headerSize.
    ShowHeader(&f[at], f.size() - at, codepage);
    SFXHeader h;
    std::memcpy(&h, &f[at], sizeof h);
    if (problem.empty())
        ShowLine("complete", "yes");
    else
        ShowLine("complete", "NO: " + problem + "; the stub " +
                                 (h.options & OPT_NO_SIZE_CHECK
                                      ? "does not check (no-size-check) and fails when it reads the data"
                                      : "refuses it (\"Incorrect file size, please try to download this "
                                        "file again.\")"));
    // The reader hands the walk at most `n` bytes from `pos`: an empty string past the end and a
    // shorter one near it, so a cut-short file stops the walk instead of reading beyond the
    // vector.
    Walk walk = WalkArchive(
        [&](uint64_t pos, size_t n) {
            return pos >= f.size() ? std::string()
                                   : std::string(reinterpret_cast<const char *>(&f[pos]), std::min<uint64_t>(n, f.size() - pos));
        },
        f.size(), at);
    std::vector<EntryRow> rows;
    for (const WalkedEntry &e : walk.entries)
        rows.push_back({e.header.uncompressedSize, e.header.method, std::to_string(e.header.compressedSize),
                        (e.header.flags & ZIP_FLAG_ENCRYPTED) != 0, e.name, (e.header.flags & kFlagUtf8) != 0});
    ShowEntries(walk.start, rows, codepage);
    if (!walk.stop.empty()) std::printf("  (the walk stops: %s)\n", walk.stop.c_str());
}

}  // namespace

void ShowLine(const char *label, const std::string &value) { std::printf("%-20s %s\n", label, value.c_str()); }

void ShowStub(const std::vector<uint8_t> &image) {
    std::string level = ManifestLevel(image.data(), image.size());
    ShowLine("stub", std::to_string(image.size()) + " bytes, manifest execution level " +
                         (level.empty() ? "(none found)" : level));
    uint32_t at = SlotHeaderOffset(image.data(), image.size());
    // The header at kHeaderOffset is the classic layout; any other slot value is reported as
    // grown.
    ShowLine("layout", (at == kHeaderOffset ? "classic: the header at byte " : "grown: the header at byte ") +
                           std::to_string(at) + ", where the stub's slot says" +
                           (at == kHeaderOffset ? "" : " (past the shipped stub's " + std::to_string(kHeaderOffset) +
                                                   " bytes; or a stub of another length)"));
    for (const auto &l : DescribeResources(image)) ShowLine(l.first.c_str(), l.second);
}

void ShowHeader(const uint8_t *header, size_t size, int codepage) {
    SFXHeader h;
    std::memcpy(&h, header, sizeof h);
    size_t at = SFX_FIXED_HEADER_SIZE;
    std::string texts[4];  // caption, defaultDir, command, startupMessage
    // Four texts follow the fixed header, each one length byte then that many bytes; a length
    // running past `size` is clipped to what is left, and the texts not reached stay empty.
    for (std::string &t : texts) {
        if (at >= size) break;
        size_t n = header[at++];
        t.assign(reinterpret_cast<const char *>(header + at), std::min(n, size - at));
        at += n;
    }
    ShowLine("caption", texts[0].empty() ? "(empty: \"Tarvex Self-Extractor\")" : Quoted(texts[0], codepage));
    ShowLine("destination", texts[1].empty() ? "(empty: the current folder)" : Quoted(texts[1], codepage));
    ShowLine("command", texts[2].empty() ? "(none)" : Quoted(texts[2], codepage));
    std::string message = texts[3];
    if (message.empty()) {
        ShowLine("message", "(none)");
    } else {
        uint8_t code = uint8_t(message[0]);
        // A first byte below MESSAGE_STYLE_LIMIT is a style code and is removed from the text;
        // otherwise the whole text is the message and the style falls back to the table's first
        // entry.
        bool coded = code < MESSAGE_STYLE_LIMIT;
        const char *style = kMessageStyles[0].name;
        for (const NamedValue &v : kMessageStyles)
            if (coded && code == v.value) style = v.name;
        if (coded) message.erase(0, 1);
        ShowLine("message", Quoted(message, codepage) + ", style " + style +
                                (coded ? " (code " + std::to_string(code) + ")" : " (no code byte)"));
    }
    ShowLine("options", Hex(h.options));
    for (size_t i = 0; i < kOptionCount; ++i) {
        const OptionSpec &o = kOptionTable[i];
        if (!o.bit) continue;
        if (o.value) {  // the overwrite mode: a value in two bits
            // Example: if the two bits hold 2, `mode` is 2 and the name comes from
            // kOverwriteModes[2]; value 3 has no entry of its own and is shown by its number.
            int mode = (h.options & o.bit) >> OPT_OVERWRITE_SHIFT;
            std::string name = mode < 3 ? kOverwriteModes[mode].name : "confirm (value 3)";
            std::printf("  %-20s %s (%s)\n", o.name, name.c_str(), Hex(o.bit).c_str());
        } else {
            std::printf("  %-20s %-3s (%s)\n", o.name, h.options & o.bit ? "yes" : "no", Hex(o.bit).c_str());
        }
    }
}

void ShowEntries(uint64_t start, const std::vector<EntryRow> &rows, int codepage) {
    ShowLine("entries", std::to_string(rows.size()) + ", from byte " + std::to_string(start));
    if (!rows.empty()) std::printf("  %10s  %-10s  %10s  %-9s  %s\n", "size", "method", "packed", "encrypted", "name");
    for (const EntryRow &r : rows)
        std::printf("  %10" PRIu32 "  %-10s  %10s  %-9s  %s\n", r.size, MethodName(r.method).c_str(), r.packed.c_str(),
                    r.encrypted ? "yes" : "no", Quoted(r.name, r.utf8 ? kUtf8 : codepage).c_str());
}

std::string CompletenessProblem(const std::vector<uint8_t> &f) {
    uint32_t slot = SlotHeaderOffset(f.data(), f.size());
    // The checks follow the stub's order: the slot, the header inside the file, the signature, the
    // certificate table, then the end record.
    if (!slot) return "no header-offset slot (\"" SFX_SLOT_TAG "\") in the image";
    if (slot > f.size())
        return "the file ends at byte " + std::to_string(f.size()) + ", before the header at byte " +
               std::to_string(slot) + " where the image's slot puts it";
    if (!HasHeader(f))
        return "no configuration header (\"" SFX_SIGNATURE "\") at byte " + std::to_string(HeaderOffset(f)) +
               ", where the image's slot puts it";
    Certificates c = CertificatesOf(f);
    if (!c.problem.empty()) return "the PE header declares a certificate table " + c.problem;
    // The same 32-bit arithmetic as the stub's check; before a certificate table
    // the record may be followed by its zero padding.
    bool isSigned = c.size != 0;
    // For a signed file the ZIP data ends where the certificate table starts, and up to
    // CERT_MAX_PADDING zero bytes may sit between the end record and it.
    uint32_t end = isSigned ? c.offset : uint32_t(f.size()), padding = isSigned ? CERT_MAX_PADDING : 0;
    uint32_t n = end - ArchiveStart(f);
    // Only the last MAX_TAIL_SCAN bytes (plus the padding allowance) are searched, as the stub
    // does.
    if (n > MAX_TAIL_SCAN + padding) n = MAX_TAIL_SCAN + padding;
    if (n <= END_RECORD_SIZE) return "no ZIP data after the header";
    if (n > end) return "the file ends inside the configuration header";
    const uint8_t *tail = f.data() + (end - n);
    // `low` moves back over trailing zero bytes, at most `padding` of them; for an unsigned file
    // `padding` is 0, so `low` stays at `n`.
    uint32_t low = n;
    while (n - low < padding && !tail[low - 1]) --low;
    for (uint32_t i = 0; i + END_RECORD_SIZE <= n; ++i) {
        if (GetU32(tail + i) != kEndSig) continue;
        uint32_t recordEnd = i + END_RECORD_SIZE + GetU16(tail + i + END_RECORD_COMMENT_LENGTH);
        // In unsigned arithmetic this holds only when recordEnd lies between `low` and `n`.
        // Example: n = 100 with 7 zero bytes of padding gives low = 93, so a record ending at any
        // byte from 93 to 100 is accepted; with no padding it must end at exactly 100.
        if (recordEnd - low <= n - low) return std::string();
    }
    return std::string("the ZIP end record does not end at the end of the ") +
           (isSigned ? "data before the certificate table" : "file") + " (cut short, or bytes added after it)";
}

int ShowInfo(const std::vector<std::string> &paths, int codepage) {
    int status = kExitBuilt;
    for (const std::string &path : paths) {
        // A blank line separates the reports, before every file except the first.
        if (&path != &paths[0]) std::printf("\n");
        try {
            std::vector<uint8_t> f = ReadWholeFile(path);
            // The problem is found first so that a file without a header fails with the reason;
            // Fail throws, and the catch below reports it.
            std::string problem = CompletenessProblem(f);
            if (!HasHeader(f)) Fail(path + ": not a self-extractor: " + problem);
            ShowOne(path, f, codepage, problem);
            // An incomplete file is still shown in full and only raises the exit status; the worst
            // status over all files is returned.
            if (!problem.empty()) status = std::max<int>(status, kExitProblem);
        } catch (const Failure &failure) {
            // Report prints the failure and gives its exit code, so one unreadable file does not
            // stop the others.
            status = std::max(status, Report(failure));
        }
    }
    return status;
}

}  // namespace mksfx
