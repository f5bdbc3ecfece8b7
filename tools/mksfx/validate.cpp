// mksfx validation: everything checked before anything is written (validate.h).
//
// A check that finds a problem names it and validation goes on, so that one run
// names them all; a check that cannot go on (a stub that is not there, a .zip too
// damaged to read) fails at once, and its message joins the others.
#include "validate.h"

#include <cctype>
#include <cstdlib>
#include <iostream>

#include "codepage.h"
#include "header.h"
#include "host.h"
#include "names.h"
#include "pack.h"
#include "rewrite.h"
#include "verify.h"

namespace mksfx {

namespace {

const char kStubName[] = "tarvex-sfx.exe";

// Runs a check that fails at once; its messages join the others.
template <typename Check>
void Gather(Problems &problems, Check check) {
    try {
        check();
    } catch (const Failure &f) {
        problems.Take(f);
    }
}

bool IsZipInput(const Settings &s) {
    if (s.inputs.size() != 1) return false;
    const std::string &p = s.inputs[0];
    if (p.size() < 4) return false;
    std::string ext = p.substr(p.size() - 4);
    for (char &c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".zip";
}

// The options a build needs, and those that do not go together.
void CheckCombinations(const Settings &s, bool zipInput, Problems &problems) {
    if (s.action == Settings::kInfo) {
        if (s.inputs.empty()) problems.AddUsage("--info: name the self-extractors to inspect");
        return;
    }
    if (s.sign.cert.empty() && (!s.sign.key.empty() || !s.sign.passFile.empty() || !s.sign.timestamp.empty()))
        problems.AddUsage("--sign-key, --sign-pass-file and --sign-timestamp need a --sign-cert");
    if (s.output.empty()) problems.AddUsage("no output file: give -o OUT.exe (see mksfx --help)");
    if (s.inputs.empty()) problems.AddUsage("no input: give a .zip archive or files and folders to pack");
    if (s.hasStyle && s.message.empty()) problems.AddUsage("--message-style needs a --message");
    if (zipInput && (s.store || s.hasLevel || !s.passwordFile.empty() || !s.base.empty() || !s.excludes.empty()))
        problems.AddUsage("--store, --level, --password-file, --base and --exclude apply to packed files; a .zip "
                          "input is copied as it is");
}

std::string FindStub(const Settings &s) {
    auto exists = [](const std::string &path) { return StatHostFile(path).isFile; };
    if (!s.stub.empty()) {
        if (!exists(s.stub)) Fail(s.stub + ": stub not found");
        return s.stub;
    }
    std::string program = ProgramPath();
    size_t slash = program.find_last_of("/\\");
    std::string folder = slash == std::string::npos ? std::string() : program.substr(0, slash + 1);
    std::string candidates[] = {folder + kStubName, folder + "../share/tarvex/" + kStubName,
                                folder + "../win32/" + kStubName};
    for (const std::string &c : candidates)
        if (exists(c)) return c;
    Fail(std::string("stub ") + kStubName + " not found (looked for " + candidates[0] + ", " + candidates[1] +
         " and " + candidates[2] + "); give --stub PATH");
}

// SOURCE_DATE_EPOCH as the Reproducible Builds project defines it: a decimal
// count of seconds since 1970; a malformed value is an error, not ignored.
std::optional<int64_t> SourceDateEpoch() {
    const char *value = std::getenv("SOURCE_DATE_EPOCH");
    if (!value) return std::nullopt;
    std::string text = value;
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos)
        Fail("SOURCE_DATE_EPOCH: expected a number of seconds since 1970, got \"" + text + "\"");
    return std::strtoll(value, nullptr, 10);
}

// The first line of a file ("-": standard input), for a password.
std::string ReadSecret(const std::string &option, const std::string &path) {
    std::string line;
    if (path == "-") {
        std::getline(std::cin, line);
    } else {
        std::vector<uint8_t> all = ReadWholeFile(path);
        line.assign(all.begin(), std::find(all.begin(), all.end(), '\n'));
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) Fail(option + ": the password is empty");
    return line;
}

// Names and texts in UTF-8 reach the user as named only where Windows honours
// the manifest's activeCodePage: said once, when there is a character to lose.
void WarnUtf8Names(const Settings &s, const std::vector<Entry> &entries) {
    auto wide = [](const std::string &text) {
        return std::any_of(text.begin(), text.end(), [](char c) { return uint8_t(c) >= 0x80; });
    };
    bool any = wide(s.caption) || wide(s.dir) || wide(s.command) || wide(s.message);
    for (const Entry &e : entries) any = any || wide(e.central.name);
    if (any)
        Warn("--codepage utf-8: Windows 10 1903 and later show and create every name as named; older Windows show "
             "the names and texts that are not ASCII in their own code page, garbled");
}

}  // namespace

Inputs Validate(const Settings &s) {
    Problems problems;
    Inputs in;
    in.zipInput = IsZipInput(s);
    CheckCombinations(s, in.zipInput, problems);
    if (!CodePageServed(s.names.codepage))
        problems.Add("--codepage: this system's conversion library does not serve code page " +
                     std::to_string(s.names.codepage));
    if (s.action == Settings::kInfo) {
        problems.Check();
        return in;
    }
    in.header = BuildHeader(s, problems);
    Gather(problems, [&] {
        in.stubPath = FindStub(s);
        in.stub = ReadWholeFile(in.stubPath);
        CheckStub(in.stubPath, in.stub, problems);
    });
    Gather(problems, [&] { in.epoch = SourceDateEpoch(); });
    if (!s.passwordFile.empty())
        Gather(problems, [&] { in.password = ReadSecret("--password-file", s.passwordFile); });
    if (!s.sign.passFile.empty())
        Gather(problems, [&] { in.signPass = ReadSecret("--sign-pass-file", s.sign.passFile); });
    if (!s.publisher.icon.empty()) Gather(problems, [&] { in.icon = ReadIcoFile(s.publisher.icon); });
    if (!s.output.empty() && !s.inputs.empty()) {
        if (in.zipInput)
            Gather(problems, [&] { in.entries = ReadZipEntries(s.inputs[0], s.names, in.comment, problems); });
        else
            in.entries = CollectFiles(s, problems);
        CheckEntryNames(in.entries, s.names, problems);
        std::filesystem::path folder = HostPath(s.output).parent_path();
        if (!folder.empty() && !StatHostFile(Utf8Path(folder)).isDirectory)
            problems.AddEntry(s.output, "cannot create the output file (no folder " + Utf8Path(folder) + ")");
        if ((!in.stubPath.empty() && SameFile(s.output, in.stubPath)) ||
            (in.zipInput && SameFile(s.output, s.inputs[0])))
            problems.Add(s.output + ": the output would replace an input; give another -o");
    }
    problems.Check();
    if (s.names.codepage == kUtf8 && s.verbosity > 0) WarnUtf8Names(s, in.entries);
    return in;
}

}  // namespace mksfx
