// mksfx peimage (peimage.cpp): the publisher's own stub image: its resource tree
// rewritten as a whole (the stub's dialogs and manifest, the publisher's icon,
// version information and manifest features) in one of two layouts, the slot
// that tells the stub where its header is, and the time stamp. (The output's PE
// checksum is verify.h's.)
//
// The stub's linker script puts the resource tree last in its last section, which
// ends both the file and the image. The classic layout keeps the stub's length:
// the tree takes the room from its start to the end of the section's file block
// (HEADER_OFFSET in the shipped stub). The grown layout enlarges the section to
// what the tree needs and puts the header at the new end, which the slot then
// holds. Code, imports and every other byte of the stub stay where they are.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "types.h"

namespace mksfx {

// An image of the publisher's icon, decoded: width x height RGBA pixels, top row first.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    // The image as the file holds it (a DIB with its AND mask, or a PNG), which
    // the whole icon keeps, and its bits per pixel.
    std::vector<uint8_t> stored;
    int bits = 0;
    bool png = false;
};
// The images of an .ico file (BMP or PNG); fails, naming the file, on anything else.
std::vector<Picture> ReadIcoFile(const std::string &path);
// What became of the stub's image.
struct ImageOutcome {
    std::string icon;    // what the icon became; "" when it stayed the stub's
    bool grown = false;  // the grown layout: the header at the image's new end
};
// Rewrites the stub's resource tree with the publisher's version information,
// manifest features and `icon`, the pictures of p.icon, each image as given
// (nothing changes when there is none of them). The classic layout when all of
// it fits there; else the grown one, or with `classic` the icon reduced to what
// fits (a refusal with the bytes missing when nothing does).
ImageOutcome ApplyPublisherResources(std::vector<uint8_t> &stub, const PublisherResources &p,
                                     const std::vector<Picture> &icon, int codepage, bool classic);

// Where the configuration header begins as the image's slot says (app/sfxformat.h):
// the offset after the first SFX_SLOT_TAG of `data`, when it lies past the slot;
// 0 when there is none. `tags` receives how many tags `data` holds.
uint32_t SlotHeaderOffset(const uint8_t *data, size_t size, size_t *tags = nullptr);

// The PE header's TimeDateStamp.
void SetTimeStamp(std::vector<uint8_t> &image, uint32_t seconds);

// What --info shows of a stub's icon, manifest and version resource, as label and
// text: "icon" with each image's size and colours (or PNG), "manifest" with its
// features, "file version", "product version" and each string.
std::vector<std::pair<std::string, std::string>> DescribeResources(const std::vector<uint8_t> &image);

}  // namespace mksfx
