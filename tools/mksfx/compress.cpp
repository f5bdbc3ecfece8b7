// mksfx compression: worker threads take the files largest first, each reading
// one whole, taking its CRC-32 and compressing it with its own libdeflate
// compressor; the calling thread hands the results over in the planned order,
// doing itself the jobs that no worker has started when their turn comes.
// What a job gives depends on the file and the level only, not on the thread,
// and a job's failure is kept with its result and rethrown in its turn, so the
// first failure in the planned order is the one reported, whatever the threads.
//
// Memory: a worker starts a job only while the bytes held (contents and output
// buffers of the files in work, results waiting to be handed over) stay within
// the limit, or when nothing is held at all, so that a file near
// kWholeFileLimit still goes through; the calling thread may add the one job it
// does itself.
#include "compress.h"

#include <algorithm>
#include <exception>
#include <new>

#include "host.h"
#include "libdeflate.h"
#include "threads.h"
#include "ziprecords.h"

namespace mksfx {

namespace {

// One thread's libdeflate compressor, made on its first file (it holds about
// 9 MB at levels 10-12) and kept for the next.
class Deflater {
public:
    explicit Deflater(int level) : level_(level) {}
    ~Deflater() {
        if (c_) libdeflate_free_compressor(c_);
    }
    Deflater(const Deflater &) = delete;
    Deflater &operator=(const Deflater &) = delete;
    libdeflate_compressor *Get() {
        if (!c_) c_ = libdeflate_alloc_compressor(level_);
        if (!c_) throw std::bad_alloc();
        return c_;
    }

private:
    int level_;
    libdeflate_compressor *c_ = nullptr;
};

const char kChanged[] = "the file changed while it was packed";

// The entries whose data is read here: files, not too large to hold.
bool ReadsFile(const Entry &e) { return e.IsPacked() && !e.isDir && e.central.uncompressedSize <= kWholeFileLimit; }

bool Compresses(const Entry &e) { return e.central.method == METHOD_DEFLATED; }

// What libdeflate's output buffer for `size` bytes needs: the whole input in
// stored blocks, five bytes a block and its end padding.
uint64_t OutputBound(uint64_t size) { return libdeflate_deflate_compress_bound(nullptr, size_t(size)); }

// The bytes a job holds while it is in work.
uint64_t Cost(const Entry &e) {
    if (!ReadsFile(e)) return 0;
    uint64_t size = e.central.uncompressedSize;
    return size + (Compresses(e) ? OutputBound(size) : 0);
}

// Reads the whole file, which must still be the one the plan saw.
std::vector<uint8_t> ReadContent(const Entry &e) {
    std::vector<uint8_t> content(e.central.uncompressedSize);
    FILE *f = OpenInput(e.path);
    size_t got = fread(content.data(), 1, content.size(), f);
    bool longer = got == content.size() && fgetc(f) != EOF;
    bool failed = ferror(f) != 0;
    fclose(f);
    if (failed) FailEntry(e.central.name, "read error");
    CheckUnchanged(e, got == content.size() && !longer);
    return content;
}

// What became of a job: its result, or the failure to rethrow in its turn.
struct Outcome {
    Compressed result;
    std::exception_ptr failure;
};

Outcome CompressOne(const Entry &e, Deflater &deflater) {
    Outcome o;
    Compressed &r = o.result;
    if (!e.IsPacked() || e.isDir) return o;
    if (!ReadsFile(e)) {
        r.streamed = true;
        return o;
    }
    try {
        std::vector<uint8_t> content = ReadContent(e);
        r.crc = Crc32(0, content.data(), content.size());
        if (Compresses(e)) {
            std::vector<uint8_t> out(size_t(OutputBound(content.size())));
            size_t n = libdeflate_deflate_compress(deflater.Get(), content.data(), content.size(), out.data(),
                                                   out.size());
            // Stored when it does not shrink: a reader gains nothing from inflating.
            if (n > 0 && n < content.size()) {
                out.resize(n);
                out.shrink_to_fit();
                r.data = std::move(out);
                r.deflated = true;
                return o;
            }
        }
        r.data = std::move(content);
    } catch (const std::bad_alloc &) {
        o = Outcome();
        o.failure = std::make_exception_ptr(Failure{kExitProblem, {e.path + ": not enough memory to read and compress it"}});
    } catch (...) {
        o = Outcome();
        o.failure = std::current_exception();
    }
    return o;
}

// Hands a result over, or fails with what its job met.
void Deliver(size_t i, Outcome &o, const std::function<void(size_t, Compressed &)> &deliver) {
    if (o.failure) std::rethrow_exception(o.failure);
    deliver(i, o.result);
}

void InOrderOnThisThread(const std::vector<Entry> &entries, int level,
                         const std::function<void(size_t, Compressed &)> &deliver) {
    Deflater deflater(level);
    for (size_t i = 0; i < entries.size(); ++i) {
        Outcome o = CompressOne(entries[i], deflater);
        Deliver(i, o, deliver);
    }
}

// The state the threads share, under `monitor`.
struct Shared {
    Monitor monitor;
    std::vector<size_t> queue;    // the jobs that read a file, largest first
    size_t cursor = 0;            // queue[cursor...]: maybe not started yet
    uint64_t held = 0;            // bytes held by jobs in work and results not handed over
    bool stop = false;            // the calling thread has failed: start nothing more
    std::vector<bool> started, done;
    std::vector<Outcome> outcomes;
};

// A worker takes the largest job not started yet, so that a large file does not
// begin last and keep the others waiting for it at the end.
void Work(const std::vector<Entry> &entries, const CompressSettings &s, Shared &shared) {
    Deflater deflater(s.level);
    Locked locked(shared.monitor);
    while (!shared.stop) {
        while (shared.cursor < shared.queue.size() && shared.started[shared.queue[shared.cursor]]) ++shared.cursor;
        if (shared.cursor == shared.queue.size()) break;
        size_t i = shared.queue[shared.cursor];
        uint64_t cost = Cost(entries[i]);
        if (shared.held > 0 && shared.held + cost > s.heldLimit) {
            shared.monitor.Wait();
            continue;
        }
        shared.started[i] = true;
        shared.held += cost;
        shared.monitor.Unlock();
        Outcome o = CompressOne(entries[i], deflater);
        shared.monitor.Lock();
        shared.held = shared.held - cost + o.result.data.size();
        shared.outcomes[i] = std::move(o);
        shared.done[i] = true;
        shared.monitor.NotifyAll();
    }
}

// The calling thread hands the results over in order. A job no worker has
// started yet (a small one, the workers being on larger ones, or one that waits
// for memory) it does itself, beyond the limit if need be: it never waits for
// a job that has not started, so nothing waits for itself.
void HandOver(const std::vector<Entry> &entries, const CompressSettings &s, Shared &shared,
              const std::function<void(size_t, Compressed &)> &deliver) {
    Deflater deflater(s.level);
    try {
        for (size_t i = 0; i < entries.size(); ++i) {
            Outcome o;
            shared.monitor.Lock();
            if (!shared.started[i]) {
                uint64_t cost = Cost(entries[i]);
                shared.started[i] = true;
                shared.held += cost;
                shared.monitor.Unlock();
                o = CompressOne(entries[i], deflater);
                shared.monitor.Lock();
                shared.held = shared.held - cost + o.result.data.size();
            } else {
                while (!shared.done[i]) shared.monitor.Wait();
                o = std::move(shared.outcomes[i]);
            }
            shared.monitor.Unlock();
            uint64_t kept = o.result.data.size();
            Deliver(i, o, deliver);
            o = Outcome();
            Locked locked(shared.monitor);
            shared.held -= kept;
            shared.monitor.NotifyAll();
        }
    } catch (...) {
        Locked locked(shared.monitor);
        shared.stop = true;
        shared.monitor.NotifyAll();
        throw;
    }
}

}  // namespace

void CheckUnchanged(const Entry &e, bool readsAgree) {
    HostStat now = StatHostFile(e.path);
    if (!readsAgree || now.size != e.central.uncompressedSize || now.modified != e.modified)
        FailEntry(e.central.name, kChanged);
}

void CompressInOrder(const std::vector<Entry> &entries, const CompressSettings &settings,
                     const std::function<void(size_t, Compressed &)> &deliver) {
    Shared shared;
    for (size_t i = 0; i < entries.size(); ++i)
        if (Cost(entries[i]) > 0) shared.queue.push_back(i);
    std::stable_sort(shared.queue.begin(), shared.queue.end(),
                     [&](size_t a, size_t b) { return Cost(entries[a]) > Cost(entries[b]); });
    unsigned threads = settings.threads ? settings.threads : ProcessorCount();
    threads = unsigned(std::min<size_t>(std::min(threads, kMaxThreads), shared.queue.size()));
    if (threads > 1) {
        shared.started.assign(entries.size(), false);
        shared.done.assign(entries.size(), false);
        shared.outcomes.resize(entries.size());
        if (RunBeside(threads, [&] { Work(entries, settings, shared); },
                      [&] { HandOver(entries, settings, shared, deliver); }))
            return;
    }
    InOrderOnThisThread(entries, settings.level, deliver);
}

}  // namespace mksfx
