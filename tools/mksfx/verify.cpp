// mksfx checks: the stub is ours before anything is built on it, and the output
// is read back before it is renamed into place (verify.h).
//
// The output's own check walks the ZIP data the way the stub walks it (walk.h)
// and holds each entry against its central directory record (the one other ZIP
// readers use): offset, name, method, flags, CRC-32 and sizes. The walk must end
// exactly where the central directory starts and its end record must end the
// file. A difference is a fault of the builder, reported as such; it is never
// shipped.
#include "verify.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host.h"
#include "manifest.h"
#include "pefile.h"
#include "peimage.h"
#include "walk.h"
#include "ziprecords.h"

namespace mksfx {

namespace {

// The stub's preset caption, which its image holds as text.
const char kStubMark[] = "Tarvex Self-Extractor";

// Positioned reads of a file that may be too large to hold in memory.
class Reader {
public:
    explicit Reader(const std::string &path) : f_(OpenHostFile(path, "rb")) {
        if (!f_) Fail(path + ": cannot read the finished output (" + strerror(errno) + ")");
        fseek(f_, 0, SEEK_END);  // the output stays below 2 GiB
        size_ = uint64_t(ftell(f_));
    }
    ~Reader() { fclose(f_); }
    uint64_t Size() const { return size_; }
    std::string At(uint64_t pos, size_t n) {
        std::string s(n, '\0');
        if (pos > size_ || n > size_ - pos || !SeekHostFile(f_, pos) || (n && fread(&s[0], 1, n, f_) != n))
            return std::string();
        return s;
    }

private:
    FILE *f_;
    uint64_t size_ = 0;
};

uint16_t U16(const std::string &s, size_t at) { return GetU16(reinterpret_cast<const uint8_t *>(s.data() + at)); }

[[noreturn]] void Bug(const std::string &path, const std::string &what) {
    FailInternal(path + ": the finished output does not read back as written (" + what +
                 "); nothing was written: please report this as a bug of mksfx");
}

}  // namespace

void CheckStub(const std::string &path, const std::vector<uint8_t> &stub, Problems &problems) {
    size_t tags = 0;
    uint32_t slot = SlotHeaderOffset(stub.data(), stub.size(), &tags);
    if (tags != 1)
        problems.AddEntry(path, "the stub holds " + std::to_string(tags) + " header-offset slots (tag \"" SFX_SLOT_TAG
                                "\"), not one: a stub of another build?");
    else if (slot != stub.size())
        problems.AddEntry(path, "the stub's header-offset slot holds " + std::to_string(slot) + ", but the stub is " +
                                    std::to_string(stub.size()) +
                                    " bytes; it reads its header at the slot's offset, which must be its length");
    uint32_t at = pe::HeaderOffset(stub);
    bool isPe = stub.size() >= 2 && stub[0] == 'M' && stub[1] == 'Z' && at &&
                at + pe::kCheckSum + 4 <= stub.size() && std::memcmp(&stub[at], "PE\0\0", pe::kSignatureSize) == 0;
    if (!isPe)
        problems.AddEntry(path, "not a Windows program (no PE header)");
    else if (GetU16(&stub[at + pe::kMachine]) != pe::kMachineI386 || GetU16(&stub[at + pe::kMagic]) != pe::kMagicPe32)
        problems.AddEntry(path, "not a 32-bit x86 Windows program");
    std::string image(stub.begin(), stub.end());
    if (image.find(kStubMark) == std::string::npos || FindLevelSlot(stub.data(), stub.size()) == std::string::npos)
        problems.AddEntry(path, "not a Tarvex stub (its caption and manifest slot are missing)");
    if (HoldsZipSignature(stub.data(), stub.size()))
        problems.AddEntry(path, "the stub holds a ZIP record signature, which ZIP readers would take for the archive");
}

void VerifyOutput(const std::string &path, size_t entries, uint32_t headerOffset) {
    Reader in(path);
    std::string image = in.At(0, size_t(std::min<uint64_t>(in.Size(), headerOffset)));
    if (SlotHeaderOffset(reinterpret_cast<const uint8_t *>(image.data()), image.size()) != headerOffset)
        Bug(path, "the header-offset slot does not hold " + std::to_string(headerOffset));
    // The end record ends the file: the comment length says where it starts.
    uint64_t size = in.Size(), endAt = 0;
    std::string tail = in.At(size - std::min<uint64_t>(size, MAX_TAIL_SCAN), size_t(std::min<uint64_t>(size, MAX_TAIL_SCAN)));
    for (size_t i = tail.size() >= END_RECORD_SIZE ? tail.size() - END_RECORD_SIZE + 1 : 0; i-- > 0 && !endAt;)
        if (GetU32(tail, i) == kEndSig && i + END_RECORD_SIZE + U16(tail, i + END_RECORD_COMMENT_LENGTH) == tail.size())
            endAt = size - tail.size() + i;
    if (!endAt) Bug(path, "no end record at the end of the file");
    std::string end = in.At(endAt, END_RECORD_SIZE);
    EndOfCentralDirectory e;
    std::memcpy(&e, end.data(), sizeof e);
    if (e.entries != entries || uint64_t(e.cdOffset) + e.cdSize != endAt) Bug(path, "the end record");
    std::string cd = in.At(e.cdOffset, e.cdSize);

    Walk walk = WalkArchive([&](uint64_t pos, size_t n) { return in.At(pos, n); }, size, headerOffset);
    if (walk.entries.size() != entries)
        Bug(path, "the walk finds " + std::to_string(walk.entries.size()) + " of " + std::to_string(entries) +
                      " entries");
    size_t at = 0;
    for (size_t k = 0; k < entries; ++k) {
        const WalkedEntry &w = walk.entries[k];
        const LocalHeader &lh = w.header;
        CentralHeader c;
        if (at + sizeof c > cd.size()) Bug(path, "the central directory of entry " + std::to_string(k + 1));
        std::memcpy(&c, cd.data() + at, sizeof c);
        if (c.localOffset != w.offset || w.name != cd.substr(at + sizeof c, c.nameLength))
            Bug(path, "entry " + std::to_string(k + 1) + " is not where its central directory record puts it");
        if (lh.method != c.method || (lh.flags & ZIP_FLAG_ENCRYPTED) != (c.flags & ZIP_FLAG_ENCRYPTED) ||
            lh.crc32 != c.crc32 || lh.compressedSize != c.compressedSize || lh.uncompressedSize != c.uncompressedSize)
            Bug(path, w.name + ": the local header and the central directory differ");
        at += sizeof c + c.nameLength + c.extraLength + c.commentLength;
    }
    if (walk.end != e.cdOffset || at != cd.size()) Bug(path, "the walk does not end where the central directory starts");
}

void SetPeChecksum(const std::string &path) {
    FILE *f = OpenHostFile(path, "r+b");
    if (!f) Fail(path + ": cannot reopen the output (" + strerror(errno) + ")");
    // The DOS header and the PE header, wherever the DOS header puts it.
    std::vector<uint8_t> head(4096);
    head.resize(fread(head.data(), 1, head.size(), f));
    uint32_t field = pe::HeaderOffset(head) + pe::kCheckSum;
    bool ok = field >= pe::kCheckSum && field + 4 <= head.size();
    // The sum of the file's 16-bit words, the field itself left out, folded to
    // 16 bits as it goes, plus the file's length.
    uint64_t sum = 0, length = 0;
    std::vector<uint8_t> buffer(1 << 16);
    ok = ok && SeekHostFile(f, 0);
    for (size_t got; ok && (got = fread(buffer.data(), 1, buffer.size(), f)) > 0; length += got) {
        if (got & 1) buffer[got] = 0;  // only the file's last read is odd
        for (size_t i = 0; i < got; i += 2) {
            uint64_t at = length + i;
            if (at < field || at >= field + 4) sum += GetU16(&buffer[i]);
            sum = (sum & 0xFFFF) + (sum >> 16);
        }
    }
    uint8_t checksum[4];
    uint32_t value = uint32_t((sum & 0xFFFF) + length);
    for (int i = 0; i < 4; ++i) checksum[i] = uint8_t(value >> (8 * i));
    ok = ok && SeekHostFile(f, field) && fwrite(checksum, 1, 4, f) == 4;
    ok = fclose(f) == 0 && ok;
    if (!ok) Fail(path + ": cannot write the PE checksum (" + strerror(errno) + ")");
}

}  // namespace mksfx
