// mksfx threads: what the compressor needs of the system's threads, and no more.
// On Windows the Win32 calls (MinGW's win32 thread model leaves std::thread and
// std::mutex out of its C++ library); elsewhere the C++ library's. Used by
// compress.cpp only.
#pragma once
#include <functional>
#include <memory>

namespace mksfx {

// The processors this process may run on; at least 1.
unsigned ProcessorCount();

// A lock with one condition to wait for: enough for a queue of work whose
// results are taken in order.
class Monitor {
public:
    Monitor();
    ~Monitor();
    Monitor(const Monitor &) = delete;
    Monitor &operator=(const Monitor &) = delete;

    void Lock();
    void Unlock();
    // Gives the lock up while it waits for NotifyAll (or wakes up without it:
    // the caller checks its condition again); holds it again when it returns.
    void Wait();
    void NotifyAll();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The lock held for a scope.
class Locked {
public:
    explicit Locked(Monitor &m) : m_(m) { m_.Lock(); }
    ~Locked() { m_.Unlock(); }
    Locked(const Locked &) = delete;
    Locked &operator=(const Locked &) = delete;

private:
    Monitor &m_;
};

// Runs `worker` on `count` new threads while `main` runs on the calling thread,
// and returns when all of them have ended. `main` must see to it that the
// workers end, also when it throws: its exception is rethrown once they have.
// `worker` must not throw. Fewer threads run when the system refuses some;
// false, and nothing has run, when it refuses every one.
bool RunBeside(unsigned count, const std::function<void()> &worker, const std::function<void()> &main);

}  // namespace mksfx
