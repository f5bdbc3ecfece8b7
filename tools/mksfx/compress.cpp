// mksfx compression: worker threads take the files largest first, each reading
// one whole, taking its CRC-32 and compressing it with its own libdeflate
// compressor; the calling thread hands the results over in the planned order,
// doing itself the jobs that no worker has started when their turn comes.
// What a job gives depends on the file and the level only, not on the thread.
//
// Memory: a worker starts a job only while the bytes held (contents and output
// buffers of the files in work, results waiting to be handed over) stay within
// the limit, or when nothing is held at all, so that a file near
// kWholeFileLimit still goes through; the calling thread may add the one job it
// does itself.
#include "compress.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "libdeflate.h"
#include "mksfx.h"
#include "threads.h"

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

bool Compresses(const CompressJob &job, int level) { return level > 0 && job.size > 0; }

// What libdeflate's output buffer for `size` bytes needs: the whole input in
// stored blocks, five bytes a block and its end padding.
uint64_t OutputBound(uint64_t size) { return libdeflate_deflate_compress_bound(nullptr, size_t(size)); }

// The bytes a job holds while it is in work.
uint64_t Cost(const CompressJob &job, int level) {
    if (job.path.empty() || job.size > kWholeFileLimit) return 0;
    return job.size + (Compresses(job, level) ? OutputBound(job.size) : 0);
}

// Reads the whole file; the content is the one of the planned size and time.
bool ReadContent(const CompressJob &job, std::vector<uint8_t> &content, std::string &error) {
    FILE *f = OpenHostFile(job.path, "rb");
    if (!f) {
        error = std::string("cannot read (") + strerror(errno) + ")";
        return false;
    }
    content.resize(size_t(job.size));
    size_t got = fread(content.data(), 1, content.size(), f);
    bool longer = got == content.size() && fgetc(f) != EOF;
    bool failed = ferror(f) != 0;
    fclose(f);
    if (failed) {
        error = "read error";
        return false;
    }
    HostStat now = StatHostFile(job.path);
    if (got != content.size() || longer || now.size != job.size || now.modified != job.modified) {
        error = "the file changed while it was packed";
        return false;
    }
    return true;
}

Compressed CompressOne(const CompressJob &job, int level, Deflater &deflater) {
    Compressed r;
    if (job.path.empty()) return r;
    if (job.size > kWholeFileLimit) {
        r.streamed = true;
        return r;
    }
    try {
        std::vector<uint8_t> content;
        if (!ReadContent(job, content, r.error)) return r;
        r.crc = Crc32(0, content.data(), content.size());
        if (Compresses(job, level)) {
            std::vector<uint8_t> out(size_t(OutputBound(job.size)));
            size_t n = libdeflate_deflate_compress(deflater.Get(), content.data(), content.size(), out.data(),
                                                   out.size());
            // Stored when it does not shrink: a reader gains nothing from inflating.
            if (n > 0 && n < content.size()) {
                out.resize(n);
                out.shrink_to_fit();
                r.data = std::move(out);
                r.deflated = true;
                return r;
            }
        }
        r.data = std::move(content);
    } catch (const std::bad_alloc &) {
        r = Compressed();
        r.error = "not enough memory to read and compress it";
    }
    return r;
}

void InOrderOnThisThread(const std::vector<CompressJob> &jobs, int level,
                         const std::function<void(size_t, Compressed &)> &deliver) {
    Deflater deflater(level);
    for (size_t i = 0; i < jobs.size(); ++i) {
        Compressed r = CompressOne(jobs[i], level, deflater);
        deliver(i, r);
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
    std::vector<Compressed> results;
};

// A worker takes the largest job not started yet, so that a large file does not
// begin last and keep the others waiting for it at the end.
void Work(const std::vector<CompressJob> &jobs, const CompressSettings &s, Shared &shared) {
    Deflater deflater(s.level);
    Locked locked(shared.monitor);
    while (!shared.stop) {
        while (shared.cursor < shared.queue.size() && shared.started[shared.queue[shared.cursor]]) ++shared.cursor;
        if (shared.cursor == shared.queue.size()) break;
        size_t i = shared.queue[shared.cursor];
        uint64_t cost = Cost(jobs[i], s.level);
        if (shared.held > 0 && shared.held + cost > s.heldLimit) {
            shared.monitor.Wait();
            continue;
        }
        shared.started[i] = true;
        shared.held += cost;
        shared.monitor.Unlock();
        Compressed r = CompressOne(jobs[i], s.level, deflater);
        shared.monitor.Lock();
        shared.held = shared.held - cost + r.data.size();
        shared.results[i] = std::move(r);
        shared.done[i] = true;
        shared.monitor.NotifyAll();
    }
}

// The calling thread hands the results over in order. A job no worker has
// started yet (a small one, the workers being on larger ones, or one that waits
// for memory) it does itself, beyond the limit if need be: it never waits for
// a job that has not started, so nothing waits for itself.
void HandOver(const std::vector<CompressJob> &jobs, const CompressSettings &s, Shared &shared,
              const std::function<void(size_t, Compressed &)> &deliver) {
    Deflater deflater(s.level);
    try {
        for (size_t i = 0; i < jobs.size(); ++i) {
            Compressed r;
            shared.monitor.Lock();
            if (!shared.started[i]) {
                uint64_t cost = Cost(jobs[i], s.level);
                shared.started[i] = true;
                shared.held += cost;
                shared.monitor.Unlock();
                r = CompressOne(jobs[i], s.level, deflater);
                shared.monitor.Lock();
                shared.held = shared.held - cost + r.data.size();
            } else {
                while (!shared.done[i]) shared.monitor.Wait();
                r = std::move(shared.results[i]);
            }
            shared.monitor.Unlock();
            uint64_t kept = r.data.size();
            deliver(i, r);
            r = Compressed();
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

void CompressInOrder(const std::vector<CompressJob> &jobs, const CompressSettings &settings,
                     const std::function<void(size_t, Compressed &)> &deliver) {
    Shared shared;
    for (size_t i = 0; i < jobs.size(); ++i)
        if (Cost(jobs[i], settings.level) > 0) shared.queue.push_back(i);
    std::stable_sort(shared.queue.begin(), shared.queue.end(), [&](size_t a, size_t b) {
        return Cost(jobs[a], settings.level) > Cost(jobs[b], settings.level);
    });
    unsigned threads = settings.threads ? settings.threads : ProcessorCount();
    threads = unsigned(std::min<size_t>(std::min(threads, kMaxThreads), shared.queue.size()));
    if (threads > 1) {
        shared.started.assign(jobs.size(), false);
        shared.done.assign(jobs.size(), false);
        shared.results.resize(jobs.size());
        if (RunBeside(threads, [&] { Work(jobs, settings, shared); },
                      [&] { HandOver(jobs, settings, shared, deliver); }))
            return;
    }
    InOrderOnThisThread(jobs, settings.level, deliver);
}

}  // namespace mksfx
