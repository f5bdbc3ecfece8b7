// mksfx: the builder of self-extractors, stub + configuration header + ZIP data
// in one checked file. main runs the build's four phases, each a module:
//   parse     the command line into Settings    cli.h
//   validate  every check, every problem named    validate.h
//   plan      what will be written, in order       plan.h (--dry-run stops here)
//   write     the output, read back, signed        below
// and reports a failure of any of them through the one error path (errors.h).
//
// The other modules: host.h (the system), output.h (the temporary output),
// ziprecords.h, pack.h, compress.h, threads.h, progress.h, rewrite.h (the ZIP
// data), codepage.h, names.h, order.h (entry names), header.h, manifest.h,
// peimage.h, pefile.h (the stub's image), verify.h, walk.h, sign.h, info.h
// (reading a self-extractor back).
#include <cstdio>
#include <exception>

#include "cli.h"
#include "codepage.h"
#include "errors.h"
#include "host.h"
#include "info.h"
#include "output.h"
#include "pack.h"
#include "plan.h"
#include "rewrite.h"
#include "sign.h"
#include "validate.h"
#include "verify.h"
#include "ziprecords.h"

namespace mksfx {
namespace {

// Writes the plan: the stub, the header, the entries and the central directory.
// The finished file gets its PE checksum, is read back as the stub reads it and
// signed, and only then takes the output's name. Its size.
uint64_t Write(Plan &plan, const Settings &s, const Inputs &in) {
    Output out(s.output);
    out.Write(plan.stub.data(), plan.stub.size());
    out.Write(plan.header.data(), plan.header.size());
    if (in.zipInput)
        CopyZipEntries(out, s.inputs[0], plan.entries);
    else
        WriteFiles(out, plan.entries, s, in.password);
    std::vector<CentralRecord> records;
    for (const Entry &e : plan.entries) records.push_back(e.central);
    WriteCentralDirectory(out, records, plan.comment);
    uint64_t size = out.Position();
    out.Commit([&](const std::string &path) {
        SetPeChecksum(path);
        VerifyOutput(path, records.size(), uint32_t(plan.stub.size()));
        if (s.sign.cert.empty()) return;
        SignFile(path, s.sign, in.signPass, s.verbosity > 1);
        size = ReadWholeFile(path).size();
    });
    return size;
}

void ShowWritten(const Plan &plan, const Settings &s, uint64_t size) {
    if (s.verbosity > 1)
        for (const Entry &e : plan.entries)
            std::printf("  %s (%u -> %u bytes)\n", CodePageToUtf8(e.central.name, s.names.codepage).c_str(),
                        unsigned(e.central.uncompressedSize), unsigned(e.central.compressedSize));
    if (s.verbosity > 0)
        std::printf("%s: %s layout, header at byte %u\n", s.output.c_str(), plan.grown ? "grown" : "classic",
                    unsigned(plan.stub.size()));
    if (s.verbosity > 0 && !plan.icon.empty()) std::printf("%s: icon %s\n", s.output.c_str(), plan.icon.c_str());
    if (s.verbosity > 0)
        std::printf("%s: %s entries, %s bytes\n", s.output.c_str(), std::to_string(plan.entries.size()).c_str(),
                    std::to_string(size).c_str());
}

int Run(int argc, char **argv) {
    Settings settings = ParseArguments(CommandLine(argc, argv));
    if (settings.action == Settings::kHelp || settings.action == Settings::kVersion) {
        std::fputs((settings.action == Settings::kHelp ? HelpText() : VersionText()).c_str(), stdout);
        return kExitBuilt;
    }
    Inputs inputs = Validate(settings);
    if (settings.action == Settings::kInfo) return ShowInfo(settings.inputs, settings.names.codepage);
    Plan plan = MakePlan(settings, inputs);
    if (settings.dryRun) {
        ShowPlan(plan, settings);
        return kExitBuilt;
    }
    uint64_t size = Write(plan, settings, inputs);
    ShowWritten(plan, settings, size);
    return kExitBuilt;
}

}  // namespace
}  // namespace mksfx

int main(int argc, char **argv) {
    try {
        return mksfx::Run(argc, argv);
    } catch (const mksfx::Failure &f) {
        return mksfx::Report(f);
    } catch (const std::exception &e) {
        // Nothing the builder expects throws anything else.
        return mksfx::Report({mksfx::kExitInternal, {e.what()}});
    }
}
