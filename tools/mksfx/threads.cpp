// mksfx threads: the Win32 calls on Windows, the C++ library elsewhere
// (threads.h says why).
#include "threads.h"

#include <exception>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sched.h>

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#endif

namespace mksfx {

#ifdef _WIN32

// Falls back to 1 when the system reports no processors, so callers can divide by the count.
unsigned ProcessorCount() {
    // A 32-bit process sees at most 32 of them; that is plenty here.
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors ? unsigned(info.dwNumberOfProcessors) : 1;
}

// Both members use static initializers, so a new State is ready without any further setup call.
struct Monitor::State {
    SRWLOCK lock = SRWLOCK_INIT;
    CONDITION_VARIABLE changed = CONDITION_VARIABLE_INIT;
};

Monitor::Monitor() : state_(new State) {}
Monitor::~Monitor() = default;
void Monitor::Lock() { AcquireSRWLockExclusive(&state_->lock); }
void Monitor::Unlock() { ReleaseSRWLockExclusive(&state_->lock); }
// The 0 flag makes the wait give up and take back the lock in exclusive mode, matching Lock().
void Monitor::Wait() { SleepConditionVariableSRW(&state_->changed, &state_->lock, INFINITE, 0); }
void Monitor::NotifyAll() { WakeAllConditionVariable(&state_->changed); }

namespace {

// `worker` points at RunBeside's std::function, which stays alive because RunBeside joins every
// thread before returning.
DWORD WINAPI ThreadStart(void *worker) {
    (*static_cast<const std::function<void()> *>(worker))();
    return 0;
}

// The threads RunBeside starts.
class Started {
public:
    bool Start(const std::function<void()> &worker) {
        // CreateThread takes a non-const pointer; ThreadStart only calls through it.
        HANDLE h = CreateThread(nullptr, 0, ThreadStart, const_cast<std::function<void()> *>(&worker), 0, nullptr);
        // Only started threads are kept, so JoinAll never waits on a null handle.
        if (h) threads_.push_back(h);
        return h != nullptr;
    }
    bool Empty() const { return threads_.empty(); }
    void JoinAll() {
        for (HANDLE h : threads_) {
            WaitForSingleObject(h, INFINITE);
            CloseHandle(h);
        }
    }

private:
    std::vector<HANDLE> threads_;
};

}  // namespace

#else

unsigned ProcessorCount() {
    // The processors of this process's affinity (taskset, a container's cpuset).
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return unsigned(CPU_COUNT(&set));
    unsigned n = std::thread::hardware_concurrency();
    return n ? n : 1;
}

struct Monitor::State {
    std::mutex lock;
    // The _any form is needed because Wait hands over the bare std::mutex that Lock() holds, not a
    // unique_lock.
    std::condition_variable_any changed;
};

Monitor::Monitor() : state_(new State) {}
Monitor::~Monitor() = default;
void Monitor::Lock() { state_->lock.lock(); }
void Monitor::Unlock() { state_->lock.unlock(); }
void Monitor::Wait() { state_->changed.wait(state_->lock); }
void Monitor::NotifyAll() { state_->changed.notify_all(); }

namespace {

// The threads RunBeside starts.
class Started {
public:
    bool Start(const std::function<void()> &worker) {
        try {
            // std::thread reports a refused thread by throwing std::system_error, turned here into
            // false.
            threads_.emplace_back(worker);
        } catch (const std::system_error &) {
            return false;
        }
        return true;
    }
    bool Empty() const { return threads_.empty(); }
    void JoinAll() {
        for (std::thread &t : threads_) t.join();
    }

private:
    std::vector<std::thread> threads_;
};

}  // namespace

#endif

bool RunBeside(unsigned count, const std::function<void()> &worker, const std::function<void()> &main) {
    Started threads;
    // Stops at the first refusal; the threads started so far keep running and are joined below.
    for (unsigned i = 0; i < count; ++i)
        if (!threads.Start(worker)) break;
    if (threads.Empty()) return false;
    std::exception_ptr failure;
    // main's exception is held rather than left to unwind, because destroying a joinable
    // std::thread calls std::terminate; it is rethrown after JoinAll.
    try {
        main();
    } catch (...) {
        failure = std::current_exception();
    }
    threads.JoinAll();
    if (failure) std::rethrow_exception(failure);
    return true;
}

}  // namespace mksfx
