// mksfx peimage (peimage.cpp): the publisher's own stub image: its resource tree
// rewritten as a whole (the stub's dialogs and manifest, the publisher's icon and
// version information) and its time stamp. (The output's PE checksum is verify.h's.)
//
// The stub's linker script puts the resource tree last in its one section, and the
// section's file block ends at HEADER_OFFSET: everything from the tree's start to
// the end of that block is the room a new tree may take. Code, imports and every
// other byte of the stub stay where they are.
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
};
// The images of an .ico file (BMP or PNG); fails, naming the file, on anything else.
std::vector<Picture> ReadIcoFile(const std::string &path);
// Rewrites the stub's resource tree with the publisher's version information and
// `icon`, the pictures of p.icon (nothing changes when there are neither);
// returns what the icon became ("" when it stayed the stub's).
std::string ApplyPublisherResources(std::vector<uint8_t> &stub, const PublisherResources &p,
                                    const std::vector<Picture> &icon, int codepage);

// The PE header's TimeDateStamp.
void SetTimeStamp(std::vector<uint8_t> &image, uint32_t seconds);

// What --info shows of a stub's icon and version resource, as label and text:
// "icon" with the image sizes, "file version", "product version" and each string.
std::vector<std::pair<std::string, std::string>> DescribeResources(const std::vector<uint8_t> &image);

}  // namespace mksfx
