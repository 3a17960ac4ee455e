/*
 * Moves one texture tile between the level's pixel formats and picture files. kind 0 is a 256x256
 * 16-bit page. kind 1 and 2 are packed chunks of 32-bit or 16-bit pixels, 256 wide and of any
 * height. Both functions return an empty string on success or a message for the user. Replacing
 * changes the tile only after the new pixels have been converted and, for packed kinds, packed.
 */
#include "level/TilePictures.h"

#include <new>
#include <vector>

#include "level/LevelBounds.h"
#include "level/Pixels.h"
#include "level/TrRecords.h"
#include "platform/Messages.h"
#include "platform/Pictures.h"

namespace lithoscope {

std::string ExportTileTga(const void* tile, int kind, const std::string& path) {
    // Any kind other than 0, 1 or 2 is refused before the tile pointer is cast.
    if (!tile || kind < 0 || kind > 2) return "Invalid operation !";
    std::vector<uint8_t> bgra;
    int rows = 256;
    try {
        if (kind == 0) {
            bgra.resize(256 * 256 * 4);
            ConvertPageToBgra(tile, 256, 256, 16, nullptr, bgra.data(), false);
        } else {
            const bool is32 = kind == 1;
            std::vector<uint8_t> raw;
            if (DecompressChunk(*static_cast<const TrPackedChunk*>(tile), is32, raw, nullptr) != 0 || raw.empty())
                return "Could not unpack the tile's pixels.";
            // Rows follow from the unpacked size at 256 pixels per row: 1024 bytes for 32-bit, 512
            // for 16-bit. Example: 131072 bytes of 16-bit pixels give 256 rows.
            rows = int(raw.size() / (is32 ? 1024 : 512));
            bgra.resize(size_t(rows) * 1024);
            ConvertPageToBgra(raw.data(), 256, rows, is32 ? 32 : 16, nullptr, bgra.data(), false);
        }
    } catch (const std::bad_alloc&) {
        return "Could not unpack the tile's pixels: not enough memory.";
    }
    // Last row first, as a TGA of the usual origin keeps them.
    std::string error;
    if (!WriteTga32(path, bgra.data(), 256, rows, 4, true, &error))
        return "Could not write the file " + path + (error.empty() ? "" : ":\n\n" + error);
    return "";
}

std::string ReplaceTileFromPicture(void* tile, int kind, const std::string& path) {
    if (!tile || kind < 0 || kind > 2) return "Invalid operation !";
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    std::string why;
    // No picture larger than a page stack an object holds is decoded.
    const int r = LoadPictureRGBA(path, &width, &height, &rgba, PictureFileBound(kMaxPicturePixels),
                                  kMaxPicturePixels, &why);
    // -1 from the loader means the picture component could not be created, which is told apart
    // from a file it could not read.
    if (r == -1)
        return "Can't instantiate the ReadPic component: try to register it typing \"regsvr32 ReadPic.dll\" in "
               "the folder where ReadPic.dll can be found.";
    if (r != 0)
        return StrFormat("Error %ld loading the file (maybe an unknown format).", long(r)) +
               (why.empty() ? std::string() : "\n\n" + why);
    if (kind == 0) {
        std::vector<uint8_t> canvas = CopyImageToCanvas(rgba.data(), width, height, 256, 256);
        // Larger than the page: refused rather than half-copied.
        if (canvas.empty()) return "Invalid size. The picture must fit in 256x256 pixels.";
        ConvertRgbaPixels(tile, 256, 256, false, canvas.data());
        return "";
    }
    // Packed tiles take any height but exactly 256 columns.
    if (width != 256) return "Invalid width. It must be 256 pixels.";
    const bool is32 = kind == 1;
    TrPackedChunk packed;
    int packing = -1;
    try {
        if (is32) {
            ConvertRgbaPixels(rgba.data(), width, height, true, rgba.data());  // in place
            packing = CompressToChunk(rgba.data(), rgba.size(), packed);
        } else {
            std::vector<uint8_t> converted(size_t(width) * size_t(height) * 2);
            ConvertRgbaPixels(converted.data(), width, height, false, rgba.data());
            packing = CompressToChunk(converted.data(), converted.size(), packed);
        }
    } catch (const std::bad_alloc&) {
        packing = -1;
    }
    // The tile is assigned only after packing succeeds, so a failure leaves the old pixels in
    // place.
    if (packing != 0) return "Could not pack the tile's pixels.";
    *static_cast<TrPackedChunk*>(tile) = std::move(packed);
    return "";
}

}  // namespace lithoscope
