#pragma once
// The decoders of our own behind Pictures.h: PNG and GIF, each streaming its compressed
// data into the declared pixels and no further.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lithoscope::pictures {

// True when the bytes start as the format does.
bool IsPng(const uint8_t* data, size_t size);
bool IsGif(const uint8_t* data, size_t size);

// The size the header declares; false (why set) when the header is damaged or too short.
bool PngSize(const uint8_t* data, size_t size, int* width, int* height, std::string* why);
bool GifSize(const uint8_t* data, size_t size, int* width, int* height, std::string* why);

// Decodes into rgba (width x height x 4 bytes, rows top first) a picture whose declared
// size the caller has accepted: at most maxPixels pixels. "" on success, else the reason.
std::string DecodePng(const uint8_t* data, size_t size, uint64_t maxPixels, int* width, int* height,
                      std::vector<uint8_t>& rgba);
std::string DecodeGif(const uint8_t* data, size_t size, uint64_t maxPixels, int* width, int* height,
                      std::vector<uint8_t>& rgba);

}  // namespace lithoscope::pictures
