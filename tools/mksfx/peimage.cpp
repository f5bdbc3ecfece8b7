// mksfx peimage: the stub's resource tree rewritten with the publisher's icon,
// version information and manifest features, in the classic or the grown
// layout; the header's slot; the PE header's time stamp (peimage.h).
#include "peimage.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "codepage.h"
#include "host.h"
#include "manifest.h"
#include "pefile.h"
#include "ziprecords.h"

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#define STBI_FAILURE_USERMSG
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb/stb_image.h>
#include <stb/stb_image_resize.h>
#pragma GCC diagnostic pop

namespace mksfx {

namespace {

// Resource types (winuser.h RT_*).
constexpr uint16_t kRtIcon = 3, kRtDialog = 5, kRtGroupIcon = 14, kRtVersion = 16, kRtManifest = 24;

// One resource: type, name (a string, or an id when `name` is empty), language.
struct Resource {
    uint16_t type = 0;
    std::u16string name;
    uint16_t id = 0;
    uint16_t language = 0;
    std::vector<uint8_t> data;
};

// ---- the PE headers ---------------------------------------------------------------

// Where the PE header and the section headers lie, and how many sections there are.
struct PeHeaders {
    size_t pe = 0, sections = 0;
    unsigned count = 0;
    // The resource directory entry of the optional header's data directory.
    size_t ResourceEntry() const { return pe + pe::kResourceEntry; }
};

PeHeaders ReadPeHeaders(const std::vector<uint8_t> &image) {
    PeHeaders h;
    h.pe = pe::HeaderOffset(image);
    if (image.size() < pe::kOptionalHeader || h.pe > image.size() - pe::kOptionalHeader ||
        std::memcmp(&image[h.pe], "PE\0\0", pe::kSignatureSize) != 0)
        Fail("the stub is no PE image");
    h.count = GetU16(&image[h.pe + pe::kSectionCount]);
    h.sections = h.pe + pe::kOptionalHeader + GetU16(&image[h.pe + pe::kOptionalHeaderSize]);
    if (h.pe + pe::kDataDirectory + pe::kDirectoryEntries * pe::kDirectoryEntrySize > image.size() ||
        h.sections + pe::kSectionHeaderSize * h.count > image.size())
        Fail("the stub's PE headers are cut short");
    return h;
}

// Where the header-offset slot's tag first stands in `data`; npos when nowhere.
size_t SlotTagAt(const uint8_t *data, size_t size) {
    const uint8_t *end = data + size, *tag = reinterpret_cast<const uint8_t *>(SFX_SLOT_TAG);
    const uint8_t *at = std::search(data, end, tag, tag + SFX_SLOT_TAG_LENGTH);
    return at == end ? std::string::npos : size_t(at - data);
}

void Put16(std::vector<uint8_t> &b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
void Put32(std::vector<uint8_t> &b, size_t at, uint32_t v) {
    Put16(b, at, uint16_t(v));
    Put16(b, at + 2, uint16_t(v >> 16));
}
void Append16(std::vector<uint8_t> &b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void Append32(std::vector<uint8_t> &b, uint32_t v) {
    Append16(b, uint16_t(v));
    Append16(b, uint16_t(v >> 16));
}
void Align(std::vector<uint8_t> &b, size_t to) {
    while (b.size() % to) b.push_back(0);
}

// The section holding the resource tree: its header's offset, RVA, virtual size,
// file offset and file size.
struct Section {
    size_t header = 0;
    uint32_t rva = 0, virtualSize = 0, rawOffset = 0, rawSize = 0;
};

Section ResourceSection(const std::vector<uint8_t> &image, const PeHeaders &h, uint32_t rva) {
    for (unsigned i = 0; i < h.count; ++i) {
        Section s;
        s.header = h.sections + pe::kSectionHeaderSize * i;
        s.virtualSize = GetU32(&image[s.header + pe::kSectionVirtualSize]);
        s.rva = GetU32(&image[s.header + pe::kSectionRva]);
        s.rawSize = GetU32(&image[s.header + pe::kSectionRawSize]);
        s.rawOffset = GetU32(&image[s.header + pe::kSectionRawOffset]);
        if (rva >= s.rva && rva - s.rva < s.rawSize && uint64_t(s.rawOffset) + s.rawSize <= image.size())
            return s;
    }
    Fail("the stub's resource tree lies outside its sections");
}

// ---- reading a tree ---------------------------------------------------------------

struct TreeReader {
    const std::vector<uint8_t> &image;
    size_t base, size;
    uint32_t rva;
    std::vector<Resource> out;

    const uint8_t *At(uint32_t offset, uint32_t length) {
        if (offset > size || length > size - offset) Fail("the stub's resource tree is damaged");
        return &image[base + offset];
    }
    void Directory(uint32_t offset, int level, Resource r) {
        if (level > 2) Fail("the stub's resource tree is damaged");
        const uint8_t *d = At(offset, 16);
        unsigned entries = GetU16(d + 12) + GetU16(d + 14);
        for (unsigned i = 0; i < entries; ++i) {
            const uint8_t *e = At(offset + 16 + 8 * i, 8);
            uint32_t name = GetU32(e), target = GetU32(e + 4);
            Resource child = r;
            if (level == 0) {
                if (name & 0x80000000u) Fail("the stub has a resource type by name");
                child.type = uint16_t(name);
            } else if (level == 1 && (name & 0x80000000u)) {
                const uint8_t *s = At(name & 0x7FFFFFFFu, 2);
                unsigned n = GetU16(s);
                s = At((name & 0x7FFFFFFFu) + 2, 2 * n);
                for (unsigned k = 0; k < n; ++k) child.name += char16_t(GetU16(s + 2 * k));
            } else if (level == 1) {
                child.id = uint16_t(name);
            } else {
                child.language = uint16_t(name);
            }
            if (target & 0x80000000u) {
                Directory(target & 0x7FFFFFFFu, level + 1, child);
            } else {
                if (level != 2) Fail("the stub's resource tree is damaged");
                const uint8_t *data = At(target, 16);
                uint32_t dataRva = GetU32(data), dataSize = GetU32(data + 4);
                if (dataRva < rva) Fail("the stub's resource tree is damaged");
                const uint8_t *bytes = At(dataRva - rva, dataSize);
                child.data.assign(bytes, bytes + dataSize);
                out.push_back(child);
            }
        }
    }
};

// ---- writing a tree ---------------------------------------------------------------

bool NameBefore(const Resource &a, const Resource &b) {
    // Named entries come before numbered ones, each kind in ascending order.
    if (a.name.empty() != b.name.empty()) return !a.name.empty();
    return a.name.empty() ? a.id < b.id : a.name < b.name;
}
bool SameName(const Resource &a, const Resource &b) { return a.name == b.name && a.id == b.id; }

// The tree's three levels: a directory of the types, for each type a directory
// of its names, for each name a directory of its languages, whose entries point
// at the data entries (one an item). A directory is 16 bytes and 8 an entry; the
// directories come first (the root, the names', the languages'), then the data
// entries, the name strings and the data.
struct TreeName {
    size_t first = 0, count = 0;  // its items, one a language
    size_t languages = 0;         // its directory's offset
};
struct TreeType {
    uint16_t type = 0;
    std::vector<TreeName> names;
    size_t directory = 0;  // its names' directory's offset
};

// Sorts the items by type, name and language, and groups them so.
std::vector<TreeType> SortIntoLevels(std::vector<Resource> &items) {
    std::stable_sort(items.begin(), items.end(), [](const Resource &a, const Resource &b) {
        if (a.type != b.type) return a.type < b.type;
        if (!SameName(a, b)) return NameBefore(a, b);
        return a.language < b.language;
    });
    std::vector<TreeType> types;
    for (size_t i = 0; i < items.size(); ++i) {
        if (types.empty() || items[i].type != types.back().type) types.push_back({items[i].type, {}, 0});
        std::vector<TreeName> &names = types.back().names;
        if (names.empty() || !SameName(items[i], items[names.back().first])) names.push_back({i, 0, 0});
        names.back().count++;
    }
    return types;
}

// ---- icon images ------------------------------------------------------------------

struct Colour {
    uint8_t r, g, b;
};

// Median cut: the picture's colours split into at most `count` boxes, each box
// becoming the mean of its colours.
std::vector<Colour> Palette(std::vector<Colour> colours, size_t count) {
    struct Box {
        size_t begin, end;
    };
    std::vector<Box> boxes{{0, colours.size()}};
    auto range = [&](const Box &b, int channel) {
        uint8_t lo = 255, hi = 0;
        for (size_t i = b.begin; i < b.end; ++i) {
            uint8_t v = channel == 0 ? colours[i].r : channel == 1 ? colours[i].g : colours[i].b;
            lo = std::min(lo, v), hi = std::max(hi, v);
        }
        return b.end > b.begin ? hi - lo : 0;
    };
    while (boxes.size() < count) {
        size_t widest = 0;
        int channel = 0, best = 0;
        for (size_t k = 0; k < boxes.size(); ++k)
            for (int c = 0; c < 3; ++c)
                if (range(boxes[k], c) > best) best = range(boxes[k], c), widest = k, channel = c;
        if (best == 0) break;  // every box holds one colour
        Box b = boxes[widest];
        auto key = [channel](const Colour &c) { return channel == 0 ? c.r : channel == 1 ? c.g : c.b; };
        std::sort(colours.begin() + b.begin, colours.begin() + b.end,
                  [&](const Colour &x, const Colour &y) { return key(x) < key(y); });
        size_t middle = b.begin + (b.end - b.begin) / 2;
        boxes[widest] = {b.begin, middle};
        boxes.push_back({middle, b.end});
    }
    std::vector<Colour> palette;
    for (const Box &b : boxes) {
        if (b.end == b.begin) continue;
        unsigned long r = 0, g = 0, bl = 0, n = b.end - b.begin;
        for (size_t i = b.begin; i < b.end; ++i) r += colours[i].r, g += colours[i].g, bl += colours[i].b;
        palette.push_back({uint8_t((r + n / 2) / n), uint8_t((g + n / 2) / n), uint8_t((bl + n / 2) / n)});
    }
    return palette;
}

size_t Nearest(const std::vector<Colour> &palette, const uint8_t *p) {
    size_t best = 0;
    long bestDistance = -1;
    for (size_t i = 0; i < palette.size(); ++i) {
        long dr = long(palette[i].r) - p[0], dg = long(palette[i].g) - p[1], db = long(palette[i].b) - p[2];
        long d = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || d < bestDistance) bestDistance = d, best = i;
    }
    return best;
}

// The picture shown at size x size: one of that size, else the smallest larger one
// (or the largest) scaled.
Picture PictureAt(const std::vector<Picture> &pictures, int size) {
    const Picture *pick = nullptr;
    for (const Picture &p : pictures) {
        if (p.width == size && p.height == size) return p;
        bool larger = p.width >= size && p.height >= size;
        bool pickLarger = pick && pick->width >= size && pick->height >= size;
        if (!pick || (larger && (!pickLarger || p.width < pick->width)) ||
            (!larger && !pickLarger && p.width > pick->width))
            pick = &p;
    }
    Picture scaled;
    scaled.width = scaled.height = size;
    scaled.rgba.resize(size_t(size) * size * 4);
    if (!stbir_resize_uint8_srgb(pick->rgba.data(), pick->width, pick->height, 0, scaled.rgba.data(),
                                 size, size, 0, 4, 3, 0))
        Fail("the icon cannot be scaled");
    return scaled;
}

std::u16string Utf16(const std::string &utf8, const std::string &label) {
    if (!IsValidUtf8(utf8)) Fail(label + ": not valid UTF-8");
    std::u16string out;
    for (size_t i = 0; i < utf8.size();) {
        // Valid UTF-8: the lead byte gives the length, each further byte six bits.
        uint8_t lead = uint8_t(utf8[i++]);
        size_t more = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
        uint32_t cp = more ? lead & (0x3F >> more) : lead;
        while (more--) cp = cp << 6 | (uint8_t(utf8[i++]) & 0x3F);
        if (cp >= 0x10000) {
            out += char16_t(0xD800 + ((cp - 0x10000) >> 10));
            out += char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out += char16_t(cp);
        }
    }
    return out;
}

void AppendText(std::vector<uint8_t> &b, const std::u16string &s) {
    for (char16_t c : s) Append16(b, uint16_t(c));
    Append16(b, 0);
}

// One node of a version resource: wLength, wValueLength, wType, the key, the value
// and the children, each part starting on a 32-bit boundary.
std::vector<uint8_t> VersionNode(const std::u16string &key, const std::vector<uint8_t> &value,
                                 uint16_t valueLength, uint16_t type,
                                 const std::vector<std::vector<uint8_t>> &children) {
    std::vector<uint8_t> b(6, 0);
    AppendText(b, key);
    Align(b, 4);
    b.insert(b.end(), value.begin(), value.end());
    for (const auto &child : children) {
        Align(b, 4);
        b.insert(b.end(), child.begin(), child.end());
    }
    Put16(b, 0, uint16_t(b.size()));
    Put16(b, 2, valueLength);
    Put16(b, 4, type);
    return b;
}

std::string Hex4(unsigned v) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    for (int shift = 12; shift >= 0; shift -= 4) s += digits[(v >> shift) & 15];
    return s;
}

std::string VersionText(const uint16_t v[4]) {
    return std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) + "." +
           std::to_string(v[3]);
}

const char *Depth(int bits) {
    return bits == 32 ? "32-bit colour with alpha" : bits == 8 ? "256 colours" : bits == 4 ? "16 colours"
                                                                                           : "2 colours";
}

// ---- the tree ---------------------------------------------------------------------

// Where the stub keeps its resources: the tree's file offset and size, and the
// room from its start to the end of its section's file block.
struct ResourceRoom {
    size_t offset = 0, size = 0, room = 0;
};

ResourceRoom FindResourceRoom(const std::vector<uint8_t> &image) {
    PeHeaders h = ReadPeHeaders(image);
    uint32_t rva = GetU32(&image[h.ResourceEntry()]), size = GetU32(&image[h.ResourceEntry() + 4]);
    if (!rva || !size) Fail("the stub has no resource tree");
    Section s = ResourceSection(image, h, rva);
    ResourceRoom room;
    room.offset = rva - s.rva + s.rawOffset;
    room.room = s.rawOffset + s.rawSize - room.offset;
    room.size = size;
    // Nothing of the section may follow the tree: it is the tree's room.
    if (size > room.room || uint64_t(rva) + size != uint64_t(s.rva) + s.virtualSize)
        Fail("the stub's resource tree is not the last thing in its section");
    return room;
}

std::vector<Resource> ReadResources(const std::vector<uint8_t> &image) {
    PeHeaders h = ReadPeHeaders(image);
    ResourceRoom room = FindResourceRoom(image);
    TreeReader reader{image, room.offset, room.size, GetU32(&image[h.ResourceEntry()]), {}};
    reader.Directory(0, 0, Resource());
    return reader.out;
}

// The tree of `items` as it is stored at `rva` (data entries hold RVAs).
std::vector<uint8_t> BuildResourceTree(std::vector<Resource> items, uint32_t rva) {
    std::vector<TreeType> types = SortIntoLevels(items);
    auto directorySize = [](size_t entries) { return 16 + 8 * entries; };
    size_t at = directorySize(types.size());
    for (TreeType &t : types) t.directory = at, at += directorySize(t.names.size());
    for (TreeType &t : types)
        for (TreeName &n : t.names) n.languages = at, at += directorySize(n.count);
    const size_t dataEntries = at;
    at += 16 * items.size();
    std::map<std::u16string, size_t> strings;
    for (const Resource &r : items)
        if (!r.name.empty() && !strings.count(r.name)) strings[r.name] = at, at += 2 + 2 * r.name.size();

    // An entry's name is an id, or (high bit) a string's offset; its target a data
    // entry, or (high bit) a directory.
    const uint32_t kIsString = 0x80000000u, kIsDirectory = 0x80000000u;
    std::vector<uint8_t> b(at, 0);
    auto directory = [&](size_t offset, size_t named, size_t entries) {
        Put16(b, offset + 12, uint16_t(named));
        Put16(b, offset + 14, uint16_t(entries - named));
    };
    auto entry = [&](size_t dir, size_t k, uint32_t name, uint32_t target) {
        Put32(b, dir + 16 + 8 * k, name);
        Put32(b, dir + 20 + 8 * k, target);
    };
    directory(0, 0, types.size());
    for (size_t k = 0; k < types.size(); ++k) {
        const TreeType &t = types[k];
        entry(0, k, t.type, uint32_t(kIsDirectory | t.directory));
        size_t named = 0;
        for (size_t m = 0; m < t.names.size(); ++m) {
            const TreeName &n = t.names[m];
            const Resource &r = items[n.first];
            named += !r.name.empty();
            entry(t.directory, m, r.name.empty() ? r.id : uint32_t(kIsString | strings[r.name]),
                  uint32_t(kIsDirectory | n.languages));
            directory(n.languages, 0, n.count);
            for (size_t i = n.first; i < n.first + n.count; ++i)
                entry(n.languages, i - n.first, items[i].language, uint32_t(dataEntries + 16 * i));
        }
        directory(t.directory, named, t.names.size());
    }
    for (const auto &s : strings) {
        Put16(b, s.second, uint16_t(s.first.size()));
        for (size_t k = 0; k < s.first.size(); ++k) Put16(b, s.second + 2 + 2 * k, uint16_t(s.first[k]));
    }
    for (size_t i = 0; i < items.size(); ++i) {
        Align(b, 8);
        Put32(b, dataEntries + 16 * i, uint32_t(rva + b.size()));
        Put32(b, dataEntries + 16 * i + 4, uint32_t(items[i].data.size()));
        b.insert(b.end(), items[i].data.begin(), items[i].data.end());
    }
    return b;
}

// The grown layout: the section that ends the file and the image enlarged to
// end `end` bytes into the file, in whole file blocks; the image's size, the
// sizes of code and initialised data follow. The slot then holds the new length,
// where the header goes.
void GrowSection(std::vector<uint8_t> &image, const PeHeaders &h, const Section &s, size_t end) {
    const uint32_t fileAlignment = GetU32(&image[h.pe + pe::kFileAlignment]),
                   sectionAlignment = GetU32(&image[h.pe + pe::kSectionAlignment]);
    bool last = uint64_t(s.rawOffset) + s.rawSize == image.size() && fileAlignment && sectionAlignment;
    for (unsigned i = 0; i < h.count; ++i) {
        size_t other = h.sections + pe::kSectionHeaderSize * i;
        if (other != s.header && GetU32(&image[other + pe::kSectionRva]) > s.rva) last = false;
    }
    if (!last) Fail("the stub's resource tree does not end its file and image, so it cannot grow (a stub of another build?)");
    auto align = [](uint64_t n, uint32_t to) { return (n + to - 1) / to * to; };
    uint64_t rawSize = align(end - s.rawOffset, fileAlignment);
    if (s.rawOffset + rawSize > kMaxResult) Fail("the resources would make the stub larger than 2 GiB");
    uint32_t grown = uint32_t(rawSize - s.rawSize);
    image.resize(s.rawOffset + rawSize, 0);
    Put32(image, s.header + pe::kSectionRawSize, uint32_t(rawSize));
    uint32_t characteristics = GetU32(&image[s.header + pe::kSectionCharacteristics]);
    if (characteristics & pe::kSectionCode)
        Put32(image, h.pe + pe::kSizeOfCode, GetU32(&image[h.pe + pe::kSizeOfCode]) + grown);
    if (characteristics & pe::kSectionInitializedData)
        Put32(image, h.pe + pe::kSizeOfInitializedData, GetU32(&image[h.pe + pe::kSizeOfInitializedData]) + grown);
    Put32(image, h.pe + pe::kSizeOfImage, uint32_t(align(uint64_t(s.rva) + (end - s.rawOffset), sectionAlignment)));
    size_t slot = SlotTagAt(image.data(), image.size());
    if (slot == std::string::npos) Fail("the stub has no header-offset slot (a stub of another build?)");
    Put32(image, slot + SFX_SLOT_TAG_LENGTH, uint32_t(image.size()));
}

// Replaces the image's tree by one of `items`: the directory entry, the section's
// virtual size follow. Past the room of the stub's length, the section grows
// (`grow`) or the tree is refused, naming the bytes missing.
void WriteResources(std::vector<uint8_t> &image, const std::vector<Resource> &items, bool grow) {
    PeHeaders h = ReadPeHeaders(image);
    ResourceRoom room = FindResourceRoom(image);
    uint32_t rva = GetU32(&image[h.ResourceEntry()]);
    Section s = ResourceSection(image, h, rva);
    std::vector<uint8_t> tree = BuildResourceTree(items, rva);
    if (tree.size() > room.room && grow) {
        GrowSection(image, h, s, room.offset + tree.size());
        room.room = image.size() - room.offset;
    }
    if (tree.size() > room.room) {
        // What takes the room, so that the publisher sees what to shorten.
        std::map<std::string, size_t> parts;
        size_t data = 0;
        for (const Resource &r : items) {
            const char *what = r.type == kRtDialog ? "dialogs" : r.type == kRtManifest ? "manifest"
                               : r.type == kRtVersion ? "version information" : r.type == kRtIcon || r.type == kRtGroupIcon ? "icon"
                               : "other";
            parts[what] += r.data.size();
            data += r.data.size();
        }
        std::string list;
        for (const auto &part : parts) list += part.first + " " + std::to_string(part.second) + ", ";
        Fail("the resources need " + std::to_string(tree.size()) + " bytes (" + list + "directory and alignment " +
             std::to_string(tree.size() - data) + "); the stub has room for " + std::to_string(room.room) + ": " +
             std::to_string(tree.size() - room.room) + " bytes missing (without --classic the image grows to hold them)");
    }
    std::copy(tree.begin(), tree.end(), image.begin() + long(room.offset));
    std::fill(image.begin() + long(room.offset + tree.size()), image.begin() + long(room.offset + room.room), 0);
    Put32(image, h.ResourceEntry() + 4, uint32_t(tree.size()));
    Put32(image, s.header + pe::kSectionVirtualSize, uint32_t(rva - s.rva + tree.size()));
    if (HoldsZipSignature(&image[room.offset], tree.size()))
        Fail("the new resources hold the bytes of a ZIP record signature, which no stub may hold; "
                 "change the icon or a version string slightly");
}

}  // namespace

// ---- the icon ---------------------------------------------------------------------

std::vector<Picture> ReadIcoFile(const std::string &path) {
    std::vector<uint8_t> f = ReadWholeFile(path);
    auto bad = [&](const std::string &what) { Fail(path + ": " + what); };
    if (f.size() < 6 || GetU16(&f[0]) != 0 || GetU16(&f[2]) != 1 || GetU16(&f[4]) == 0)
        bad("not an icon file (.ico)");
    std::vector<Picture> pictures;
    unsigned count = GetU16(&f[4]);
    for (unsigned i = 0; i < count; ++i) {
        if (6 + 16 * (i + 1) > f.size()) bad("the icon directory is cut short");
        const uint8_t *e = &f[6 + 16 * i];
        uint32_t size = GetU32(e + 8), offset = GetU32(e + 12);
        if (offset > f.size() || size > f.size() - offset || size < 40) bad("image " + std::to_string(i + 1) + " lies outside the file");
        const uint8_t *p = &f[offset];
        std::vector<uint8_t> file;
        uint32_t dibBits = 0, maskOffset = 0;
        int maskWidth = 0, maskHeight = 0;
        if (std::memcmp(p, "\x89PNG", 4) == 0) {
            file.assign(p, p + size);
        } else {
            // A DIB of twice the image's height (colours, then the AND mask): given the
            // file header of a .bmp and its real height, it is read as one.
            uint32_t headerSize = GetU32(p), bits = GetU16(p + 14), used = GetU32(p + 32);
            int width = int(GetU32(p + 4)), height = int(GetU32(p + 8)) / 2;
            if (headerSize < 40 || headerSize > size || width <= 0 || height <= 0 || width > 1024 || height > 1024)
                bad("image " + std::to_string(i + 1) + " is not a bitmap this tool reads");
            uint32_t palette = bits <= 8 ? 4 * (used ? used : 1u << bits) : 0;
            dibBits = headerSize + palette;
            maskOffset = dibBits + uint32_t(((width * bits + 31) / 32) * 4 * height);
            maskWidth = bits < 32 ? width : 0, maskHeight = height;
            file = {'B', 'M'};
            Append32(file, 14 + size);
            Append32(file, 0);
            Append32(file, 14 + dibBits);
            file.insert(file.end(), p, p + size);
            Put32(file, 14 + 8, uint32_t(height));
        }
        int w = 0, h = 0, channels = 0;
        stbi_uc *pixels = stbi_load_from_memory(file.data(), int(file.size()), &w, &h, &channels, 4);
        if (!pixels) bad("image " + std::to_string(i + 1) + ": " + stbi_failure_reason());
        Picture picture;
        picture.width = w, picture.height = h;
        picture.stored.assign(p, p + size);
        picture.png = dibBits == 0;
        if (picture.png) {
            // The IHDR chunk, first after the signature: bit depth and colour type,
            // which gives the channels (grey, -, RGB, palette, grey+alpha, -, RGBA).
            static const int kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
            int depth = size > 25 ? p[24] : 8, type = size > 25 && p[25] < 7 ? p[25] : 6;
            // Entered as at most 32 bits, as Windows' own PNG images are: a group
            // entry's depth is held against the display's, which never has more.
            picture.bits = std::min(32, type == 3 ? depth : depth * kChannels[type]);
        } else {
            picture.bits = GetU16(p + 14);
        }
        picture.rgba.assign(pixels, pixels + size_t(w) * h * 4);
        stbi_image_free(pixels);
        // Below 32 bits the AND mask says which pixels are transparent (rows bottom-up).
        uint32_t maskStride = uint32_t(((maskWidth + 31) / 32) * 4);
        if (maskWidth && maskOffset + uint64_t(maskStride) * maskHeight <= size)
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    if (p[maskOffset + maskStride * uint32_t(h - 1 - y) + x / 8] & (0x80 >> (x % 8)))
                        picture.rgba[(size_t(y) * w + x) * 4 + 3] = 0;
        pictures.push_back(std::move(picture));
    }
    return pictures;
}

namespace {

// A picture as an icon resource image (RT_ICON: the DIB with its AND mask) of
// size x size pixels at 1, 4, 8 or 32 bits per pixel; 4 and 8 take a palette of
// the picture's own colours.
std::vector<uint8_t> EncodeIconImage(const std::vector<Picture> &pictures, int size, int bits) {
    Picture p = PictureAt(pictures, size);
    const size_t pixels = size_t(size) * size;
    auto opaque = [&](size_t i) { return p.rgba[4 * i + 3] >= 128; };
    std::vector<Colour> palette;
    if (bits <= 8) {
        std::vector<Colour> colours;
        bool transparent = false;
        for (size_t i = 0; i < pixels; ++i) {
            if (opaque(i)) colours.push_back({p.rgba[4 * i], p.rgba[4 * i + 1], p.rgba[4 * i + 2]});
            else transparent = true;
        }
        // A transparent pixel shows the screen through black colour bits: black stays.
        size_t count = size_t(1) << bits;
        if (transparent) palette.push_back({0, 0, 0});
        std::vector<Colour> own = Palette(colours, count - palette.size());
        palette.insert(palette.end(), own.begin(), own.end());
        palette.resize(count, Colour{0, 0, 0});
    }
    const uint32_t stride = uint32_t(((size * bits + 31) / 32) * 4), maskStride = uint32_t(((size + 31) / 32) * 4);
    std::vector<uint8_t> b;
    Append32(b, 40);
    Append32(b, uint32_t(size));
    Append32(b, uint32_t(2 * size));  // the colour bits and the AND mask
    Append16(b, 1);
    Append16(b, uint16_t(bits));
    Append32(b, 0);
    Append32(b, (stride + maskStride) * uint32_t(size));
    for (int k = 0; k < 4; ++k) Append32(b, 0);
    for (const Colour &c : palette) b.insert(b.end(), {c.b, c.g, c.r, 0});
    size_t colourBits = b.size(), mask = colourBits + stride * size;
    b.resize(mask + maskStride * size, 0);
    for (int y = 0; y < size; ++y) {
        size_t row = colourBits + stride * size_t(size - 1 - y), maskRow = mask + maskStride * size_t(size - 1 - y);
        for (int x = 0; x < size; ++x) {
            size_t i = size_t(y) * size + x;
            const uint8_t *px = &p.rgba[4 * i];
            if (!opaque(i)) b[maskRow + x / 8] |= uint8_t(0x80 >> (x % 8));
            if (bits == 32) {
                b[row + 4 * x] = px[2], b[row + 4 * x + 1] = px[1], b[row + 4 * x + 2] = px[0];
                b[row + 4 * x + 3] = px[3];
                continue;
            }
            size_t index = opaque(i) ? Nearest(palette, px) : 0;
            int shift = 8 - bits - (x * bits) % 8;
            b[row + x * bits / 8] |= uint8_t(index << shift);
        }
    }
    return b;
}

// One image of an icon group: its entry's size and colours, its RT_ICON data.
struct IconImage {
    int width, height, bits;
    std::vector<uint8_t> data;
};

// The stub's resources without its icon, and its icon group (MNICON), whose name
// and language the publisher's icon takes.
struct StubIcon {
    std::vector<Resource> rest;
    Resource group;
};
StubIcon SplitIcon(const std::vector<Resource> &items) {
    StubIcon s;
    for (const Resource &r : items) {
        if (r.type == kRtGroupIcon) s.group = r;
        if (r.type != kRtIcon && r.type != kRtGroupIcon) s.rest.push_back(r);
    }
    if (s.group.type != kRtGroupIcon) Fail("the stub has no icon to replace");
    return s;
}

// The resources with an icon group of `images`, in their order, RT_ICON ids 1...
// An entry gives the size (0 for 256), the palette's colours (0 for 8 bits and
// more), one plane, the bits per pixel, the data's length and its id.
std::vector<Resource> WithIcon(const StubIcon &stub, const std::vector<IconImage> &images) {
    std::vector<Resource> all = stub.rest;
    Resource g = stub.group;
    g.data.clear();
    Append16(g.data, 0);
    Append16(g.data, 1);
    Append16(g.data, uint16_t(images.size()));
    for (size_t k = 0; k < images.size(); ++k) {
        const IconImage &i = images[k];
        g.data.insert(g.data.end(), {uint8_t(i.width), uint8_t(i.height), uint8_t(i.bits < 8 ? 1 << i.bits : 0), 0});
        Append16(g.data, 1);
        Append16(g.data, uint16_t(i.bits));
        Append32(g.data, uint32_t(i.data.size()));
        Append16(g.data, uint16_t(k + 1));
        Resource icon;
        icon.type = kRtIcon, icon.id = uint16_t(k + 1), icon.language = stub.group.language;
        icon.data = i.data;
        all.push_back(icon);
    }
    all.push_back(g);
    return all;
}

std::string Describe(const IconImage &i, bool png) {
    return std::to_string(i.width ? i.width : 256) + "x" + std::to_string(i.height ? i.height : 256) + " " +
           (png ? "PNG" : Depth(i.bits));
}

// The publisher's whole icon: every image as the file holds it, BMP or PNG, in
// the order of Windows' own icon groups, the most colours first and within a
// depth the largest first (where two images fit a request equally, the first
// is taken). Fails on an image over 256x256, which an icon group cannot hold.
std::vector<IconImage> WholeIcon(const std::vector<Picture> &pictures, std::string &what) {
    std::vector<const Picture *> order;
    for (const Picture &p : pictures) {
        if (p.width > 256 || p.height > 256)
            Fail("--icon: an image of " + std::to_string(p.width) + "x" + std::to_string(p.height) +
                 "; icon images are at most 256x256 (--classic scales the icon down to what fits)");
        order.push_back(&p);
    }
    std::stable_sort(order.begin(), order.end(), [](const Picture *a, const Picture *b) {
        return a->bits != b->bits ? a->bits > b->bits : a->width * a->height > b->width * b->height;
    });
    std::vector<IconImage> images;
    what.clear();
    for (const Picture *p : order) {
        images.push_back({p->width & 0xFF, p->height & 0xFF, p->bits, p->stored});
        what += (what.empty() ? "" : ", ") + Describe(images.back(), p->png);
    }
    return images;
}

// The reduced icon of the classic layout: the best images the room leaves, a
// 32x32 first at the most colours that fit, then a 16x16. `what` tells what was
// written, e.g. "32x32 16 colours, 16x16 16 colours"; fails when not even a
// two-colour 32x32 fits.
std::vector<IconImage> ReducedIcon(const StubIcon &stub, const std::vector<Picture> &pictures, size_t room,
                                   std::string &what) {
    // A 32x32 of two colours rather than none; a 16x16 of fewer than 16 colours
    // would look worse than the 32x32 scaled down, so none is written then.
    static const int kDepths[] = {32, 8, 4, 1};
    std::vector<IconImage> chosen;
    auto fits = [&](const std::vector<IconImage> &images) {
        return BuildResourceTree(WithIcon(stub, images), 0).size() <= room;
    };
    what.clear();
    for (int size : {32, 16}) {
        for (int bits : kDepths) {
            if (size == 16 && bits == 1) break;
            auto images = chosen;
            images.push_back({size, size, bits, EncodeIconImage(pictures, size, bits)});
            if (!fits(images)) continue;
            chosen = images;
            what += (what.empty() ? "" : ", ") + Describe(chosen.back(), false);
            break;
        }
        if (chosen.empty()) {
            auto smallest = WithIcon(stub, {{32, 32, 1, EncodeIconImage(pictures, 32, 1)}});
            Fail("the icon does not fit: with even a 32x32 image of 2 colours, " +
                 std::to_string(BuildResourceTree(smallest, 0).size() - room) +
                 " bytes are missing in the stub's resources (fewer or shorter version strings make room, or "
                 "leave out --classic)");
        }
    }
    return chosen;
}

// ---- version information ------------------------------------------------------------

// The Windows language id that goes with an ANSI code page.
uint16_t CodePageLanguage(int codepage) {
    static const std::pair<int, uint16_t> kLanguages[] = {
        {874, 0x041E},  {932, 0x0411},  {936, 0x0804},  {949, 0x0412},  {950, 0x0404},
        {1250, 0x0405}, {1251, 0x0419}, {1252, 0x0409}, {1253, 0x0408}, {1254, 0x041F},
        {1255, 0x040D}, {1256, 0x0401}, {1257, 0x0427}, {1258, 0x042A},
    };
    for (const auto &l : kLanguages)
        if (l.first == codepage) return l.second;
    return 0x0409;
}

// The VS_VERSIONINFO resource, with its strings in the language of `codepage`.
std::vector<uint8_t> BuildVersionResource(const VersionInfo &v, int codepage) {
    // The strings are UTF-16 whatever the ANSI code page: the table is marked
    // Unicode (1200) in the code page's language.
    const uint16_t language = CodePageLanguage(codepage), charset = 1200;
    auto strings = v.strings;
    auto has = [&](const std::string &key) {
        for (const auto &s : strings)
            if (s.first == key) return true;
        return false;
    };
    if (v.hasFileVersion && !has("FileVersion")) strings.push_back({"FileVersion", VersionText(v.fileVersion)});
    if (v.hasProductVersion && !has("ProductVersion"))
        strings.push_back({"ProductVersion", VersionText(v.productVersion)});
    std::vector<std::vector<uint8_t>> nodes;
    for (const auto &s : strings) {
        std::u16string value = Utf16(s.second, "--version-string " + s.first);
        std::vector<uint8_t> text;
        AppendText(text, value);
        nodes.push_back(VersionNode(Utf16(s.first, "--version-string"), text, uint16_t(value.size() + 1), 1, {}));
    }
    std::string tableKey = Hex4(language) + Hex4(charset);
    auto table = VersionNode(std::u16string(tableKey.begin(), tableKey.end()), {}, 0, 1, nodes);
    auto stringInfo = VersionNode(u"StringFileInfo", {}, 0, 1, {table});
    std::vector<uint8_t> translation;
    Append16(translation, language);
    Append16(translation, charset);
    auto var = VersionNode(u"Translation", translation, 4, 0, {});
    auto varInfo = VersionNode(u"VarFileInfo", {}, 0, 1, {var});
    std::vector<uint8_t> fixed;  // VS_FIXEDFILEINFO
    Append32(fixed, 0xFEEF04BD);
    Append32(fixed, 0x00010000);
    Append32(fixed, uint32_t(v.fileVersion[0]) << 16 | v.fileVersion[1]);
    Append32(fixed, uint32_t(v.fileVersion[2]) << 16 | v.fileVersion[3]);
    Append32(fixed, uint32_t(v.productVersion[0]) << 16 | v.productVersion[1]);
    Append32(fixed, uint32_t(v.productVersion[2]) << 16 | v.productVersion[3]);
    Append32(fixed, 0x3F);  // every flag is meaningful, none is set
    Append32(fixed, 0);
    Append32(fixed, 0x4);   // VOS__WINDOWS32
    Append32(fixed, 0x1);   // VFT_APP
    for (int k = 0; k < 3; ++k) Append32(fixed, 0);
    return VersionNode(u"VS_VERSION_INFO", fixed, uint16_t(fixed.size()), 0, {stringInfo, varInfo});
}

}  // namespace

ImageOutcome ApplyPublisherResources(std::vector<uint8_t> &stub, const PublisherResources &p,
                                     const std::vector<Picture> &icon, int codepage, bool classic) {
    ImageOutcome outcome;
    ManifestFeatures features = p.manifest;
    features.utf8 = features.utf8 || codepage == kUtf8;
    if (icon.empty() && !p.HasVersion() && !features.Any()) return outcome;
    std::vector<Resource> items = ReadResources(stub);
    if (p.HasVersion()) {
        items.erase(std::remove_if(items.begin(), items.end(), [](const Resource &r) { return r.type == kRtVersion; }),
                    items.end());
        Resource version;
        version.type = kRtVersion, version.id = 1, version.language = CodePageLanguage(codepage);
        version.data = BuildVersionResource(p.version, codepage);
        items.push_back(version);
    }
    if (features.Any()) {
        auto manifest = std::find_if(items.begin(), items.end(), [](const Resource &r) { return r.type == kRtManifest; });
        if (manifest == items.end()) Fail("the stub has no manifest (a stub of another build?)");
        std::string text = AddManifestFeatures(std::string(manifest->data.begin(), manifest->data.end()), features);
        manifest->data.assign(text.begin(), text.end());
    }
    // What was asked, as given: the classic layout when it fits there.
    const size_t room = FindResourceRoom(stub).room;
    if (!icon.empty()) {
        StubIcon parts = SplitIcon(items);
        bool holdable = std::all_of(icon.begin(), icon.end(),
                                    [](const Picture &p) { return p.width <= 256 && p.height <= 256; });
        if (holdable || !classic) items = WithIcon(parts, WholeIcon(icon, outcome.icon));
        if (classic && (!holdable || BuildResourceTree(items, 0).size() > room))
            items = WithIcon(parts, ReducedIcon(parts, icon, room, outcome.icon));
    }
    outcome.grown = BuildResourceTree(items, 0).size() > room;
    WriteResources(stub, items, !classic);
    return outcome;
}

uint32_t SlotHeaderOffset(const uint8_t *data, size_t size, size_t *tags) {
    size_t at = SlotTagAt(data, size), count = 0;
    for (size_t k = 0, found; (found = SlotTagAt(data + k, size - k)) != std::string::npos; k += found + 1) ++count;
    if (tags) *tags = count;
    if (at == std::string::npos || size - at < sizeof(SFXOffsetSlot)) return 0;
    uint32_t offset = GetU32(data + at + SFX_SLOT_TAG_LENGTH);
    return offset >= at + sizeof(SFXOffsetSlot) ? offset : 0;
}

// ---- header fields ----------------------------------------------------------------

void SetTimeStamp(std::vector<uint8_t> &image, uint32_t seconds) {
    // Only the COFF header is needed (the stub's own check has found "PE").
    size_t at = pe::HeaderOffset(image);
    if (image.size() >= pe::kOptionalHeader && at <= image.size() - pe::kOptionalHeader)
        Put32(image, at + pe::kTimeDateStamp, seconds);
}

namespace {

// One node of a version resource at `at`: its length, key, value and where its
// children begin; false when it does not lie inside `end`.
struct Node {
    size_t length, value, valueBytes, children;
    uint16_t type;
    std::u16string key;
};
bool ReadNode(const std::vector<uint8_t> &b, size_t at, size_t end, Node &n) {
    if (at + 6 > end) return false;
    n.length = GetU16(&b[at]);
    n.type = GetU16(&b[at + 4]);
    if (n.length < 6 || at + n.length > end) return false;
    size_t k = at + 6;
    n.key.clear();
    for (; k + 2 <= at + n.length && GetU16(&b[k]); k += 2) n.key += char16_t(GetU16(&b[k]));
    n.value = (k + 2 + 3) & ~size_t(3);
    n.valueBytes = GetU16(&b[at + 2]) * (n.type == 1 ? 2u : 1u);
    n.children = std::min((n.value + n.valueBytes + 3) & ~size_t(3), at + n.length);
    return n.value <= at + n.length;
}

std::string Utf8(const std::u16string &s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        uint32_t c = s[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size()) c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
        if (c < 0x80) out += char(c);
        else if (c < 0x800) out += char(0xC0 | c >> 6), out += char(0x80 | (c & 0x3F));
        else if (c < 0x10000) out += char(0xE0 | c >> 12), out += char(0x80 | (c >> 6 & 0x3F)), out += char(0x80 | (c & 0x3F));
        else out += char(0xF0 | c >> 18), out += char(0x80 | (c >> 12 & 0x3F)), out += char(0x80 | (c >> 6 & 0x3F)), out += char(0x80 | (c & 0x3F));
    }
    return out;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> DescribeResources(const std::vector<uint8_t> &image) {
    std::vector<std::pair<std::string, std::string>> lines;
    std::vector<Resource> items;
    try {
        items = ReadResources(image);
    } catch (const Failure &) {
        return {{"resources", "(none readable)"}};
    }
    std::string icons;
    for (const Resource &r : items) {
        if (r.type != kRtGroupIcon || r.data.size() < 6) continue;
        for (size_t k = 0, n = GetU16(&r.data[4]); k < n && 6 + 14 * (k + 1) <= r.data.size(); ++k) {
            const uint8_t *e = &r.data[6 + 14 * k];
            uint16_t id = GetU16(e + 12);
            bool png = std::any_of(items.begin(), items.end(), [&](const Resource &i) {
                return i.type == kRtIcon && i.id == id && i.data.size() >= 4 && std::memcmp(i.data.data(), "\x89PNG", 4) == 0;
            });
            icons += (icons.empty() ? "" : ", ") + Describe({e[0], e[1], GetU16(e + 6), {}}, png);
        }
    }
    lines.push_back({"icon", icons.empty() ? "(none)" : icons});
    for (const Resource &r : items)
        if (r.type == kRtManifest)
            lines.push_back({"manifest", DescribeManifestFeatures(std::string(r.data.begin(), r.data.end()))});
    const std::vector<uint8_t> *version = nullptr;
    for (const Resource &r : items)
        if (r.type == kRtVersion) version = &r.data;
    if (!version) {
        lines.push_back({"version", "(none)"});
        return lines;
    }
    const std::vector<uint8_t> &b = *version;
    Node root;
    if (!ReadNode(b, 0, b.size(), root) || root.valueBytes < 52 || root.value + 52 > b.size()) {
        lines.push_back({"version", "(damaged)"});
        return lines;
    }
    auto number = [&](size_t at) {
        uint32_t ms = GetU32(&b[at]), ls = GetU32(&b[at + 4]);
        return std::to_string(ms >> 16) + "." + std::to_string(ms & 0xFFFF) + "." + std::to_string(ls >> 16) + "." +
               std::to_string(ls & 0xFFFF);
    };
    lines.push_back({"file version", number(root.value + 8)});
    lines.push_back({"product version", number(root.value + 16)});
    // StringFileInfo, its tables, their strings.
    for (size_t at = root.children; at < root.length;) {
        Node info;
        if (!ReadNode(b, at, root.length, info)) break;
        if (info.key == u"StringFileInfo")
            for (size_t t = info.children; t < at + info.length;) {
                Node table;
                if (!ReadNode(b, t, at + info.length, table)) break;
                for (size_t k = table.children; k < t + table.length;) {
                    Node str;
                    if (!ReadNode(b, k, t + table.length, str)) break;
                    std::u16string value;
                    for (size_t v = str.value; v + 2 <= k + str.length && GetU16(&b[v]); v += 2)
                        value += char16_t(GetU16(&b[v]));
                    lines.push_back({"version string", Utf8(str.key) + " \"" + Utf8(value) + "\""});
                    k = (k + str.length + 3) & ~size_t(3);
                }
                t = (t + table.length + 3) & ~size_t(3);
            }
        at = (at + info.length + 3) & ~size_t(3);
    }
    return lines;
}

}  // namespace mksfx
