#pragma once
// The pixels of a tile node as a picture: written as a TGA, replaced from a picture file.
// A tile is, by kind: 0 one 16-bit ARGB1555 page of 256 x 256 pixels; 1 a packed chunk of
// 32-bit B, G, R, A pages 256 pixels wide (the Tomb Raider IV "Font & sky"); 2 a packed
// chunk of 16-bit pages 256 pixels wide.
#include <string>

namespace lithoscope {

// Writes the tile as a 32-bit TGA 256 pixels wide, rows as they are shown. "" when written,
// else what to tell the user.
std::string ExportTileTga(const void* tile, int kind, const std::string& path);

// Replaces the tile's pixels from a picture (a chunk takes any height, a page a picture
// that fits in it). "" when replaced, else what to tell the user; the tile is then as it was.
std::string ReplaceTileFromPicture(void* tile, int kind, const std::string& path);

}  // namespace lithoscope
