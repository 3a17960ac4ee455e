#include "platform/Pictures.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/Files.h"
#include "platform/Messages.h"
#include "platform/PictureFormats.h"

// TGA and BMP through stb_image; its other formats are not taken (PNG and GIF are decoded
// in PicturePng.cpp and PictureGif.cpp; its JPEG reader writes past its tables on damaged
// files).
#define STBI_NO_STDIO
#define STBI_NO_JPEG
#define STBI_NO_PNG
#define STBI_NO_GIF
#define STBI_NO_PSD
#define STBI_NO_PIC
#define STBI_NO_HDR
#define STBI_NO_PNM
#define STBI_NO_LINEAR
// Pixels a short file lacks come out zero, not as whatever the memory held.
#define STBI_MALLOC(size) std::calloc(1, size)
#define STBI_REALLOC(p, size) std::realloc(p, size)
#define STBI_FREE(p) std::free(p)
#define STB_IMAGE_IMPLEMENTATION
#define STBI_FAILURE_USERMSG
#include <stb_image.h>

namespace lithoscope {

namespace {

// A picture's header comes first in every format the reader takes.
constexpr size_t kPictureHeadBytes = size_t(4) << 10;

constexpr const char* kFormatsRead = "TGA, BMP, PNG or GIF";

enum class Format { Png, Gif, Jpeg, Bmp, Tga };

// TGA has no mark of its own: what is nothing else is taken for one.
Format FormatOf(const uint8_t* d, size_t n) {
    if (pictures::IsPng(d, n)) return Format::Png;
    if (pictures::IsGif(d, n)) return Format::Gif;
    if (n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) return Format::Jpeg;
    if (n >= 2 && d[0] == 'B' && d[1] == 'M') return Format::Bmp;
    return Format::Tga;
}

std::string StbReason(Format format) {
    // stb says "unknown image type" for what is no TGA either.
    const char* reason = stbi_failure_reason();
    if (format == Format::Tga || !reason) return std::string("not a picture the program reads (") + kFormatsRead + ")";
    return reason;
}

// The size a picture's header declares; false (why set) when it can't be read.
bool DeclaredSize(const uint8_t* d, size_t n, int* w, int* h, std::string* why) {
    const Format format = FormatOf(d, n);
    if (format == Format::Png) return pictures::PngSize(d, n, w, h, why);
    if (format == Format::Gif) return pictures::GifSize(d, n, w, h, why);
    if (format == Format::Jpeg) {
        if (why) *why = std::string("a JPEG picture, which is not read: save it as ") + kFormatsRead;
        return false;
    }
    if (format == Format::Bmp && n >= 34 && (d[14] | d[15] << 8) >= 40) {
        // Run-length (1, 2) or JPEG and PNG (4, 5) pixels: stb takes none of them.
        const uint32_t compression = uint32_t(d[30] | d[31] << 8 | d[32] << 16) | uint32_t(d[33]) << 24;
        if (compression == 1 || compression == 2 || compression == 4 || compression == 5) {
            if (why) *why = "a compressed BMP picture, which is not read: save it uncompressed";
            return false;
        }
    }
    int channels = 0;
    if (n <= size_t(INT_MAX) && stbi_info_from_memory(d, int(n), w, h, &channels)) {
        // A BMP of rows top first says so by a negative height.
        if (format == Format::Bmp && *h < 0 && *h != INT_MIN) *h = -*h;
        return true;
    }
    if (why) *why = StbReason(format);
    return false;
}

std::string PixelsText(int w, int h, uint64_t maxPixels) {
    return StrFormat("%d x %d pixels, more than can be used (at most %llu pixels)", w, h,
                     static_cast<unsigned long long>(maxPixels));
}

std::string DecodeWithStb(const uint8_t* d, size_t n, Format format, int w, int h, std::vector<uint8_t>& out) {
    int sw = 0, sh = 0, channels = 0;
    stbi_uc* px = stbi_load_from_memory(d, int(n), &sw, &sh, &channels, 4);
    if (!px) return StbReason(format);
    if (sw != w || sh != h) {
        stbi_image_free(px);
        return "the picture is not of the size its header declares";
    }
    try {
        out.assign(px, px + size_t(w) * size_t(h) * 4);
    } catch (...) {
        stbi_image_free(px);
        throw;
    }
    stbi_image_free(px);
    // A TGA whose pixels run from right to left (bit 4 of its descriptor).
    if (format == Format::Tga && n > 17 && (d[17] & 0x10)) {
        for (int y = 0; y < h; ++y) {
            uint8_t* row = out.data() + size_t(y) * size_t(w) * 4;
            for (size_t a = 0, b = size_t(w) - 1; a < b; ++a, --b) std::swap_ranges(row + 4 * a, row + 4 * a + 4, row + 4 * b);
        }
    }
    return "";
}

int Refuse(int code, std::string* error, const std::string& text) {
    if (error) *error = text;
    return code;
}

}  // namespace

int DecodePictureRGBA(const uint8_t* data, size_t size, int* widthOut, int* heightOut,
                      std::vector<uint8_t>* pixelsOut, uint64_t maxPixels, std::string* why) {
    pixelsOut->clear();
    *widthOut = *heightOut = 0;
    if (why) why->clear();
    int w = 0, h = 0;
    std::string problem;
    if (!data || !DeclaredSize(data, size, &w, &h, &problem)) return Refuse(3, why, problem);
    if (w <= 0 || h <= 0) return Refuse(3, why, "the picture declares no pixels");
    if (uint64_t(w) * uint64_t(h) > maxPixels) {
        *widthOut = w;
        *heightOut = h;
        return Refuse(4, why, PixelsText(w, h, maxPixels));
    }
    try {
        const Format format = FormatOf(data, size);
        int dw = w, dh = h;
        if (format == Format::Png) problem = pictures::DecodePng(data, size, maxPixels, &dw, &dh, *pixelsOut);
        else if (format == Format::Gif) problem = pictures::DecodeGif(data, size, maxPixels, &dw, &dh, *pixelsOut);
        else if (size > size_t(INT_MAX)) problem = "too large";
        else problem = DecodeWithStb(data, size, format, w, h, *pixelsOut);
        if (problem.empty() && (dw != w || dh != h || pixelsOut->size() != size_t(w) * size_t(h) * 4))
            problem = "the picture is not of the size its header declares";
    } catch (const std::bad_alloc&) {
        problem = "not enough memory for it";
    }
    if (!problem.empty()) {
        std::vector<uint8_t>().swap(*pixelsOut);
        return Refuse(3, why, problem);
    }
    *widthOut = w;
    *heightOut = h;
    return 0;
}

int LoadPictureRGBA(const std::string& path, int* widthOut, int* heightOut, std::vector<uint8_t>* pixelsOut,
                    uint64_t maxFileBytes, uint64_t maxPixels, std::string* error) {
    pixelsOut->clear();
    *widthOut = *heightOut = 0;
    if (error) error->clear();
    try {
        // The size of the file and of the picture its header declares, before it is read whole.
        std::string notRegular;
        const int fd = OpenRegularFileForReading(path, &notRegular);
        if (fd < 0) {
            const int err = errno;
            return Refuse(2, error,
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
            Refuse(2, error, StrFormat("the picture %s is %llu bytes, more than can be used (at most %llu bytes)",
                                       path.c_str(), static_cast<unsigned long long>(st.st_size),
                                       static_cast<unsigned long long>(maxFileBytes)));
            errno = EFBIG;
            return 2;
        }
        int w = 0, h = 0;
        if (!head.empty() && DeclaredSize(head.data(), head.size(), &w, &h, nullptr) && w > 0 && h > 0 &&
            uint64_t(w) * uint64_t(h) > maxPixels) {
            *widthOut = w;
            *heightOut = h;
            return Refuse(4, error, "the picture " + path + " is " + PixelsText(w, h, maxPixels));
        }
        std::vector<uint8_t>().swap(head);

        // The whole file decides: it may have changed since its header was read.
        std::vector<uint8_t> file;
        std::string readError;
        if (!ReadWholeFile(path, file, &readError, maxFileBytes)) return Refuse(2, error, readError);
        std::string why;
        const int r = DecodePictureRGBA(file.data(), file.size(), widthOut, heightOut, pixelsOut, maxPixels, &why);
        if (r == 4) return Refuse(4, error, "the picture " + path + " is " + why);
        if (r != 0) return Refuse(r, error, "can't read the picture " + path + ": " + why);
    } catch (const std::bad_alloc&) {
        std::vector<uint8_t>().swap(*pixelsOut);
        *widthOut = *heightOut = 0;
        return Refuse(3, error, "not enough memory to read the picture " + path);
    }
    return 0;
}

}  // namespace lithoscope
