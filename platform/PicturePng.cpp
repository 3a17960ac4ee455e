// PNG pictures: the image data is inflated a row at a time, straight into the pixels the
// header declares; a stream that holds more than them is refused before it is inflated.
#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "platform/PictureFormats.h"

namespace lithoscope::pictures {

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

constexpr uint32_t ChunkType(const char (&name)[5]) {
    return uint32_t(uint8_t(name[0])) << 24 | uint32_t(uint8_t(name[1])) << 16 | uint32_t(uint8_t(name[2])) << 8 |
           uint8_t(name[3]);
}

struct Chunk {
    uint32_t type = 0;
    uint32_t length = 0;
    const uint8_t* data = nullptr;
};

// The chunk that starts at `at`; false when it does not fit in the file.
bool ChunkAt(const uint8_t* d, size_t n, size_t at, Chunk& c) {
    if (at > n || n - at < 12) return false;
    c.length = Be32(d + at);
    c.type = Be32(d + at + 4);
    if (c.length > 0x7FFFFFFFu || c.length > n - at - 12) return false;
    c.data = d + at + 8;
    return true;
}

struct Header {
    int width = 0, height = 0;
    int depth = 0;    // bits per sample
    int colour = 0;   // 0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGBA
    int channels = 0; // samples per pixel
    bool interlaced = false;
};

std::string ReadHeader(const uint8_t* d, size_t n, Header& h) {
    if (!IsPng(d, n)) return "not a PNG picture";
    Chunk c;
    if (!ChunkAt(d, n, 8, c) || c.type != ChunkType("IHDR") || c.length != 13)
        return "damaged PNG picture: it does not start with its header";
    const uint32_t w = Be32(c.data), ht = Be32(c.data + 4);
    h.depth = c.data[8];
    h.colour = c.data[9];
    if (w == 0 || ht == 0 || w > 0x7FFFFFFFu || ht > 0x7FFFFFFFu) return "damaged PNG picture: it declares no pixels";
    h.width = int(w);
    h.height = int(ht);
    bool valid = false;
    switch (h.colour) {
    case 0: h.channels = 1; valid = h.depth == 1 || h.depth == 2 || h.depth == 4 || h.depth == 8 || h.depth == 16; break;
    case 3: h.channels = 1; valid = h.depth == 1 || h.depth == 2 || h.depth == 4 || h.depth == 8; break;
    case 2: h.channels = 3; valid = h.depth == 8 || h.depth == 16; break;
    case 4: h.channels = 2; valid = h.depth == 8 || h.depth == 16; break;
    case 6: h.channels = 4; valid = h.depth == 8 || h.depth == 16; break;
    default: break;
    }
    if (!valid) return "PNG picture of an unknown kind of pixels";
    if (c.data[10] != 0 || c.data[11] != 0 || c.data[12] > 1)
        return "PNG picture of an unknown compression, filter or interlace method";
    h.interlaced = c.data[12] == 1;
    return "";
}

// The image data: the IDAT chunks one after the other, inflated on demand.
class ImageData {
public:
    ImageData(const uint8_t* d, size_t n, size_t firstChunk) : d_(d), n_(n), next_(firstChunk) {}
    ~ImageData() {
        if (ready_) inflateEnd(&z_);
    }
    ImageData(const ImageData&) = delete;
    ImageData& operator=(const ImageData&) = delete;

    bool Start() { return ready_ = inflateInit(&z_) == Z_OK; }

    // The next size bytes; false when the data ends first or is damaged.
    bool Read(uint8_t* out, size_t size, std::string& why) {
        z_.next_out = out;
        z_.avail_out = uInt(size);
        while (z_.avail_out > 0) {
            if (ended_ || (z_.avail_in == 0 && !Feed())) {
                why = "damaged PNG picture: its image data ends before its last row";
                return false;
            }
            const int r = inflate(&z_, Z_NO_FLUSH);
            if (r == Z_STREAM_END) {
                ended_ = true;
            } else if (r != Z_OK && !(r == Z_BUF_ERROR && z_.avail_in == 0)) {
                why = "damaged PNG picture: its image data can't be inflated";
                return false;
            }
        }
        return true;
    }

    // True when the data goes on past what was read (one byte more is inflated to know).
    bool HasMore() {
        uint8_t probe = 0;
        while (!ended_) {
            z_.next_out = &probe;
            z_.avail_out = 1;
            if (z_.avail_in == 0 && !Feed()) return false;
            const int r = inflate(&z_, Z_NO_FLUSH);
            if (z_.avail_out == 0) return true;
            if (r == Z_STREAM_END) ended_ = true;
            else if (r != Z_OK && r != Z_BUF_ERROR) return false;  // damaged past the image: not used
        }
        return false;
    }

private:
    // The next IDAT chunk's bytes as input; false once a chunk of another type comes.
    bool Feed() {
        Chunk c;
        while (!over_ && ChunkAt(d_, n_, next_, c) && c.type == ChunkType("IDAT")) {
            next_ += size_t(c.length) + 12;
            if (c.length == 0) continue;
            z_.next_in = const_cast<Bytef*>(c.data);
            z_.avail_in = uInt(c.length);
            return true;
        }
        over_ = true;
        return false;
    }

    const uint8_t* d_;
    size_t n_;
    size_t next_;
    z_stream z_{};
    bool ready_ = false;
    bool ended_ = false;  // the zlib stream is complete
    bool over_ = false;   // no IDAT chunk is left
};

uint8_t Paeth(int a, int b, int c) {
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return uint8_t(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// Undoes a row's filter; row and prev hold `bytes` bytes, step is the bytes of a pixel.
bool Unfilter(int filter, uint8_t* row, const uint8_t* prev, size_t bytes, size_t step) {
    switch (filter) {
    case 0: return true;
    case 1:
        for (size_t i = step; i < bytes; ++i) row[i] = uint8_t(row[i] + row[i - step]);
        return true;
    case 2:
        for (size_t i = 0; i < bytes; ++i) row[i] = uint8_t(row[i] + prev[i]);
        return true;
    case 3:
        for (size_t i = 0; i < bytes; ++i)
            row[i] = uint8_t(row[i] + ((i >= step ? row[i - step] : 0) + prev[i]) / 2);
        return true;
    case 4:
        for (size_t i = 0; i < bytes; ++i)
            row[i] = uint8_t(row[i] + Paeth(i >= step ? row[i - step] : 0, prev[i], i >= step ? prev[i - step] : 0));
        return true;
    default: return false;
    }
}

// What turns a row's samples into R, G, B, A.
struct Palette {
    uint8_t rgba[256][4];
    int size = 0;
    bool keyed = false;  // grey or RGB pixels equal to key are transparent
    uint16_t key[3] = {0, 0, 0};
};

// Sample k of a row of samples of `depth` bits.
inline uint32_t Sample(const uint8_t* row, size_t k, int depth) {
    switch (depth) {
    case 8: return row[k];
    case 16: return uint32_t(row[2 * k]) << 8 | row[2 * k + 1];
    default: {
        const size_t bit = k * size_t(depth);
        return (row[bit / 8] >> (8 - depth - int(bit % 8))) & ((1u << depth) - 1);
    }
    }
}

// One decoded row of count pixels into the picture at (x0, y), every dx pixels.
void EmitRow(const Header& h, const Palette& pal, const uint8_t* row, size_t count, int x0, int dx, int y,
             uint8_t* rgba) {
    // Samples to 8 bits: the high byte of 16, scaled up from fewer.
    const int d = h.depth;
    const uint32_t scale = d == 1 ? 255 : d == 2 ? 85 : d == 4 ? 17 : 1;
    auto to8 = [&](uint32_t v) { return uint8_t(d == 16 ? v >> 8 : v * scale); };
    uint8_t* o = rgba + (size_t(y) * size_t(h.width) + size_t(x0)) * 4;
    const size_t stride = size_t(dx) * 4;
    const size_t c = size_t(h.channels);
    for (size_t i = 0; i < count; ++i, o += stride) {
        switch (h.colour) {
        case 0: {
            const uint32_t v = Sample(row, i, d);
            o[0] = o[1] = o[2] = to8(v);
            o[3] = pal.keyed && v == pal.key[0] ? 0 : 255;
            break;
        }
        case 2: {
            const uint32_t r = Sample(row, 3 * i, d), g = Sample(row, 3 * i + 1, d), b = Sample(row, 3 * i + 2, d);
            o[0] = to8(r);
            o[1] = to8(g);
            o[2] = to8(b);
            o[3] = pal.keyed && r == pal.key[0] && g == pal.key[1] && b == pal.key[2] ? 0 : 255;
            break;
        }
        case 3: std::memcpy(o, pal.rgba[Sample(row, i, d)], 4); break;
        default:  // grey or RGB, with alpha
            for (size_t k = 0; k < c; ++k) o[k == c - 1 ? 3 : k] = to8(Sample(row, c * i + k, d));
            if (c == 2) o[1] = o[2] = o[0];
            break;
        }
    }
}

}  // namespace

bool IsPng(const uint8_t* data, size_t size) {
    return size >= sizeof kSignature && std::memcmp(data, kSignature, sizeof kSignature) == 0;
}

bool PngSize(const uint8_t* data, size_t size, int* width, int* height, std::string* why) {
    Header h;
    const std::string problem = ReadHeader(data, size, h);
    if (!problem.empty()) {
        if (why) *why = problem;
        return false;
    }
    *width = h.width;
    *height = h.height;
    return true;
}

std::string DecodePng(const uint8_t* data, size_t size, uint64_t maxPixels, int* width, int* height,
                      std::vector<uint8_t>& rgba) {
    rgba.clear();
    Header h;
    std::string why = ReadHeader(data, size, h);
    if (!why.empty()) return why;
    if (uint64_t(h.width) * uint64_t(h.height) > maxPixels) return "PNG picture of more pixels than can be used";

    // The chunks before the image data: the palette and the transparency.
    Palette pal;
    for (auto& entry : pal.rgba) entry[0] = entry[1] = entry[2] = 0, entry[3] = 255;
    size_t at = 8 + 25;
    Chunk c;
    for (;; at += size_t(c.length) + 12) {
        if (!ChunkAt(data, size, at, c)) return "damaged PNG picture: a chunk runs past the end of the file";
        if (c.type == ChunkType("IDAT")) break;
        if (c.type == ChunkType("IEND")) return "damaged PNG picture: it holds no image data";
        if (c.type == ChunkType("PLTE")) {
            if (c.length % 3 != 0 || c.length > 768) return "damaged PNG picture: its palette";
            pal.size = int(c.length / 3);
            for (int i = 0; i < pal.size; ++i) std::memcpy(pal.rgba[i], c.data + 3 * i, 3);
        } else if (c.type == ChunkType("tRNS")) {
            if (h.colour == 3) {
                if (c.length > uint32_t(pal.size)) return "damaged PNG picture: more transparent entries than colours";
                for (uint32_t i = 0; i < c.length; ++i) pal.rgba[i][3] = c.data[i];
            } else if (h.colour == 0 || h.colour == 2) {
                if (c.length != uint32_t(h.channels) * 2) return "damaged PNG picture: its transparent colour";
                pal.keyed = true;
                for (int k = 0; k < h.channels; ++k) pal.key[k] = uint16_t(c.data[2 * k] << 8 | c.data[2 * k + 1]);
            }
        } else if (!(c.type & 0x20000000u)) {
            // A chunk the picture can't be read without, of a kind we don't know.
            const char name[5] = {char(c.type >> 24), char(c.type >> 16), char(c.type >> 8), char(c.type), 0};
            return std::string("PNG picture with a chunk of an unknown kind (") + name + ")";
        }
    }
    if (h.colour == 3 && pal.size == 0) return "damaged PNG picture: it has no palette";

    ImageData stream(data, size, at);
    if (!stream.Start()) return "not enough memory to read the picture";
    rgba.assign(size_t(h.width) * size_t(h.height) * 4, 0);
    const int bits = h.depth * h.channels;
    const size_t step = size_t(std::max(1, bits / 8));
    // The seven interlaced passes, or one pass of the whole picture: first x, first y, dx, dy.
    static const int kPasses[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                      {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    static const int kWhole[1][4] = {{0, 0, 1, 1}};
    const int (*passes)[4] = h.interlaced ? kPasses : kWhole;
    const int passCount = h.interlaced ? 7 : 1;
    std::vector<uint8_t> row, prev;
    for (int p = 0; p < passCount; ++p) {
        const int x0 = passes[p][0], y0 = passes[p][1], dx = passes[p][2], dy = passes[p][3];
        if (h.width <= x0 || h.height <= y0) continue;
        const size_t count = size_t(h.width - x0 + dx - 1) / size_t(dx);
        const size_t bytes = (count * size_t(bits) + 7) / 8;
        row.assign(bytes + 1, 0);
        prev.assign(bytes + 1, 0);
        for (int y = y0; y < h.height; y += dy) {
            if (!stream.Read(row.data(), row.size(), why)) {
                rgba.clear();
                return why;
            }
            if (!Unfilter(row[0], row.data() + 1, prev.data() + 1, bytes, step)) {
                rgba.clear();
                return "damaged PNG picture: a row of an unknown filter";
            }
            EmitRow(h, pal, row.data() + 1, count, x0, dx, y, rgba.data());
            row.swap(prev);
        }
    }
    if (stream.HasMore()) {
        rgba.clear();
        return "its image data holds more than its " + std::to_string(h.width) + " x " + std::to_string(h.height) +
               " pixels";
    }
    *width = h.width;
    *height = h.height;
    return "";
}

}  // namespace lithoscope::pictures
