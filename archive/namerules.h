// Name rules: what no Windows file name may be. The stub refuses such a name
// when it extracts (archive/extract.cpp, through app/SFXstrings.h) and the
// builder refuses it when it packs (tools/mksfx/names.cpp), from these bytes.
// Plain constant data without code or platform, for the stub without a runtime
// and the builder alike; unused, it costs neither of them a byte.
#pragma once

// The names Windows opens as devices in every folder, alone or with any
// extension: each ended by a NUL, the list by an empty name. "#" stands for a
// device digit.
constexpr char NAME_DEVICE_NAMES[] = "CON\0PRN\0AUX\0NUL\0COM#\0LPT#\0CONIN$\0CONOUT$\0";
// The device digits beyond 0-9: the superscripts 1, 2 and 3 of code page 1252,
// which Windows takes for digits in a device name. In UTF-8 they are the same
// bytes after the lead byte NAME_SUPERSCRIPT_UTF8_LEAD (C2 B9, C2 B2, C2 B3).
constexpr unsigned char NAME_SUPERSCRIPT_DIGITS[] = {0xB9, 0xB2, 0xB3};
constexpr unsigned char NAME_SUPERSCRIPT_UTF8_LEAD = 0xC2;
// The printable characters no Windows file name holds; ":" also names a drive
// or an alternate data stream. (Bytes below 0x20 are refused as well.)
constexpr char NAME_BAD_CHARS[] = ":*?<>\"|";
