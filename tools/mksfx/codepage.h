// mksfx code pages (codepage.cpp): entry names and header texts in the target's
// ANSI code page, where the stub's file and list-box calls read them.
#pragma once
#include <string>

#include "types.h"

namespace mksfx {

// True for a Windows ANSI code page mksfx writes (874, 1250-1258, 932, 936,
// 949, 950, and 65001, UTF-8); whether this system converts to it is
// CodePageServed (host.h).
bool IsWrittenCodePage(int codepage);
bool IsValidUtf8(const std::string &s);
// A packed file's entry name (UTF-8, from the file system) in the target code
// page; `unicode` receives its UTF-8 form when that differs (for the Unicode
// path field), else "". Refusals go to `problems`.
std::string PackedName(const std::string &utf8, const NameOptions &o, std::string &unicode,
                       Problems &problems);
// A header text (UTF-8, from the command line) in the target code page.
std::string HeaderText(const char *option, const std::string &utf8, const NameOptions &o,
                       Problems &problems);
// An existing entry's name in the target code page: r.name, bit 11 of r.flags and
// the Unicode path field of r.extra. `utf8` receives the name's UTF-8 form and
// `unicodeField` the new Unicode path field ("" for an ASCII name), for the local
// header too; true when the name or its flag changed. Refusals name the entry
// as `label`.
bool ConvertStoredName(CentralRecord &r, const NameOptions &o, const std::string &label,
                       std::string &utf8, std::string &unicodeField, Problems &problems);
// The Unicode path field for a converted name ("" when the name is its UTF-8 form).
std::string UnicodePathField(const std::string &name, const std::string &utf8);
// Text of `codepage` as UTF-8, for display; the bytes as they are when that fails.
std::string CodePageToUtf8(const std::string &bytes, int codepage);

}  // namespace mksfx
