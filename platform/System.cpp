#include "platform/System.h"

#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "platform/Files.h"
#include "platform/Messages.h"

#define STBI_NO_STDIO
#define STB_IMAGE_IMPLEMENTATION
#define STBI_FAILURE_USERMSG
#include <stb_image.h>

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

namespace {

// A picture's header comes first in every format the reader takes; a JPEG's size may follow
// segments of up to 64 KB.
constexpr size_t kPictureHeadBytes = size_t(96) << 10;

int RefusePicture(int code, std::string* error, const std::string& text) {
    if (error) *error = text;
    return code;
}

std::string PixelsText(int w, int h, uint64_t maxPixels) {
    return StrFormat("%d x %d pixels, more than can be used (at most %llu pixels)", w, h,
                     static_cast<unsigned long long>(maxPixels));
}

}  // namespace

int LoadPictureRGBA(const std::string& path, int* widthOut, int* heightOut,
                    std::vector<uint8_t>* pixelsOut, uint64_t maxFileBytes, uint64_t maxPixels,
                    std::string* error) {
    pixelsOut->clear();
    *widthOut = *heightOut = 0;
    if (error) error->clear();
    int w = 0, h = 0, channels = 0;
    try {
        // The size of the file and of the picture its header declares, before it is read whole.
        std::string notRegular;
        const int fd = OpenRegularFileForReading(path, &notRegular);
        if (fd < 0) {
            const int err = errno;
            return RefusePicture(2, error,
                                 notRegular.empty() ? "can't open " + path + ": " + std::strerror(err)
                                                    : NotRegularFileText(path, notRegular));
        }
        struct stat st {};
        std::vector<uint8_t> head;
        if (::fstat(fd, &st) == 0 && uint64_t(st.st_size) <= maxFileBytes) {
            head.resize(size_t(std::min<uint64_t>(uint64_t(st.st_size), kPictureHeadBytes)));
            const ssize_t got = ::pread(fd, head.data(), head.size(), 0);
            head.resize(got > 0 ? size_t(got) : 0);
        }
        ::close(fd);
        if (uint64_t(st.st_size) > maxFileBytes) {
            RefusePicture(2, error, StrFormat("the picture %s is %llu bytes, more than can be used (at "
                                              "most %llu bytes)",
                                              path.c_str(), static_cast<unsigned long long>(st.st_size),
                                              static_cast<unsigned long long>(maxFileBytes)));
            errno = EFBIG;
            return 2;
        }
        auto tooLarge = [&] {
            *widthOut = w;
            *heightOut = h;
            return RefusePicture(4, error, "the picture " + path + " is " + PixelsText(w, h, maxPixels));
        };
        if (!head.empty() && stbi_info_from_memory(head.data(), int(head.size()), &w, &h, &channels) &&
            (w <= 0 || h <= 0 || uint64_t(w) * uint64_t(h) > maxPixels))
            return tooLarge();

        std::vector<uint8_t> file;
        std::string readError;
        if (!ReadWholeFile(path, file, &readError, maxFileBytes)) return RefusePicture(2, error, readError);
        auto undecodable = [&](const char* why) {
            return RefusePicture(3, error, "can't read the picture " + path + ": " + why);
        };
        if (file.size() > 0x7FFFFFFF) return undecodable("too large");
        // The whole file decides: it may have changed since its header was read.
        if (!stbi_info_from_memory(file.data(), int(file.size()), &w, &h, &channels))
            return undecodable(stbi_failure_reason() ? stbi_failure_reason() : "unknown format");
        if (w <= 0 || h <= 0 || uint64_t(w) * uint64_t(h) > maxPixels) return tooLarge();
        stbi_uc* px = stbi_load_from_memory(file.data(), int(file.size()), &w, &h, &channels, 4);
        if (!px) return undecodable(stbi_failure_reason() ? stbi_failure_reason() : "unknown format");
        std::vector<uint8_t>().swap(file);  // not held with both copies of the pixels
        try {
            pixelsOut->assign(px, px + size_t(w) * size_t(h) * 4);
        } catch (...) {
            stbi_image_free(px);
            throw;
        }
        stbi_image_free(px);
    } catch (const std::bad_alloc&) {
        pixelsOut->clear();
        *widthOut = *heightOut = 0;
        return RefusePicture(3, error, "not enough memory to read the picture " + path);
    }
    *widthOut = w;
    *heightOut = h;
    return 0;
}

}  // namespace lithoscope
