#include "platform/System.h"

#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace lithoscope {

double SecondsNow() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

uint32_t TickCountMs() {
    using namespace std::chrono;
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void PrepareHeapForBatchRun() {
#if defined(M_ARENA_MAX) && defined(MADV_HUGEPAGE) && !defined(__SANITIZE_ADDRESS__)
    constexpr uintptr_t kHugePage = uintptr_t(2) << 20;
    constexpr int kReserve = 256 << 20;  // address space only until it is touched
    mallopt(M_ARENA_MAX, 1);
    // Under a limit of address space the reserve would count against it.
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) return;
    mallopt(M_MMAP_THRESHOLD, 32 << 20);  // the largest glibc takes
    mallopt(M_TRIM_THRESHOLD, kReserve * 2);
    mallopt(M_TOP_PAD, kReserve);
    // An allocation larger than what the heap holds free makes it grow by the reserve;
    // the advice then covers it.
    const uintptr_t from = (uintptr_t(::sbrk(0)) + kHugePage - 1) & ~(kHugePage - 1);
    void* volatile probe = std::malloc(1 << 20);
    std::free(probe);
    const uintptr_t to = uintptr_t(::sbrk(0)) & ~(kHugePage - 1);
    if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#endif
}

uint64_t AvailableMemoryBytes() {
    FILE* f = std::fopen("/proc/meminfo", "r");
    if (!f) return 0;
    char line[256];
    uint64_t kb = 0;
    while (std::fgets(line, sizeof line, f)) {
        unsigned long long v;
        if (std::sscanf(line, "MemAvailable: %llu kB", &v) == 1) {
            kb = v;
            break;
        }
    }
    std::fclose(f);
    return kb * 1024;
}

}  // namespace lithoscope
