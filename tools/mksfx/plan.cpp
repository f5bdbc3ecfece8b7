// mksfx plan: the build worked out before it is written (plan.h).
#include "plan.h"

#include <cstdio>

#include "info.h"
#include "manifest.h"
#include "order.h"
#include "output.h"
#include "pack.h"
#include "peimage.h"
#include "ziprecords.h"

namespace mksfx {

namespace {

// A deflated file's packed size is known only once it is written (and is at
// most its stored size: a file that does not shrink is stored).
bool PackedSizeKnown(const Entry &e) { return !e.IsPacked() || e.isDir || e.central.method == METHOD_STORED; }

// The limits of the stub's reading that the plan already tells: the entry count
// of a directory without ZIP64, and the 2 GiB of its file positions as far as
// the sizes are known (the output checks the rest as it is written).
void CheckLimits(const Plan &plan) {
    if (plan.entries.size() > 0xFFFF) Fail("more than 65535 entries need ZIP64, which the stub cannot read");
    uint64_t projected = plan.archiveStart;
    for (const Entry &e : plan.entries) {
        if (!PackedSizeKnown(e)) continue;
        projected += LOCAL_HEADER_SIZE + e.central.name.size() + e.localExtra.size() + e.central.compressedSize +
                     uint64_t(e.descriptors) * DESCRIPTOR_SIZE;
        if (projected > kMaxResult) FailEntry(e.central.name, SizeLimitProblem());
    }
}

}  // namespace

Plan MakePlan(const Settings &s, const Inputs &in) {
    Plan plan;
    plan.stub = in.stub;
    if (!s.elevation.empty()) SetManifestLevel(plan.stub, s.elevation);
    ImageOutcome image = ApplyPublisherResources(plan.stub, s.publisher, in.icon, s.names.codepage, s.classic);
    plan.icon = image.icon;
    plan.grown = image.grown;
    // The stub's own time stamp is its build's; a reproducible build stamps its own.
    if (in.epoch) SetTimeStamp(plan.stub, uint32_t(*in.epoch));
    plan.header = in.header;
    plan.archiveStart = plan.stub.size() + plan.header.size();
    plan.entries = in.entries;
    plan.comment = in.comment;
    Problems problems;
    if (!in.zipInput) PlanFiles(plan.entries, s.store || s.level == 0, !in.password.empty(), in.epoch, problems);
    problems.Check();
    if (!s.keepOrder) SortInListOrder(plan.entries, [](const Entry &e) { return e.central.name; });
    CheckLimits(plan);
    return plan;
}

void ShowPlan(const Plan &plan, const Settings &s) {
    ShowLine("file", s.output + " (not written: --dry-run)");
    ShowStub(plan.stub);
    ShowLine("signed", s.sign.cert.empty() ? "no" : "yes, with " + s.sign.cert);
    ShowHeader(reinterpret_cast<const uint8_t *>(plan.header.data()), plan.header.size(), s.names.codepage);
    std::vector<EntryRow> rows;
    bool unknown = false;
    for (const Entry &e : plan.entries) {
        const CentralRecord &r = e.central;
        unknown = unknown || !PackedSizeKnown(e);
        rows.push_back({r.uncompressedSize, r.method, PackedSizeKnown(e) ? std::to_string(r.compressedSize) : "-",
                        (r.flags & ZIP_FLAG_ENCRYPTED) != 0, r.name, (r.flags & kFlagUtf8) != 0});
    }
    ShowEntries(plan.archiveStart, rows, s.names.codepage);
    if (unknown)
        std::printf("  (packed \"-\": known when written; a file that does not shrink is stored instead)\n");
}

}  // namespace mksfx
