// mksfx walk: the stub's walk of the ZIP data (walk.h).
#include "walk.h"

#include <cstring>

#include "ziprecords.h"

namespace mksfx {

Walk WalkArchive(const ReadAt &read, uint64_t size, uint32_t headerOffset) {
    Walk w;
    std::string header = read(headerOffset, SFX_FIXED_HEADER_SIZE);
    // A header cut short by the file's end yields an empty walk: start and end stay zero, with no
    // entries and no stop reason.
    if (header.size() != SFX_FIXED_HEADER_SIZE) return w;
    SFXHeader h;
    std::memcpy(&h, header.data(), sizeof h);
    w.start = headerOffset + h.headerSize;
    uint64_t pos = w.start;
    for (;;) {
        std::string bytes = read(pos, LOCAL_HEADER_SIZE);
        // This test comes before the local-header size check, because four bytes are enough to
        // step over a descriptor. Its CRC and size fields are never read.
        if (bytes.size() >= 4 && GetU32(bytes) == kDescriptorSig) {
            pos += DESCRIPTOR_SIZE;
            continue;
        }
        if (bytes.size() != LOCAL_HEADER_SIZE || GetU32(bytes) != kLocalSig) break;
        WalkedEntry e;
        e.offset = pos;
        std::memcpy(&e.header, bytes.data(), sizeof e.header);
        uint64_t data = pos + LOCAL_HEADER_SIZE + e.header.nameLength + e.header.extraLength;
        if (data > size) {
            w.stop = "a local header runs past the end of the file";
            break;
        }
        e.name = read(pos + LOCAL_HEADER_SIZE, e.header.nameLength);
        w.entries.push_back(e);
        // The next record is expected right after this entry's compressed data, so entries must
        // lie back to back. Any gap ends the walk silently, with stop left empty.
        pos = data + e.header.compressedSize;
        if (pos > size) {
            w.stop = "the data of \"" + e.name + "\" runs past the end of the file";
            break;
        }
    }
    w.end = pos;
    return w;
}

}  // namespace mksfx
