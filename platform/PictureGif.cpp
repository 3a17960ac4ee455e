// GIF pictures: the first image, its LZW codes decoded until its pixels are full; the codes
// after them, and the images after it, are not read.
#include <cstring>

#include "platform/PictureFormats.h"

namespace lithoscope::pictures {

namespace {

inline int Le16(const uint8_t* p) { return p[0] | p[1] << 8; }

// The bytes of a run of sub-blocks, one after the other; -1 at their end or the file's.
class SubBlocks {
public:
    SubBlocks(const uint8_t* d, size_t n, size_t at) : d_(d), n_(n), at_(at) {}
    int Next() {
        while (left_ == 0) {
            if (ended_ || at_ >= n_) return ended_ = true, -1;
            left_ = d_[at_++];
            if (left_ == 0) return ended_ = true, -1;
        }
        if (at_ >= n_) return ended_ = true, -1;
        --left_;
        return d_[at_++];
    }
    // Past the rest of the run; where the next block starts.
    size_t Skip() {
        at_ += left_;
        left_ = 0;
        while (!ended_ && at_ < n_) {
            const size_t len = d_[at_++];
            if (len == 0) break;
            at_ += len;
        }
        return at_;
    }

private:
    const uint8_t* d_;
    size_t n_;
    size_t at_;
    size_t left_ = 0;
    bool ended_ = false;
};

// Where the pixels of a frame go, row after row (interlaced: rows 0, 8, ...; 4, 12, ...;
// 2, 6, ...; 1, 3, ...), each pixel of the table's colour, or left alone when transparent.
class FrameWriter {
public:
    FrameWriter(uint8_t* canvas, int canvasWidth, int canvasHeight, int x, int y, int w, int h, bool interlaced,
                const uint8_t (*colours)[4])
        : canvas_(canvas), cw_(canvasWidth), ch_(canvasHeight), fx_(x), fy_(y), fw_(w), fh_(h),
          interlaced_(interlaced), colours_(colours) {
        full_ = w <= 0 || h <= 0;
    }
    bool Full() const { return full_; }
    void Put(uint8_t index) {
        if (full_) return;
        const int cx = fx_ + x_, cy = fy_ + row_;
        if (cx < cw_ && cy < ch_ && colours_[index][3] != 0)
            std::memcpy(canvas_ + (size_t(cy) * size_t(cw_) + size_t(cx)) * 4, colours_[index], 4);
        if (++x_ < fw_) return;
        x_ = 0;
        static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
        row_ += interlaced_ ? kStep[pass_] : 1;
        while (interlaced_ && row_ >= fh_ && pass_ < 3) row_ = kStart[++pass_];
        full_ = row_ >= fh_;
    }

private:
    uint8_t* canvas_;
    int cw_, ch_, fx_, fy_, fw_, fh_;
    bool interlaced_;
    const uint8_t (*colours_)[4];
    int x_ = 0, row_ = 0, pass_ = 0;
    bool full_ = false;
};

// The LZW codes of a frame; "" when they end well (or the frame is full first).
std::string DecodeCodes(SubBlocks& in, int minSize, FrameWriter& out) {
    if (minSize < 1 || minSize > 11) return "damaged GIF picture: a code size of " + std::to_string(minSize) + " bits";
    constexpr int kMaxCodes = 4096;
    int16_t prefix[kMaxCodes];
    uint8_t suffix[kMaxCodes], first[kMaxCodes];
    uint16_t length[kMaxCodes];
    uint8_t string[kMaxCodes];
    const int clear = 1 << minSize, end = clear + 1;
    for (int i = 0; i < clear; ++i) {
        prefix[i] = -1;
        suffix[i] = first[i] = uint8_t(i);
        length[i] = 1;
    }
    int size = minSize + 1, next = clear + 2, previous = -1;
    uint32_t bits = 0;
    int count = 0;  // bits held
    while (!out.Full()) {
        while (count < size) {
            const int b = in.Next();
            if (b < 0) return "";  // the data ends early: the rest stays transparent
            bits |= uint32_t(b) << count;
            count += 8;
        }
        const int code = int(bits & ((1u << size) - 1));
        bits >>= size;
        count -= size;
        if (code == clear) {
            size = minSize + 1;
            next = clear + 2;
            previous = -1;
            continue;
        }
        if (code == end) return "";
        if (previous < 0) {
            if (code > clear) return "damaged GIF picture: a code out of its table";
        } else {
            if (code > next || (code == next && next >= kMaxCodes))
                return "damaged GIF picture: a code out of its table";
            if (next < kMaxCodes) {
                prefix[next] = int16_t(previous);
                first[next] = first[previous];
                suffix[next] = code == next ? first[previous] : first[code];
                length[next] = uint16_t(length[previous] + 1);
                if (++next == 1 << size && size < 12) ++size;
            }
        }
        // The code's string, from its last byte back.
        const int n = length[code];
        for (int c = code, i = n; i-- > 0; c = prefix[c]) string[i] = suffix[c];
        for (int i = 0; i < n; ++i) out.Put(string[i]);
        previous = code;
    }
    return "";
}

}  // namespace

bool IsGif(const uint8_t* data, size_t size) {
    return size >= 6 && (std::memcmp(data, "GIF87a", 6) == 0 || std::memcmp(data, "GIF89a", 6) == 0);
}

bool GifSize(const uint8_t* data, size_t size, int* width, int* height, std::string* why) {
    if (!IsGif(data, size) || size < 13) {
        if (why) *why = "damaged GIF picture: its header is cut short";
        return false;
    }
    *width = Le16(data + 6);
    *height = Le16(data + 8);
    return true;
}

std::string DecodeGif(const uint8_t* data, size_t size, uint64_t maxPixels, int* width, int* height,
                      std::vector<uint8_t>& rgba) {
    rgba.clear();
    int w = 0, h = 0;
    std::string why;
    if (!GifSize(data, size, &w, &h, &why)) return why;
    if (w == 0 || h == 0) return "damaged GIF picture: it declares no pixels";
    if (uint64_t(w) * uint64_t(h) > maxPixels) return "GIF picture of more pixels than can be used";
    const int flags = data[10];
    size_t at = 13;
    // Colour tables: R, G, B and alpha 255; the transparent index, when one is set, alpha 0.
    uint8_t global[256][4] = {}, local[256][4] = {};
    auto readTable = [&](uint8_t (*table)[4], int tableFlags) {
        const int n = 2 << (tableFlags & 7);
        if (size - at < size_t(n) * 3) return false;
        for (int i = 0; i < n; ++i, at += 3) {
            std::memcpy(table[i], data + at, 3);
            table[i][3] = 255;
        }
        return true;
    };
    if ((flags & 0x80) && !readTable(global, flags)) return "damaged GIF picture: its colour table is cut short";
    int transparent = -1;
    while (at < size) {
        const int block = data[at++];
        if (block == 0x21) {  // an extension: only the graphic control's transparent index is used
            if (at >= size) break;
            const int label = data[at++];
            if (label == 0xF9 && at + 5 <= size && data[at] == 4) transparent = (data[at + 1] & 1) ? data[at + 4] : -1;
            at = SubBlocks(data, size, at).Skip();
            continue;
        }
        if (block == 0x3B) break;
        if (block != 0x2C) return "damaged GIF picture: a block of an unknown kind";
        if (size - at < 10) break;
        const int x = Le16(data + at), y = Le16(data + at + 2), fw = Le16(data + at + 4), fh = Le16(data + at + 6);
        const int frameFlags = data[at + 8];
        at += 9;
        // Its pixels are all the screen's: no more codes are decoded than the screen holds.
        if (x + fw > w || y + fh > h) return "damaged GIF picture: its image lies outside its screen";
        uint8_t (*colours)[4] = global;
        if (frameFlags & 0x80) {
            if (!readTable(local, frameFlags)) return "damaged GIF picture: its colour table is cut short";
            colours = local;
        } else if (!(flags & 0x80)) {
            return "damaged GIF picture: it has no colour table";
        }
        if (transparent >= 0) colours[transparent][3] = 0;
        if (at >= size) break;
        const int minSize = data[at++];
        rgba.assign(size_t(w) * size_t(h) * 4, 0);
        FrameWriter out(rgba.data(), w, h, x, y, fw, fh, (frameFlags & 0x40) != 0, colours);
        SubBlocks codes(data, size, at);
        why = DecodeCodes(codes, minSize, out);
        if (!why.empty()) {
            rgba.clear();
            return why;
        }
        *width = w;
        *height = h;
        return "";
    }
    return "damaged GIF picture: it holds no image";
}

}  // namespace lithoscope::pictures
