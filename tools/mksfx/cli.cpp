// mksfx command line: the option table, and from it the parser (getopt_long,
// which glibc and MinGW-w64 both have: the usual GNU forms -oFILE, -o FILE,
// --output=FILE, --output FILE, clustered short flags, "--", unambiguous
// abbreviations), the --help text and the option names --info prints (cli.h).
//
// Parsing only reads the command line: a bad option or value is named, all of
// them at the end; whether options go together, and everything they name on
// the system, is validation's (validate.h).
#include "cli.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <getopt.h>

#include "codepage.h"
#include "compress.h"
#include "host.h"
#include "manifest.h"

// A number of the build (HEADER_OFFSET) as text in the option table.
#define MKSFX_TEXT(x) MKSFX_TEXT_OF(x)
// The two-step macro stringizes its argument only after expanding it, so MKSFX_TEXT(HEADER_OFFSET)
// puts the build's number into the --classic help text rather than the word HEADER_OFFSET.
#define MKSFX_TEXT_OF(x) #x

namespace mksfx {

namespace {

using V = const OptionValue &;

// A number from lo (at least 0) to hi; -1, named as a problem, for anything else.
long Number(V v, long lo, long hi) {
    // Resets errno before strtol so that only an overflow from this call (ERANGE) is caught below.
    char *end = nullptr;
    errno = 0;
    // Base 0 lets strtol read "0x10" as 16 and "010" as 8, which is why --raw-options accepts
    // decimal or 0x forms.
    long n = std::strtol(v.value.c_str(), &end, 0);
    // An empty value has to be refused separately, because strtol on "" leaves end at the
    // terminator and returns 0; *end catches trailing text such as "12a", and errno catches a
    // value too large for long.
    if (v.value.empty() || *end != '\0' || errno != 0 || n < lo || n > hi) {
        v.problems.AddUsage(v.name + ": expected a number from " + std::to_string(lo) + " to " + std::to_string(hi) +
                            ", got \"" + v.value + "\"");
        // Since lo is never below 0, -1 can be told apart from any accepted value; callers cast it
        // directly, and the problem is already recorded.
        return -1;
    }
    return n;
}

// One of three names, or (hi >= 0) a number up to hi.
int NamedOrNumber(V v, const NamedValue (&values)[3], long hi) {
    // Names are tried before numbers, so a name always wins over a number with the same spelling.
    for (const NamedValue &named : values)
        if (v.value == named.name) return named.value;
    // A hi below 0 turns numbers off: --overwrite passes -1 and accepts only its three names,
    // while --message-style accepts 0 to MESSAGE_STYLE_LIMIT - 1.
    if (hi >= 0) return int(Number(v, 0, hi));
    v.problems.AddUsage(v.name + ": expected " + values[0].name + ", " + values[1].name + " or " + values[2].name +
                        ", got \"" + v.value + "\"");
    // On a bad value the first row of the table is returned (confirm or ok), so the setting stays
    // defined while the problem waits to be reported.
    return values[0].value;
}

// "A.B.C.D": one to four numbers of 0-65535.
void VersionNumber(V v, uint16_t out[4], bool &has) {
    // has is set even when the text turns out to be bad; the recorded problem is what rejects it.
    has = true;
    size_t part = 0, i = 0;
    const std::string &text = v.value;
    // Parts that are not given stay 0: "2.3" becomes 2, 3, 0, 0.
    for (int k = 0; k < 4; ++k) out[k] = 0;
    for (bool more = true; more;) {
        size_t start = i;
        unsigned long n = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && n <= 65535) n = n * 10 + unsigned(text[i++] - '0');
        // Trace for "2.3": part 0 reads "2", more is true, the '.' is consumed and out[0] = 2;
        // part 1 reads "3", more is false, out[1] = 3, and the loop ends.
        more = i < text.size();
        // Rejects an empty part (as in "", "1..2" or a trailing "1."), a part over 65535, a fifth
        // part, and anything but '.' after a part; the separator is consumed only when more text
        // follows.
        if (i == start || n > 65535 || part == 4 || (more && text[i++] != '.')) {
            v.problems.AddUsage(v.name + ": expected up to four numbers 0-65535 such as 2.3.4.5, got \"" + text + "\"");
            return;
        }
        out[part++] = uint16_t(n);
    }
}

// Setter shared by the plain option-bit rows: it ORs the row's own bit into the option byte, so
// one function serves each of those flags.
void SetBit(Settings &s, V v) { s.options |= v.row.bit; }

// Setter for the secret-taking options: it refuses whatever value is given, so a password typed on
// the command line always fails as usage.
void Secret(Settings &, V v) {
    v.problems.AddUsage(v.name + ": a secret on the command line is readable by every user of the machine; give " +
                        v.name + "-file FILE");
}

}  // namespace

// Row 0 of each table is the value NamedOrNumber falls back to; the order of the three names is
// also the order of its error message.
const NamedValue kOverwriteModes[3] = {
    {"confirm", OVERWRITE_CONFIRM}, {"always", OVERWRITE_ALWAYS}, {"never", OVERWRITE_NEVER}};
const NamedValue kMessageStyles[3] = {
    {"ok", MESSAGE_STYLE_OK}, {"ok-cancel", MESSAGE_STYLE_OK_CANCEL}, {"yes-no", MESSAGE_STYLE_YES_NO}};

// Each row's position matters: --help prints the rows in this order, and ParseArguments encodes a
// long option as its row index. A row whose name is null only heads a --help section.
const OptionSpec kOptionTable[] = {
    {nullptr, 0, nullptr, 0, nullptr, "Output:"},
    {"output", 'o', "FILE", 0, [](Settings &s, V v) { s.output = v.value; },
     "the self-extractor to write (written to a temporary file\n"
     "beside it, checked, and renamed into place when complete)"},
    {"dry-run", 0, nullptr, 0, [](Settings &s, V) { s.dryRun = true; },
     "check everything and print the plan: each entry as it would\n"
     "be written, in order, with its name and size; the header's\n"
     "fields; the resources. Writes nothing; the exit code is the\n"
     "build's (try --exclude patterns so)"},
    {"stub", 0, "PATH", 0, [](Settings &s, V v) { s.stub = v.value; },
     "the stub executable (a Tarvex stub of exactly the header\n"
     "offset's length). Default: tarvex-sfx.exe beside the mksfx\n"
     "program, else ../share/tarvex/tarvex-sfx.exe relative to its\n"
     "folder (where cmake --install puts it), else\n"
     "../win32/tarvex-sfx.exe (build/host/mksfx finds\n"
     "build/win32/tarvex-sfx.exe)"},
    {"elevation", 0, "LEVEL", 0,
     [](Settings &s, V v) {
         // The value is stored even when it is not a known level; the recorded problem makes
         // parsing fail.
         s.elevation = v.value;
         if (!ExecutionLevel(v.value))
             v.problems.AddUsage(v.name + ": expected invoker, highest or admin, got \"" + v.value + "\"");
     },
     "the execution level the stub's manifest requests: invoker\n"
     "(asInvoker, the default), highest (highestAvailable) or admin\n"
     "(requireAdministrator). An INF installation, or a registry\n"
     "destination that installs for all users (HKLM, Program\n"
     "Files), needs --elevation admin"},
    {"keep-order", 0, nullptr, 0, [](Settings &s, V) { s.keepOrder = true; },
     "write the entries in input order (a .zip's own order; folders\n"
     "walked in name order). By default they go in the order of the\n"
     "stub's sorted file list, where it finds each item fastest"},
    {"quiet", 'q', nullptr, 0, [](Settings &s, V) { s.verbosity = 0; }, "print nothing but errors"},
    {"verbose", 'v', nullptr, 0, [](Settings &s, V) { s.verbosity = 2; },
     "name each entry as it is written, and show what the signer says"},

    {nullptr, 0, nullptr, 0, nullptr, "The publisher's file (the stub's resources; mksfx says which layout it took):"},
    {"icon", 0, "FILE", 0, [](Settings &s, V v) { s.publisher.icon = v.value; },
     "the publisher's icon (.ico) in place of the stub's: every image\n"
     "as given, BMP or PNG, up to 256x256"},
    {"visual-styles", 0, nullptr, 0, [](Settings &s, V) { s.publisher.manifest.visualStyles = true; },
     "the dialogs' controls in the look of the running Windows: the\n"
     "manifest asks for Common Controls 6 (XP and later)"},
    {"dpi-aware", 0, nullptr, 0, [](Settings &s, V) { s.publisher.manifest.dpiAware = true; },
     "sharp dialogs at any display scale: the manifest declares\n"
     "dpiAware (Vista and later) and dpiAwareness PerMonitorV2\n"
     "(Windows 10 1703 and later)"},
    {"classic", 0, nullptr, 0, [](Settings &s, V) { s.classic = true; },
     "keep the stub's own length (the header at byte " MKSFX_TEXT(HEADER_OFFSET) "): an\n"
     "icon that does not fit whole is reduced to a 32x32 at the most\n"
     "colours that fit, then a 16x16 if room is left; what does not\n"
     "fit at all is refused, with the bytes missing. Without it, what\n"
     "does not fit grows the image, and the header moves to its end"},
    {"version-string", 0, "KEY=VALUE", 0,
     [](Settings &s, V v) {
         // The value is split at the first '=', so "A=b=c" gives the key A and the text "b=c".
         size_t eq = v.value.find('=');
         std::string key = v.value.substr(0, eq), text = eq == std::string::npos ? "" : v.value.substr(eq + 1);
         // An empty key ("=x") or a missing '=' is refused; an empty text ("Key=") is allowed.
         if (eq == 0 || eq == std::string::npos)
             v.problems.AddUsage(v.name + ": expected KEY=VALUE, got \"" + v.value + "\"");
         else if (!IsValidUtf8(key))
             v.problems.AddUsage(v.name + ": not valid UTF-8");
         else if (!IsValidUtf8(text))
             v.problems.AddUsage(v.name + " " + key + ": not valid UTF-8");
         // The pair is appended on every path, invalid ones included, and repeated keys pile up in
         // the order given.
         s.publisher.version.strings.push_back({key, text});
     },
     "a string of the version information (repeatable): ProductName,\n"
     "CompanyName, FileDescription, LegalCopyright, OriginalFilename,\n"
     "or any other key; UTF-8"},
    {"file-version", 0, "A.B.C.D", 0,
     [](Settings &s, V v) { VersionNumber(v, s.publisher.version.fileVersion, s.publisher.version.hasFileVersion); },
     "the file version (numbers 0-65535)"},
    {"product-version", 0, "A.B.C.D", 0,
     [](Settings &s, V v) {
         VersionNumber(v, s.publisher.version.productVersion, s.publisher.version.hasProductVersion);
     },
     "the product version"},

    {nullptr, 0, nullptr, 0, nullptr, "Header texts (UTF-8, converted to --codepage; 255 bytes each):"},
    {"caption", 0, "TEXT", 0, [](Settings &s, V v) { s.caption = v.value; },
     "window caption (empty: \"Tarvex Self-Extractor\")"},
    {"dir", 0, "TEXT", 0, [](Settings &s, V v) { s.dir = v.value; },
     "default destination: a path, \"><\" for the temporary folder,\n"
     "or a registry reference ROOT\\key\\value|subdir"},
    {"command", 0, "TEXT", 0, [](Settings &s, V v) { s.command = v.value; },
     "command run after extraction (\"><\" stands for the destination)"},
    {"message", 0, "TEXT", 0, [](Settings &s, V v) { s.message = v.value; },
     "start-up message shown before the main window"},
    {"message-style", 0, "STYLE", 0,
     [](Settings &s, V v) {
         // The flag records that a style was asked for, which the byte alone cannot show because
         // code 0 is a valid style.
         s.hasStyle = true;
         // A bad number makes Number return -1, which the cast turns into 255; the usage problem
         // has already been recorded by then.
         s.style = uint8_t(NamedOrNumber(v, kMessageStyles, MESSAGE_STYLE_LIMIT - 1));
     },
     "the box of --message: ok, ok-cancel (code 1), yes-no (code 2)\n"
     "or a code 0-6, stored as the message's first byte.\n"
     "Cancel/No ends the program"},

    {nullptr, 0, nullptr, 0, nullptr, "Option bits:"},
    {"show-run-checkbox", 0, nullptr, OPT_SHOW_RUN_CHECKBOX, SetBit, "show the \"run\" check box"},
    {"select-files", 0, nullptr, OPT_SELECT_FILES, SetBit, "let the user choose files from the list"},
    {"lock-overwrite", 0, nullptr, OPT_LOCK_OVERWRITE_MODE, SetBit, "hide the overwrite-mode buttons"},
    {"overwrite", 0, "MODE", OPT_OVERWRITE_MODE,
     [](Settings &s, V v) { s.overwrite = NamedOrNumber(v, kOverwriteModes, -1); },
     "initial overwrite mode: confirm (0, the default), always\n"
     "(1, \"&Overwrite\"), never (2, \"&Don't overwrite\")"},
    {"no-size-check", 0, nullptr, OPT_NO_SIZE_CHECK, SetBit, "skip the download completeness check"},
    {"auto-start", 0, nullptr, OPT_AUTO_START, SetBit, "extract at once when the file is named \"!...\" or Setup.exe"},
    {"no-finished-message", 0, nullptr, OPT_NO_FINISHED_MESSAGE, SetBit, "no \"All files have been extracted.\" box"},
    {"raw-options", 0, "N", 0,
     [](Settings &s, V v) {
         // As with the style, hasRaw separates "not given" from an explicit 0, which overrides
         // every option bit.
         s.hasRaw = true;
         s.raw = uint8_t(Number(v, 0, 255));
     },
     "the whole option byte (0-255, decimal or 0x..); overrides\n"
     "the option bits above"},

    {nullptr, 0, nullptr, 0, nullptr, "Entry names (the stub shows and creates them in the user's ANSI code page):"},
    {"codepage", 0, "N", 0,
     [](Settings &s, V v) {
         // The value is lowercased into a copy, so "UTF-8" and "Utf8" are recognised too; any
         // other text goes to Number as a code page.
         std::string name = v.value;
         for (char &c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
         s.names.codepage = name == "utf-8" || name == "utf8" ? kUtf8 : int(Number(v, 1, 65535));
         // The >= 0 test skips the code-page check when Number has already reported a bad value,
         // so one bad value gives one message.
         if (s.names.codepage >= 0 && !IsWrittenCodePage(s.names.codepage))
             v.problems.AddUsage(v.name + ": " + std::to_string(s.names.codepage) +
                                 " is not a Windows ANSI code page mksfx writes (874, 1250-1258, 932, 936, 949, 950, "
                                 "utf-8)");
     },
     "the target Windows' ANSI code page (default 1252, Western;\n"
     "874, 1250-1258, 932, 936, 949, 950). File names, ZIP names\n"
     "flagged UTF-8 (bit 11) or with an Info-ZIP Unicode path field,\n"
     "and names that are valid UTF-8 are converted from UTF-8; other\n"
     "ZIP names from code page 437, as the ZIP format defines them.\n"
     "A name the code page cannot hold is refused. utf-8 (or 65001):\n"
     "names and texts stay UTF-8, flagged so (bit 11), and the\n"
     "manifest sets activeCodePage UTF-8: Windows 10 1903 and later\n"
     "show and create every name as named, older ones in their own\n"
     "code page"},
    {"names-cp", 0, "N", 0, [](Settings &s, V v) { s.names.zipCodepage = int(Number(v, 1, 65535)); },
     "the code page of a .zip's names without the UTF-8 flag that\n"
     "are not UTF-8 (default 437; 850, 866 and the ANSI pages)"},
    {"names-raw", 0, nullptr, 0, [](Settings &s, V) { s.names.raw = true; },
     "keep every name and text byte for byte as given"},
    {"unsafe-names", 0, nullptr, 0, [](Settings &s, V) { s.names.unsafe = true; },
     "write names the stub refuses (device names, \":*?<>|\", a trailing\n"
     "dot or space), to test that refusal; such a file never\n"
     "extracts completely"},

    {nullptr, 0, nullptr, 0, nullptr, "Signing (Authenticode, through osslsigncode on PATH):"},
    {"sign-cert", 0, "FILE", 0, [](Settings &s, V v) { s.sign.cert = v.value; },
     "sign the result with this certificate (PEM or DER, with\n"
     "--sign-key), or with this PKCS#12 file (certificate and key)"},
    {"sign-key", 0, "FILE", 0, [](Settings &s, V v) { s.sign.key = v.value; }, "the certificate's private key"},
    {"sign-pass-file", 0, "FILE", 0, [](Settings &s, V v) { s.sign.passFile = v.value; },
     "the key's password: the first line of FILE (\"-\": standard\n"
     "input). It reaches osslsigncode through a pipe, never on a\n"
     "command line; without it the key must have no password"},
    {"sign-timestamp", 0, "URL", 0, [](Settings &s, V v) { s.sign.timestamp = v.value; },
     "an RFC 3161 time-stamping server"},

    {nullptr, 0, nullptr, 0, nullptr, "Packing files and folders (not for a .zip input):"},
    {"base", 'C', "DIR", 0, [](Settings &s, V v) { s.base = v.value; },
     "take the INPUT paths relative to DIR; \".\" as INPUT then\n"
     "packs DIR's contents without a folder entry"},
    {"exclude", 0, "PATTERN", 0, [](Settings &s, V v) { s.excludes.push_back(v.value); },
     "leave out entries whose name matches (repeatable; * and ?\n"
     "match any characters, \"/\" too, [...] one of a set): \".git/*\",\n"
     "\"*.o\". A folder that matches is left out with its contents"},
    {"level", 0, "N", 0,
     [](Settings &s, V v) {
         // hasLevel keeps an explicit level apart from the default, since 0 is a valid value here.
         s.hasLevel = true;
         s.level = int(Number(v, 0, kMaxLevel));
     },
     "deflate level 1-12 (default 12, the smallest; 1 the fastest;\n"
     "a file over 64 MB gets zlib's level, 9 at most); 0 is --store"},
    {"jobs", 0, "N", 0, [](Settings &s, V v) { s.jobs = unsigned(Number(v, 1, kMaxThreads)); },
     "compress N files side by side (1-64; default: one per\n"
     "processor). The output is the same bytes for any N"},
    {"store", 0, nullptr, 0, [](Settings &s, V) { s.store = true; }, "store without compression"},
    {"password-file", 0, "FILE", 0, [](Settings &s, V v) { s.passwordFile = v.value; },
     "traditional ZIP encryption of every file with the first line\n"
     "of FILE (\"-\": standard input)"},
    {"password", 0, "PW", 0, Secret, "refused: give --password-file"},
    {"sign-pass", 0, "PW", 0, Secret, "refused: give --sign-pass-file"},

    {nullptr, 0, nullptr, 0, nullptr, "Inspecting:"},
    {"info", 0, nullptr, 0, [](Settings &s, V) { s.action = s.action == Settings::kBuild ? Settings::kInfo : s.action; },
     "print what each INPUT self-extractor holds (layout, icon,\n"
     "manifest level and features, version information, header,\n"
     "option bits, signature, entries); exit code 1 when any of\n"
     "them is not a complete self-extractor"},
    {"version", 0, nullptr, 0, [](Settings &s, V) { s.action = Settings::kVersion; }, "the version of mksfx"},
    {"help", 'h', nullptr, 0, [](Settings &s, V) { s.action = Settings::kHelp; }, "this text"},
};
// The count includes the section-heading rows, in the same way that the row indices in
// ParseArguments do.
const size_t kOptionCount = sizeof kOptionTable / sizeof kOptionTable[0];

std::string HelpText() {
    std::string text =
        "usage: mksfx [options] -o OUT.exe INPUT...\n"
        "       mksfx --info FILE.exe... | --version | --help\n"
        "\n"
        "Builds a self-extractor: the stub, then the configuration header, then ZIP data.\n"
        "INPUT is either one existing .zip archive (made by any tool; it is rewritten so\n"
        "that the stub can walk it) or files and folders to pack, with \"/\" separators\n"
        "and folders as entries ending in \"/\".\n";
    for (const OptionSpec &o : kOptionTable) {
        // A heading row prints as a blank line followed by its text.
        if (!o.name) {
            text += std::string("\n") + o.help + "\n";
            continue;
        }
        // Both prefixes are eight characters wide ("  -o, --" and six spaces then "--"), so every
        // long name starts in the same column.
        std::string left = o.letter ? std::string("  -") + o.letter + ", --" : "      --";
        left += o.name;
        if (o.value) left += std::string(" ") + o.value;
        std::string help = o.help;
        // The loop runs while at <= size, so the last line is printed even though it has no
        // trailing '\n'; once nl reaches size, at becomes size + 1 and the loop stops.
        for (size_t at = 0, nl; at <= help.size(); at = nl + 1) {
            nl = help.find('\n', at);
            if (nl == std::string::npos) nl = help.size();
            // Pads to column 28 with at least one space; "  -o, --output FILE" (19 characters)
            // gets 9 spaces, and a longer left such as "      --version-string KEY=VALUE" gets a
            // single space.
            left.resize(std::max<size_t>(left.size() + 1, 28), ' ');
            text += left + help.substr(at, nl - at) + "\n";
            // Clearing left makes each continuation line of the help text pure padding, aligned
            // under the first line.
            left.clear();
        }
    }
    // The numbers come from the build's constants, so the text matches the limits that are
    // actually enforced.
    text += "\nThe shipped stub is " + std::to_string(kHeaderOffset) +
            " bytes; it reads its header where its slot says: at that\n"
            "offset in the classic layout, at the image's end in the grown one.\n"
            "With SOURCE_DATE_EPOCH set (seconds since 1970), file times later than it are\n"
            "clamped to it and taken in UTC: the same content gives the same bytes anywhere.\n"
            "Without it, file times are local time. The same inputs give the same bytes.\n"
            "\n"
            "Refused, with the problems named (the first 20 of them, then a count) and no\n"
            "output file: ZIP64, compression methods other than stored (0) and\n"
            "deflated (8), strong or AES encryption, split archives, names the stub would\n"
            "refuse (\":*?<>\\\"|\", device names, \"..\", a component ending in \".\" or \" \")\n"
            "and names over " + std::to_string(kMaxNameLength) +
            " bytes, header texts over " + std::to_string(kMaxTextLength) +
            " bytes, a result of 2 GiB or more,\n"
            "a stub that is not a Tarvex stub, unreadable inputs, an output that is an\n"
            "input, bad options.\n"
            "\n"
            "Exit codes: 0 built (--info: every file complete); 1 a problem with an input,\n"
            "the output or a file given to --info; 2 usage: an unknown option, a bad value,\n"
            "options that do not go together; 3 an internal error (a self-check failed).\n";
    return text;
}

std::string VersionText() {
    // The stub length is part of the version line because a stub only works at that exact header
    // offset.
    return "mksfx 1.5 (Tarvex Self-Extractor; stubs of " + std::to_string(kHeaderOffset) + " bytes)\n";
}

Settings ParseArguments(const std::vector<std::string> &args) {
    // A long option comes back as its row's index above kLongBase, a short one
    // as its letter.
    const int kLongBase = 1000;
    // getopt_long wants a null-terminated array of struct option, so one is built from the table
    // on each call.
    std::vector<option> longOptions;
    // With a leading ':', getopt_long returns ':' instead of '?' when a value is missing, which
    // lets the two mistakes get different messages.
    std::string shortOptions = ":";  // ':' for a missing value, not '?'
    for (const OptionSpec &o : kOptionTable) {
        if (!o.name) continue;
        // kLongBase (1000) lies above every char, so a long option's code can never be mistaken
        // for a short letter, '?' or ':'. Heading rows are skipped here but still counted in the
        // index, so the index maps straight back into kOptionTable.
        longOptions.push_back({o.name, o.value ? required_argument : no_argument, nullptr,
                               int(&o - kOptionTable) + kLongBase});
        // A letter followed by ':' in getopt's syntax means the option takes a value; for example,
        // --output contributes "o:".
        if (o.letter) shortOptions += std::string(1, o.letter) + (o.value ? ":" : "");
    }
    longOptions.push_back({nullptr, 0, nullptr, 0});
    // getopt_long takes non-const char pointers and reorders argv, so it is given pointers into
    // private copies whose lifetime spans the whole parse; the trailing nullptr ends argv as C
    // expects.
    std::vector<std::string> copies(args);
    std::vector<char *> argv;
    for (std::string &a : copies) argv.push_back(&a[0]);
    argv.push_back(nullptr);

    Settings s;
    Problems problems;
    // opterr = 0 keeps getopt from printing its own messages, since every problem is reported
    // through Problems instead; optind is global and is reset so scanning starts after args[0].
    opterr = 0;
    optind = 1;
    for (int c; (c = getopt_long(int(copies.size()), argv.data(), shortOptions.c_str(), longOptions.data(),
                                 nullptr)) != -1;) {
        // This is the argv element getopt has just stepped past; it is kept only to name the
        // offending option in a message.
        std::string given = argv[optind - 1];
        if (c == '?') {
            problems.AddUsage(given + ": unknown option, or a value given to a flag (see mksfx --help)");
            continue;
        }
        if (c == ':') {
            problems.AddUsage(given + ": a value is missing");
            continue;
        }
        // A long option's code leads directly to its row; a short letter is found by scanning for
        // the named row carrying that letter.
        const OptionSpec *row = c >= kLongBase ? &kOptionTable[c - kLongBase] : nullptr;
        for (const OptionSpec &o : kOptionTable)
            if (!row && o.name && o.letter == c) row = &o;
        // The option is named by its long form even when it was given as a short letter, and a
        // flag's null optarg becomes "", as OptionValue promises.
        row->set(s, {std::string("--") + row->name, optarg ? optarg : "", *row, problems});
    }
    // getopt_long has moved the operands behind the options in argv.
    s.inputs.assign(argv.begin() + optind, argv.end() - 1);
    // Only the first stray operand is named; --info and a build both need operands, so this check
    // applies to --help and --version alone.
    if ((s.action == Settings::kHelp || s.action == Settings::kVersion) && !s.inputs.empty())
        problems.AddUsage(s.inputs[0] + ": --help and --version take no operands");
    // Every problem gathered above is settled here, after all options have been seen, so a single
    // run names them all.
    problems.Check();
    return s;
}

}  // namespace mksfx
