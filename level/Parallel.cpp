#include "level/Parallel.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include <limits.h>
#include <pthread.h>

namespace lithoscope {

namespace {

constexpr size_t kMaxThreads = 8;

// A worker's stack: zlib and the pixel loops need a few kilobytes. The system's default
// (8 MB each, kept for reuse after the thread ends) would take the address space that a
// limit leaves for the work itself.
constexpr size_t kStackBytes = size_t(512) << 10;

void* RunBody(void* body) {
    try {
        (*static_cast<std::function<void()>*>(body))();
    } catch (...) {
        // The bodies keep their failures; nothing may leave a thread.
    }
    return nullptr;
}

// Threads started for one run, all joined when it ends however it ends.
class ThreadGroup {
public:
    ~ThreadGroup() { JoinAll(); }
    ThreadGroup() = default;
    ThreadGroup(const ThreadGroup&) = delete;
    ThreadGroup& operator=(const ThreadGroup&) = delete;

    // Starts body on a thread of its own; false when none starts (nothing is thrown).
    template <class F>
    bool Start(const F& body) {
        if (count_ >= kMaxThreads) return false;
        try {
            bodies_[count_] = body;
        } catch (...) {
            return false;
        }
        pthread_attr_t attr;
        if (pthread_attr_init(&attr) != 0) return false;
        size_t stack = kStackBytes;
        if (stack < size_t(PTHREAD_STACK_MIN)) stack = size_t(PTHREAD_STACK_MIN);
        const bool started = pthread_attr_setstacksize(&attr, stack) == 0 &&
                             pthread_create(&ids_[count_], &attr, RunBody, &bodies_[count_]) == 0;
        pthread_attr_destroy(&attr);
        if (!started) {
            bodies_[count_] = nullptr;
            return false;
        }
        ++count_;
        return true;
    }
    size_t started() const { return count_; }
    void JoinAll() {
        for (; joined_ < count_; ++joined_) pthread_join(ids_[joined_], nullptr);
    }

private:
    std::function<void()> bodies_[kMaxThreads];
    pthread_t ids_[kMaxThreads] = {};
    size_t count_ = 0;
    size_t joined_ = 0;
};

}  // namespace

bool IsMemoryFailure(const std::exception_ptr& failure) {
    if (!failure) return false;
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
        return true;
    } catch (...) {
        return false;
    }
}

size_t DefaultThreadCount() {
    return std::max<size_t>(1, std::min<size_t>(kMaxThreads, std::thread::hardware_concurrency()));
}

void RunParallel(size_t count, size_t threads, const std::function<ParallelWorker()>& makeWorker) {
    if (count == 0) return;
    if (threads == 0) threads = DefaultThreadCount();
    std::vector<char> done(count, 0);  // each entry written by the one thread of its item
    std::atomic<size_t> next{0};
    std::atomic<bool> stop{false};
    std::mutex failureLock;
    std::exception_ptr failure;
    bool outOfMemory = false;
    auto work = [&](auto take) {
        try {
            const ParallelWorker worker = makeWorker();
            for (size_t k; !stop && take(&k);) {
                worker(k);
                done[k] = 1;
            }
        } catch (...) {
            // Nothing more is taken; the items running end first.
            stop = true;
            std::lock_guard<std::mutex> hold(failureLock);
            if (!failure) failure = std::current_exception();
            if (IsMemoryFailure(std::current_exception())) outOfMemory = true;
        }
    };
    const auto takeNext = [&](size_t* k) { return (*k = next++) < count; };
    const auto body = [&] { work(takeNext); };
    size_t ran = 1;
    {
        ThreadGroup group;
        // The first failure to start ends the starting: the next would fail alike.
        for (size_t t = 1; t < std::min(threads, count) && group.Start(body); ++t) {
        }
        ran += group.started();
        work(takeNext);
    }
    if (outOfMemory && ran > 1) {
        // Alone now: what is not done yet is done again here, with the others' memory free.
        failure = nullptr;
        outOfMemory = false;
        stop = false;
        size_t from = 0;
        work([&](size_t* k) {
            while (from < count && done[from]) ++from;
            *k = from;
            return from < count;
        });
    }
    if (outOfMemory) throw std::bad_alloc();
    if (failure) std::rethrow_exception(failure);
}

std::vector<std::exception_ptr> RunTasks(const std::vector<std::function<void()>>& tasks) {
    std::vector<std::exception_ptr> failures(tasks.size());
    std::vector<char> started(tasks.size(), 0);
    auto run = [&](size_t k) {
        try {
            tasks[k]();
        } catch (...) {
            failures[k] = std::current_exception();
        }
    };
    size_t threads = 0;
    {
        ThreadGroup group;
        // Every task but the last is offered a thread; those that get none, and the last,
        // run here while the others run.
        for (size_t k = 0; k + 1 < tasks.size(); ++k) {
            if (!group.Start([&run, k] { run(k); })) break;
            started[k] = 1;
        }
        threads = group.started();
        for (size_t k = 0; k < tasks.size(); ++k)
            if (!started[k]) run(k);
    }
    // Alone now: a task that ran out of memory beside others runs again.
    if (threads > 0)
        for (size_t k = 0; k < tasks.size(); ++k)
            if (IsMemoryFailure(failures[k])) {
                failures[k] = nullptr;
                run(k);
            }
    return failures;
}

}  // namespace lithoscope
