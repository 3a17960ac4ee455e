#pragma once
// Pictures read as R, G, B, A bytes, in place of the outside picture component: TGA
// (plain or run-length), BMP (uncompressed), PNG and GIF (its first image). Rows come
// out top first whatever order the file keeps them in. A picture holds no more memory than
// its file and the pixels its header declares: data past them is ignored where the format
// allows it (a TGA's or a GIF's) and refused where it does not (a PNG's).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lithoscope {

// Reads a picture file as R, G, B, A bytes (24-bit pictures get alpha 255). Returns 0 on
// success; non-zero (and no pixels) when the file can't be read or decoded: 2 when it
// can't be read (errno EFBIG: more than maxFileBytes, refused before it is read), 3 when it
// can't be decoded (or there is not enough memory for it), 4 when it has more than
// maxPixels pixels (the width and height it declares are given out; refused before it is
// decoded). error, when given, gets the reason, naming the file (and the size and the bound
// for 2 with EFBIG and 4).
int LoadPictureRGBA(const std::string& path, int* widthOut, int* heightOut,
                    std::vector<uint8_t>* pixelsOut, uint64_t maxFileBytes = UINT64_MAX,
                    uint64_t maxPixels = uint64_t(1) << 28, std::string* error = nullptr);

// The same from the bytes of a file: 0, 3 or 4 as above; why gets the reason without a
// file name.
int DecodePictureRGBA(const uint8_t* data, size_t size, int* widthOut, int* heightOut,
                      std::vector<uint8_t>* pixelsOut, uint64_t maxPixels = uint64_t(1) << 28,
                      std::string* why = nullptr);

}  // namespace lithoscope
