// mksfx header: the configuration header's bytes (header.h).
#include "header.h"

#include <cstring>

#include "codepage.h"
#include "host.h"

namespace mksfx {

namespace {

// The raw byte, when given, replaces the option bits and the overwrite value; otherwise the
// overwrite value is shifted into its place beside the option bits.
uint8_t OptionByte(const Settings &s) {
    if (s.hasRaw) return s.raw;
    return uint8_t(s.options | s.overwrite << OPT_OVERWRITE_SHIFT);
}

void AppendText(std::string &texts, const char *option, const std::string &utf8, const NameOptions &names,
                Problems &problems, char styleCode = 0, bool hasStyle = false) {
    std::string text = HeaderText(option, utf8, names, problems);
    // The style code is inserted before the length check, so it counts toward the text's limit.
    if (hasStyle) text.insert(text.begin(), styleCode);
    if (text.size() > kMaxTextLength)
        problems.AddEntry(option, std::to_string(text.size()) + " bytes" +
                                      (names.codepage == kUtf8 ? " in UTF-8" : "") +
                                      "; a header text holds at most " + std::to_string(kMaxTextLength) + " bytes");
    // Each text is stored as one length byte followed by its converted bytes; an empty text is
    // just a zero byte.
    texts += char(text.size());
    texts += text;
}

}  // namespace

std::string BuildHeader(const Settings &s, Problems &problems) {
    std::string texts;
    AppendText(texts, "--caption", s.caption, s.names, problems);
    AppendText(texts, "--dir", s.dir, s.names, problems);
    AppendText(texts, "--command", s.command, s.names, problems);
    AppendText(texts, "--message", s.message, s.names, problems, char(s.style), s.hasStyle);
    SFXHeader header;
    std::memcpy(header.signature, SFX_SIGNATURE, SFX_SIGNATURE_LENGTH);
    header.options = OptionByte(s);
    header.reserved[0] = 0;
    header.reserved[1] = 1;
    // Counts the fixed part plus every text and its length byte: a caption "ab" and three empty
    // texts give the fixed part plus 6.
    header.headerSize = uint16_t(SFX_FIXED_HEADER_SIZE + texts.size());
    return std::string(reinterpret_cast<const char *>(&header), sizeof header) + texts;
}

}  // namespace mksfx
