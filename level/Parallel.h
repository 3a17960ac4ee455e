#pragma once
// Work shared among threads. As many threads start as the system lets start, up to a
// number; the calling thread is always one of them, so a thread that can't start (a limit
// of processes or of address space) only leaves its share to those that run. Work that runs
// out of memory while other threads hold theirs is done again on the calling thread alone,
// once they have ended: what memory allows alone never fails for the threads.
#include <cstddef>
#include <exception>
#include <functional>
#include <vector>

namespace lithoscope {

// The threads RunParallel uses when asked for 0: the machine's, at most 8.
size_t DefaultThreadCount();

// One thread's share: a function of the item number, with whatever state the thread needs
// in its captures (it goes when the thread ends).
using ParallelWorker = std::function<void(size_t item)>;

// Runs every item k in [0, count) on at most `threads` threads (0: the default), the calling
// thread among them; each thread calls makeWorker once and takes items in order. An item
// may run again (after a memory failure, above) and must give the same result then. The
// first item that throws stops the items not yet taken; once every thread has ended its
// exception is thrown again (std::bad_alloc when an item ran out of memory alone).
void RunParallel(size_t count, size_t threads, const std::function<ParallelWorker()>& makeWorker);

// Runs each task, each on a thread of its own where one starts (else on the calling
// thread), and gives each task's exception, null for a task that ended well. A task may run
// again (after a memory failure, above) and must give the same result then.
std::vector<std::exception_ptr> RunTasks(const std::vector<std::function<void()>>& tasks);

// True when the exception is std::bad_alloc (memory the system would not give).
bool IsMemoryFailure(const std::exception_ptr& failure);

}  // namespace lithoscope
