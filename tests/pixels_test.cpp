/*
 * Tests the level's pixel code from the outside: nearest-colour search over a 6-bit palette,
 * conversion of 8-, 16- and 32-bit texture pages to palette indices, BGRA or ARGB1555, zlib chunk
 * packing with and without threads, 32-bit TGA writing, texture corner normalising, and the
 * palette tile a level gains for its coloured faces. It also feeds hand-built and generated TGA,
 * BMP, PNG and GIF files to the picture reader. Each test builds its own inputs in memory or in a
 * temporary directory, so the tests share no state.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>
#include <memory>

#include "TestSupport.h"
#include "fixtures/PictureFiles.h"
#include "level/LevelLog.h"
#include "level/Pixels.h"
#include "level/TrLevel.h"
#include "platform/Files.h"
#include "platform/System.h"

using namespace lithoscope;

namespace {

// Stores one palette entry as given. The searches and conversions below multiply each channel by
// 4, so 63 stands for 252.
void SetEntry(uint8_t palette[256][3], int i, uint8_t r, uint8_t g, uint8_t b) {
    palette[i][0] = r;
    palette[i][1] = g;
    palette[i][2] = b;
}

// B, G, R, A of pixel i of a 32-bit buffer.
std::vector<int> Bgra(const std::vector<uint8_t>& out, size_t i) {
    // Returns the four bytes of pixel i as ints, so that a failed EXPECT_EQ prints numbers rather
    // than characters.
    return {out[4 * i], out[4 * i + 1], out[4 * i + 2], out[4 * i + 3]};
}

// Turns file bytes into a string, so that file contents can be compared with a literal such as
// "old".
std::string Text(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

}  // namespace

// The distance used is the sum of absolute channel differences after each palette channel is
// multiplied by 4. For example, entry 2 (10, 0, 0) becomes (40, 0, 0), which is 20 + 20 + 0 = 40
// from the target (20, 20, 0).
TEST(PaletteSearch, TiesGiveTheLowerIndexAndExactMatchesWin) {
    uint8_t palette[256][3];
    // The filler (252, 252, 252 after scaling) lies far from every target except white, so only
    // the entries set below can win.
    for (int i = 0; i < 256; ++i) SetEntry(palette, i, 63, 63, 63);
    SetEntry(palette, 2, 10, 0, 0);
    SetEntry(palette, 7, 0, 10, 0);
    // (20, 20, 0): entries 2 and 7 are both at 20 + 20 = 40.
    EXPECT_EQ(FindNearestPaletteEntry(palette, 20, 20, 0), 2);
    // Exact matches at 9 and 12: the first ends the search.
    SetEntry(palette, 9, 5, 6, 7);
    SetEntry(palette, 12, 5, 6, 7);
    // Entries 9 and 12 both scale to (20, 24, 28), which is the target itself.
    EXPECT_EQ(FindNearestPaletteEntry(palette, 20, 24, 28), 9);
    // The plain search includes entry 0.
    SetEntry(palette, 0, 0, 0, 0);
    EXPECT_EQ(FindNearestPaletteEntry(palette, 1, 1, 1), 0);
    // Entry 1 is the first filler entry left at (252, 252, 252), at 3 + 3 + 3 = 9. Entries 0, 2,
    // 7, 9 and 12 were changed above.
    EXPECT_EQ(FindNearestPaletteEntry(palette, 255, 255, 255), 1);
}

// The table has one entry per 15-bit colour, indexed as r << 10 | g << 5 | b, with each 5-bit
// channel read as value * 8. Here it must never pick entry 0, which the plain search may return.
TEST(Page8Table, OpaqueColoursNeverBecomeTransparent) {
    uint8_t palette[256][3];
    for (int i = 0; i < 256; ++i) SetEntry(palette, i, 63, 63, 63);
    SetEntry(palette, 0, 0, 0, 0);   // transparent black
    SetEntry(palette, 1, 63, 0, 0);  // red
    SetEntry(palette, 2, 0, 0, 8);   // dark blue (0, 0, 32)
    SetEntry(palette, 3, 0, 63, 0);  // green
    std::vector<uint8_t> table = BuildPage8Table(palette);
    ASSERT_EQ(table.size(), 32768u);
    // Black (0, 0, 0) is nearest to entry 0, but opaque: dark blue at 32 wins.
    EXPECT_EQ(table[0], 2);
    EXPECT_EQ(FindNearestPaletteEntry(palette, 0, 0, 0), 0);
    EXPECT_EQ(table[31 << 10], 1);          // (248, 0, 0): red at 4
    EXPECT_EQ(table[31 << 5], 3);           // (0, 248, 0): green at 4
    EXPECT_EQ(table[4], 2);                 // (0, 0, 32): exact
    EXPECT_EQ(table[31], 2);                // (0, 0, 248): blue 216, red 500, white 508
    // Entries 1 to 3 were changed, so entry 4 is the first still at (252, 252, 252), at 4 + 4 + 4
    // = 12.
    EXPECT_EQ(table[0x7FFF], 4);            // (248, 248, 248): first white entry

    // Words with bit 15 clear (0x7FFF, 0x0000) must become index 0 whatever their colour. The
    // others look up the table by their low 15 bits: 0x8000 is black and goes to 2, 0xFC00 is red,
    // 0x83E0 is green, and 0xFFFF is white.
    const uint16_t page[6] = {0x7FFF, 0x0000, 0x8000, 0xFC00, 0x83E0, 0xFFFF};
    uint8_t out[6];
    // Filling with 0xAA first shows any output byte the conversion skipped.
    std::memset(out, 0xAA, sizeof out);
    ConvertPage16To8(page, 3, 2, out, table.data());
    const uint8_t expected[6] = {0, 0, 2, 1, 3, 4};
    EXPECT_EQ(std::memcmp(out, expected, 6), 0);
}

// Palette channels are multiplied by 4 and written B, G, R. For example, entry 0 (10, 20, 30)
// gives 120, 80, 40. Index 0 keeps its colour but gets alpha 0.
TEST(PageToBgra, ConvertsEachDepth) {
    uint8_t palette[256][3] = {};
    SetEntry(palette, 0, 10, 20, 30);
    SetEntry(palette, 5, 1, 2, 63);
    const uint8_t page8[4] = {0, 5, 5, 0};
    std::vector<uint8_t> out(2 * 2 * 4);
    ConvertPageToBgra(page8, 2, 2, 8, palette, out.data(), false);
    EXPECT_EQ(Bgra(out, 0), (std::vector<int>{120, 80, 40, 0}));  // index 0: transparent
    EXPECT_EQ(Bgra(out, 1), (std::vector<int>{252, 8, 4, 255}));
    EXPECT_EQ(Bgra(out, 3), (std::vector<int>{120, 80, 40, 0}));

    // The 16-bit words are ARGB1555: bit 15 gives alpha 255 or 0, and each 5-bit channel is
    // shifted left by 3 with no low bits filled. So 0x7C1F gives red and blue at 248 but alpha 0,
    // and 0x8421 gives 8, 8, 8.
    const uint16_t page16[4] = {0xFFFF, 0x7C1F, 0x8421, 0x83E0};
    ConvertPageToBgra(page16, 2, 2, 16, nullptr, out.data(), false);
    EXPECT_EQ(Bgra(out, 0), (std::vector<int>{248, 248, 248, 255}));
    EXPECT_EQ(Bgra(out, 1), (std::vector<int>{248, 0, 248, 0}));
    EXPECT_EQ(Bgra(out, 2), (std::vector<int>{8, 8, 8, 255}));
    EXPECT_EQ(Bgra(out, 3), (std::vector<int>{0, 248, 0, 255}));

    // Flipped: the last row comes out first.
    ConvertPageToBgra(page16, 2, 2, 16, nullptr, out.data(), true);
    // With rows swapped, output pixel 0 is source pixel 2 (row 1, column 0), and output pixel 3 is
    // source pixel 1.
    EXPECT_EQ(Bgra(out, 0), (std::vector<int>{8, 8, 8, 255}));
    EXPECT_EQ(Bgra(out, 3), (std::vector<int>{248, 0, 248, 0}));

    // At 32 bits the four bytes of each pixel pass through in order; only the row order changes.
    const uint8_t page32[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::vector<uint8_t> out32(8);
    ConvertPageToBgra(page32, 1, 2, 32, nullptr, out32.data(), true);
    EXPECT_EQ(out32, (std::vector<uint8_t>{5, 6, 7, 8, 1, 2, 3, 4}));
}

// The last two arguments give the source's own width and height. That width is also the source row
// stride, while the output keeps its own width of 4.
TEST(PageToBgra, SubSizesStepSourceRowsAndStayInBounds) {
    // A 2 x 2 source into a 4 x 3 output: source rows of 2, output rows of 4.
    const uint16_t src[4] = {0x801F, 0xFC00, 0x83E0, 0xFFFF};
    std::vector<uint8_t> out(4 * 3 * 4, 0xAA);
    ConvertPageToBgra(src, 4, 3, 16, nullptr, out.data(), false, 2, 2);
    EXPECT_EQ(Bgra(out, 0), (std::vector<int>{248, 0, 0, 255}));
    EXPECT_EQ(Bgra(out, 1), (std::vector<int>{0, 0, 248, 255}));
    // Output pixels outside the 2 x 2 source are zeroed rather than left at 0xAA.
    EXPECT_EQ(Bgra(out, 2), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(Bgra(out, 4), (std::vector<int>{0, 248, 0, 255}));
    EXPECT_EQ(Bgra(out, 5), (std::vector<int>{248, 248, 248, 255}));
    EXPECT_EQ(Bgra(out, 8), (std::vector<int>{0, 0, 0, 0}));
    // Flipped over the whole output: source row 0 lands on output row 2.
    ConvertPageToBgra(src, 4, 3, 16, nullptr, out.data(), true, 2, 2);
    EXPECT_EQ(Bgra(out, 8), (std::vector<int>{248, 0, 0, 255}));
    EXPECT_EQ(Bgra(out, 4), (std::vector<int>{0, 248, 0, 255}));
    EXPECT_EQ(Bgra(out, 0), (std::vector<int>{0, 0, 0, 0}));

    // A sub size larger than the output: only the part that fits is read and written.
    std::vector<uint16_t> big(3 * 3, 0x8000);
    big[1] = 0xFC00;
    big[3] = 0x801F;
    std::vector<uint8_t> small(2 * 2 * 4);
    // The 3 x 3 source is stepped with its own stride of 3. So small pixel 2 (row 1, column 0)
    // reads big[3], not big[2].
    ConvertPageToBgra(big.data(), 2, 2, 16, nullptr, small.data(), false, 3, 3);
    EXPECT_EQ(Bgra(small, 1), (std::vector<int>{0, 0, 248, 255}));
    EXPECT_EQ(Bgra(small, 2), (std::vector<int>{248, 0, 0, 255}));

    // Negative sizes convert nothing (the output is cleared).
    std::vector<uint8_t> cleared(2 * 2 * 4, 0xAA);
    // The output is zeroed even though no source pixel is read.
    ConvertPageToBgra(src, 2, 2, 16, nullptr, cleared.data(), false, -5, 2);
    EXPECT_EQ(cleared, std::vector<uint8_t>(16, 0));
    ConvertPageToBgra(src, -2, 2, 16, nullptr, cleared.data(), false);
}

TEST(RgbaPixels, ConvertToArgb1555AndBgra) {
    const uint8_t rgba[12] = {255, 128, 7, 128, 8, 16, 24, 127, 0, 0, 0, 255};
    uint16_t out16[3] = {};
    // Each channel keeps its top 5 bits, and alpha of 128 or more sets bit 15. For example, 255,
    // 128, 7 give 31, 16, 0, so 0x8000 | 31 << 10 | 16 << 5 = 0xFE00.
    ConvertRgbaPixels(out16, 3, 1, false, rgba);
    EXPECT_EQ(out16[0], 0xFE00);  // 31, 16, 0; alpha 128 is opaque
    EXPECT_EQ(out16[1], 0x0443);  // 1, 2, 3; alpha 127 is transparent
    EXPECT_EQ(out16[2], 0x8000);

    std::vector<uint8_t> pixels = {1, 2, 3, 4, 9, 8, 7, 6};
    // With the flag set, red and blue swap places and the other bytes stay. The source and
    // destination may be the same buffer.
    ConvertRgbaPixels(pixels.data(), 2, 1, true, pixels.data());  // in place
    EXPECT_EQ(pixels, (std::vector<uint8_t>{3, 2, 1, 4, 7, 8, 9, 6}));
}

// The canvas is canvas width by height in 32-bit pixels, all zero except the image rows copied at
// its top-left corner. The image's 8 bytes fill the first 8 bytes of row 0.
TEST(Canvas, HoldsTheImageAtTheTopLeft) {
    const uint8_t image[8] = {1, 2, 3, 4, 5, 6, 7, 8};  // 2 x 1
    std::vector<uint8_t> canvas = CopyImageToCanvas(image, 2, 1, 3, 2);
    std::vector<uint8_t> expected(3 * 2 * 4, 0);
    for (int i = 0; i < 8; ++i) expected[i] = uint8_t(i + 1);
    EXPECT_EQ(canvas, expected);
    // A canvas smaller than the image in either direction, or a negative size, gives an empty
    // vector.
    EXPECT_TRUE(CopyImageToCanvas(image, 2, 1, 1, 2).empty());  // narrower
    EXPECT_TRUE(CopyImageToCanvas(image, 2, 1, 2, 0).empty());  // lower
    EXPECT_TRUE(CopyImageToCanvas(image, -2, 1, 4, 4).empty());
    EXPECT_TRUE(CopyImageToCanvas(image, 2, 1, -4, 4).empty());
}

TEST(Chunks, ParallelSegmentsGiveOneStreamWhateverTheThreads) {
    // 1.3 MB: six segments, the last one short.
    std::vector<uint8_t> data(1300 * 1000);
    // The bytes come from a deterministic mix of position terms. This keeps the data from packing
    // to almost nothing while staying the same on every run.
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t((i * 7) ^ (i >> 9) ^ (i % 251 == 0 ? 0x55 : 0));
    TrPackedChunk one, four;
    ASSERT_EQ(CompressToChunkParallel(data.data(), data.size(), one, 1), Z_OK);
    ASSERT_EQ(CompressToChunkParallel(data.data(), data.size(), four, 4), Z_OK);
    // The packed bytes must not depend on how many threads did the work.
    EXPECT_TRUE(one == four);
    std::vector<uint8_t> out;
    ASSERT_EQ(DecompressChunk(four, false, out, nullptr), Z_OK);
    EXPECT_EQ(out, data);
    // Small data is one plain stream.
    TrPackedChunk small, plain;
    // For 1000 bytes the parallel path must give byte for byte what the single-stream
    // CompressToChunk gives.
    ASSERT_EQ(CompressToChunkParallel(data.data(), 1000, small), Z_OK);
    ASSERT_EQ(CompressToChunk(data.data(), 1000, plain), Z_OK);
    EXPECT_TRUE(small == plain);
}

TEST(Chunks, ChunksCompressedTogetherAndMadeOnDemandAreTheSame) {
    // A small chunk, one in place and one whose bytes are made segment by segment, on one
    // pool: each is the chunk CompressToChunkParallel makes of its bytes.
    std::vector<uint8_t> data(1100 * 1000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t((i * 13) ^ (i >> 7) ^ (i % 97 == 0 ? 0xA5 : 0));
    // Job 0 is 5000 bytes in place and job 1 is the whole buffer in place. Job 2 has no data
    // pointer and supplies its bytes through make, starting 3 bytes into the buffer.
    ChunkToCompress jobs[3];
    jobs[0].data = data.data();
    jobs[0].size = 5000;
    jobs[1].data = data.data();
    jobs[1].size = data.size();
    jobs[2].size = data.size() - 3;
    std::atomic<size_t> largest{0};
    // make is asked for a byte range of job 2 and copies it from data + 3 + offset. It also
    // records the largest range ever asked for, from whichever thread calls it.
    jobs[2].make = [&](size_t offset, size_t size, uint8_t* out) {
        std::memcpy(out, data.data() + 3 + offset, size);
        // On failure, compare_exchange_weak reloads was with the current maximum. The loop stops
        // once size is no larger than the stored value or the store succeeds, so concurrent calls
        // can only raise largest.
        for (size_t was = largest; size > was && !largest.compare_exchange_weak(was, size);) {
        }
    };
    // Under a limit of what is packed, the same chunks too.
    for (const auto& [threads, limit] :
         {std::pair<int, uint64_t>{1, UINT64_MAX}, {3, UINT64_MAX}, {3, uint64_t(1) << 30}}) {
        // The third case sets a 1 GiB limit, well above what these chunks pack to, so the output
        // must match the unlimited runs.
        SCOPED_TRACE(threads);
        TrPackedChunk a, b, c;
        TrPackedChunk* const outs[3] = {&a, &b, &c};
        // Each result is checked against CompressToChunkParallel run alone on the same bytes. So
        // shared pooling, the thread count and on-demand bytes must all leave the output
        // unchanged.
        ASSERT_EQ(CompressChunksParallel(jobs, outs, 3, threads, nullptr, limit), Z_OK);
        TrPackedChunk expected;
        ASSERT_EQ(CompressToChunkParallel(data.data(), 5000, expected), Z_OK);
        EXPECT_TRUE(a == expected);
        ASSERT_EQ(CompressToChunkParallel(data.data(), data.size(), expected), Z_OK);
        EXPECT_TRUE(b == expected);
        ASSERT_EQ(CompressToChunkParallel(data.data() + 3, data.size() - 3, expected), Z_OK);
        EXPECT_TRUE(c == expected);
    }
    // A segment and the window before it at a time, never the whole chunk.
    EXPECT_EQ(largest, size_t(256 + 32) * 1024);
    // Packing that comes to more than the limit is given up, nothing kept.
    TrPackedChunk a, b, c;
    TrPackedChunk* const outs[3] = {&a, &b, &c};
    // A limit of 1000 bytes is below what these chunks pack to. The call returns Z_BUF_ERROR, and
    // every output chunk is left empty, not only the one that ran over.
    EXPECT_EQ(CompressChunksParallel(jobs, outs, 3, 3, nullptr, 1000), Z_BUF_ERROR);
    EXPECT_TRUE(a.data.empty() && b.data.empty() && c.data.empty());
}

TEST(Chunks, InflatingIntoBlocksGivesWhatOneBufferGets) {
    std::vector<uint8_t> data(4 * 3000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t((i * 7) ^ (i >> 5));
    TrPackedChunk chunk;
    ASSERT_EQ(CompressToChunk(data.data(), data.size(), chunk), Z_OK);
    std::vector<uint8_t> blocks[4];
    uint8_t* to[4];
    // Each block has room for 4000 bytes, but only 3000 of them are checked. This leaves space for
    // the 3001-byte case below.
    for (int b = 0; b < 4; ++b) to[b] = (blocks[b] = std::vector<uint8_t>(4000)).data();
    // The 12000 inflated bytes are split into 4 consecutive blocks of 3000 each, in order.
    ASSERT_EQ(DecompressToBlocks(chunk.data.data(), chunk.data.size(), to, 4, 3000), Z_OK);
    for (int b = 0; b < 4; ++b)
        EXPECT_TRUE(std::equal(blocks[b].begin(), blocks[b].begin() + 3000, data.begin() + b * 3000));
    // Damage gives the status of the one-buffer inflate: fewer or more bytes than the
    // blocks hold, a cut stream, corrupted bytes.
    auto same = [&](const std::vector<uint8_t>& packed, size_t count, size_t size) {
        TrPackedChunk c;
        c.data = packed;
        // The stated size is count * size, so both paths expect the same total. For example, 4 x
        // 2000 expects 8000 of the 12000 bytes, and 4 x 3001 expects 12004.
        c.unpackedSize = uint32_t(count * size);
        std::vector<uint8_t> out;
        const int one = DecompressChunk(c, false, out, nullptr);
        EXPECT_NE(one, Z_OK);
        // The block path must fail with the same status code as the one-buffer path, not merely
        // fail.
        EXPECT_EQ(DecompressToBlocks(packed.data(), packed.size(), to, count, size), one);
    };
    same(chunk.data, 4, 2000);
    same(chunk.data, 4, 3001);
    // The last 20 bytes are dropped, which cuts the stream short.
    same(std::vector<uint8_t>(chunk.data.begin(), chunk.data.end() - 20), 4, 3000);
    std::vector<uint8_t> bad = chunk.data;
    // XOR with 0x5A on every third byte from offset 2 corrupts the stream throughout.
    for (size_t i = 2; i < bad.size(); i += 3) bad[i] ^= 0x5A;
    same(bad, 4, 3000);
}

TEST(Chunks, RoundTripAndRefuseBadData) {
    std::vector<uint8_t> data(3 * 1024);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t((i * 7) ^ (i >> 5));
    TrPackedChunk chunk;
    ASSERT_EQ(CompressToChunk(data.data(), data.size(), chunk), Z_OK);
    EXPECT_EQ(chunk.unpackedSize, 3072u);
    EXPECT_GT(chunk.packedSize(), 0u);
    std::vector<uint8_t> out;
    // rows starts at 99 so that each call is seen to overwrite it.
    uint32_t rows = 99;
    // 3072 bytes count as 3 rows of 1024 when the flag is true, and as 6 rows of 512 when it is
    // false.
    ASSERT_EQ(DecompressChunk(chunk, true, out, &rows), Z_OK);
    EXPECT_EQ(out, data);
    EXPECT_EQ(rows, 3u);
    ASSERT_EQ(DecompressChunk(chunk, false, out, &rows), Z_OK);
    EXPECT_EQ(rows, 6u);

    // Corrupted bytes fail and give nothing.
    TrPackedChunk bad = chunk;
    for (size_t i = 2; i < bad.data.size(); i += 3) bad.data[i] ^= 0x5A;
    EXPECT_NE(DecompressChunk(bad, true, out, &rows), Z_OK);
    // A failed inflate clears out and sets rows to 0 rather than leaving partial results.
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(rows, 0u);
    // A stated size that differs from what the data inflates to fails either way.
    bad = chunk;
    // Both a larger (4096) and a smaller (2048) stated size must fail. Neither a short result nor
    // extra data is accepted.
    bad.unpackedSize = 4096;
    EXPECT_NE(DecompressChunk(bad, true, out, &rows), Z_OK);
    EXPECT_TRUE(out.empty());
    bad.unpackedSize = 2048;
    EXPECT_NE(DecompressChunk(bad, true, out, &rows), Z_OK);
    EXPECT_TRUE(out.empty());
    // An absurd size is refused before anything is allocated.
    bad.unpackedSize = 0xFFFFFFF0u;
    EXPECT_NE(DecompressChunk(bad, true, out, nullptr), Z_OK);
    EXPECT_TRUE(out.empty());

    // Empty data and data taken from the chunk itself.
    ASSERT_EQ(CompressToChunk(nullptr, 0, bad), Z_OK);
    EXPECT_EQ(bad.unpackedSize, 0u);
    EXPECT_EQ(DecompressChunk(bad, false, out, &rows), Z_OK);
    EXPECT_TRUE(out.empty());
    TrPackedChunk self;
    self.data = data;
    // The source is the chunk's own data vector. Packing must read it fully before replacing the
    // chunk's bytes.
    ASSERT_EQ(CompressToChunk(self.data.data(), self.data.size(), self), Z_OK);
    ASSERT_EQ(DecompressChunk(self, true, out, nullptr), Z_OK);
    EXPECT_EQ(out, data);

    // A size the chunk can't record is refused and leaves the chunk empty.
    EXPECT_NE(CompressToChunk(data.data(), size_t(0x100000000ull), self), Z_OK);
    // unpackedSize is 32 bits, so 2^32 cannot be recorded. Only 3072 bytes lie behind the pointer,
    // so the size has to be refused before any byte is read. The chunk is then reset to empty.
    EXPECT_EQ(self.unpackedSize, 0u);
    EXPECT_TRUE(self.data.empty());
}

TEST(Tga, HeaderBytesAndRowOrder) {
    test::TempDir dir;
    const std::string path = dir.file("p.tga");
    // 2 x 2, 3 bytes per pixel, rows top first: A B / C D.
    const uint8_t px3[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // With 3 bytes per pixel, alpha 255 is added after each pixel's bytes, which keep their order.
    // Bottom-first output writes row C D before row A B.
    ASSERT_TRUE(WriteTga32(path, px3, 2, 2, 3, true));
    // This is the standard 18-byte TGA header: type 2 (uncompressed true colour), width and height
    // as little-endian 16-bit values at bytes 12 and 14, 32 bits per pixel at byte 16, and
    // descriptor 0 (bottom-left origin) at byte 17.
    std::vector<uint8_t> header = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 32, 0};
    std::vector<uint8_t> expected = header;
    for (uint8_t v : {7, 8, 9, 255, 10, 11, 12, 255, 1, 2, 3, 255, 4, 5, 6, 255})
        expected.push_back(v);
    EXPECT_EQ(test::ReadFileBytes(path), expected);

    const uint8_t px4[8] = {1, 2, 3, 4, 5, 6, 7, 8};  // 1 x 2, alpha kept, top row first
    ASSERT_TRUE(WriteTga32(path, px4, 1, 2, 4, false));
    // Top-row-first output sets descriptor bit 0x20 (top-left origin), and the 4-byte pixels are
    // copied unchanged.
    expected = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 2, 0, 32, 0x20, 1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(test::ReadFileBytes(path), expected);

    // Width 300 = 0x012C, little-endian.
    std::vector<uint8_t> row(300 * 4, 0);
    ASSERT_TRUE(WriteTga32(path, row.data(), 300, 1, 4, true));
    std::vector<uint8_t> wide = test::ReadFileBytes(path);
    ASSERT_EQ(wide.size(), 18u + 1200u);
    // The width's low byte comes first, then the high byte. The height, 1, follows at byte 14.
    EXPECT_EQ(wide[12], 0x2C);
    EXPECT_EQ(wide[13], 0x01);
    EXPECT_EQ(wide[14], 1);
}

TEST(Tga, FailuresAreReportedAndKeepTheOldFile) {
    test::TempDir dir;
    const std::string path = dir.file("old.tga");
    test::WriteFileBytes(path, {'o', 'l', 'd'});
    const uint8_t px[4] = {1, 2, 3, 4};
    std::string error;
    // The injected fault makes the write step fail. It is switched off again before any assertion,
    // so a failed check cannot leave it on for later tests.
    SetSafeWriteFault(SafeWriteFault::Write);
    EXPECT_FALSE(WriteTga32(path, px, 1, 1, 4, true, &error));
    SetSafeWriteFault(SafeWriteFault::None);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(Text(test::ReadFileBytes(path)), "old");

    error.clear();
    // The parent directory does not exist, so the write fails with a message and no file is
    // created.
    EXPECT_FALSE(WriteTga32(dir.file("missing/x.tga"), px, 1, 1, 4, true, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(FileExists(dir.file("missing/x.tga")));

    // Sizes that don't fit the 16-bit header fields.
    EXPECT_FALSE(WriteTga32(path, px, 65536, 1, 4, true));
    // Width 65536 and height -1 are refused before any pixel is read; px holds only one pixel. The
    // earlier file is untouched.
    EXPECT_FALSE(WriteTga32(path, px, 1, -1, 4, true));
    EXPECT_EQ(Text(test::ReadFileBytes(path)), "old");
}

// Each corner is four bytes: x coordinate, x pixel, y coordinate, y pixel. A corner's value is its
// pixel plus its coordinate byte read as signed (1 adds 1, 255 subtracts 1, 0 adds nothing). The
// second argument is the number of corners used.
TEST(TextureBounds, NormalisesCornerBytes) {
    // A swatch texture: effective values lie inside the pixel range; nothing changes.
    TrObjectTextureRecord swatch;
    // The values are 11 for every x and 21 for every y. All lie strictly between the pixel
    // extremes (10 and 12, 20 and 22), so the bounds are those extremes and no byte changes.
    const uint8_t sw[16] = {1, 10, 1, 20, 255, 12, 1, 20, 255, 12, 255, 22, 1, 10, 255, 22};
    std::memcpy(swatch.corner(0), sw, 16);
    int l, t, r, b;
    GetTextureBounds(swatch, 4, &l, &t, &r, &b);
    EXPECT_EQ((std::vector<int>{l, t, r, b}), (std::vector<int>{10, 20, 12, 22}));
    EXPECT_EQ(std::memcmp(swatch.corner(0), sw, 16), 0);

    // Inverted x coordinates and zero y coordinates, worked side by side.
    TrObjectTextureRecord tri;
    // The x values are 9, 21 and 15 against pixels 10 to 20. Corner 0 (9 <= 10) gets coordinate 1,
    // and left becomes 9 - 1 = 8. Corner 1 (21 >= 20) gets 255, and right becomes 22. For y,
    // values 5, 5, 9 give top 4 (corners 0 and 1 get 1) and bottom 10 (corner 2 gets 255).
    const uint8_t tr[16] = {255, 10, 0, 5, 1, 20, 0, 5, 0, 15, 0, 9, 7, 7, 7, 7};
    std::memcpy(tri.corner(0), tr, 16);
    GetTextureBounds(tri, 3, &l, &t, &r, &b);
    EXPECT_EQ((std::vector<int>{l, t, r, b}), (std::vector<int>{8, 4, 22, 10}));
    const uint8_t trAfter[16] = {1, 10, 1, 5, 255, 20, 1, 5, 0, 15, 255, 9, 7, 7, 7, 7};
    EXPECT_EQ(std::memcmp(tri.corner(0), trAfter, 16), 0);

    // Clamped to 0 and 255 at the page edges.
    TrObjectTextureRecord edge;
    // For x, corner 0's value -1 would give left -2, which is clamped to 0. Corners 1 and 2 at 256
    // would give right 257, clamped to 255. The y values 1, 1, 2 lie inside pixels 0 to 3, so top
    // and bottom stay 0 and 3.
    const uint8_t ed[12] = {255, 0, 1, 0, 1, 255, 1, 0, 1, 255, 255, 3};
    std::memcpy(edge.corner(0), ed, 12);
    GetTextureBounds(edge, 3, &l, &t, &r, &b);
    EXPECT_EQ((std::vector<int>{l, t, r, b}), (std::vector<int>{0, 0, 255, 3}));
    const uint8_t edAfter[12] = {1, 0, 1, 0, 255, 255, 1, 0, 255, 255, 255, 3};
    EXPECT_EQ(std::memcmp(edge.corner(0), edAfter, 12), 0);

    // Each side sees the bytes the previous one left: one column x = 10.
    TrObjectTextureRecord line;
    const uint8_t ln[12] = {0, 10, 1, 0, 0, 10, 1, 4, 0, 10, 255, 4};
    std::memcpy(line.corner(0), ln, 12);
    GetTextureBounds(line, 3, &l, &t, &r, &b);
    // x: 10 <= 10 gives 9 (coordinates 1), then 11 >= 10 gives 12 (coordinates 255);
    // y: effective 1, 5, 3 against pixels 0, 4, 4 gives 0 and 6.
    EXPECT_EQ((std::vector<int>{l, t, r, b}), (std::vector<int>{9, 0, 12, 6}));
    for (int k = 0; k < 3; ++k) EXPECT_EQ(line.corner(k)[0], 255) << k;
    EXPECT_EQ(line.corner(0)[2], 1);
    EXPECT_EQ(line.corner(1)[2], 255);
    EXPECT_EQ(line.corner(2)[2], 255);
}

TEST(PaletteTile, TombRaiderTwoLevel) {
    CTrLevel level;
    level.version = TrVersion2;
    // Two existing pages, so the palette tile must become page 2.
    level.pages.assign(2, TrPage(kPagePixels, 0));
    // 300 existing records, all with attributes 0x1234. This checks that they are left alone and
    // that new records start at index 300.
    level.objectTextures.resize(300);
    for (auto& t : level.objectTextures) t.setU16(0, 0x1234);
    // palette16 holds 8-bit channels: 255, 128, 8 become 31, 16, 1 in the tile, which is 0xFE01.
    level.palette16[0x2A][0] = 255;
    level.palette16[0x2A][1] = 128;
    level.palette16[0x2A][2] = 8;
    level.palette16[255][0] = 16;
    level.palette16[255][1] = 255;
    level.palette16[255][2] = 100;
    level.palette[0x2A][0] = 63;  // the 8-bit palette is not used

    auto mesh = std::make_unique<TrMeshRecord>();
    TrMeshTriangle textured;
    // An already textured triangle, which must keep its place and texture.
    textured.setTexture(7);
    mesh->texturedTriangles.push_back(textured);
    TrMeshTriangle coloured;
    for (int k = 0; k < 3; ++k) coloured.setVertex(k, uint16_t(k + 1));
    // A TR2 coloured face takes its palette entry from the high byte, 0x2A = 42. The low byte 0x05
    // is ignored.
    coloured.setTexture(0x2A05);
    mesh->colouredTriangles.push_back(coloured);
    TrMeshRectangle colouredRect;
    colouredRect.setVertex(3, 9);
    // 0x55 = 85 picks the rectangle's entry. The record used is 256 places further on than the
    // triangle records.
    colouredRect.setTexture(0x5513);
    mesh->colouredRectangles.push_back(colouredRect);
    level.meshes.push_back(std::move(mesh));
    // A null mesh entry has to be skipped.
    level.meshes.push_back(nullptr);

    level.AddPaletteTile(level.palette, level.palette16);
    // 300 + 512: one triangle record and one rectangle record for each of the 256 entries.
    ASSERT_EQ(level.objectTextureCount(), 812u);
    ASSERT_EQ(level.pageCount(), 3u);

    const TrPage& page = level.pages[2];
    // The tile is 256 x 256 16-bit words. Entry e fills a 3 x 3 block at x = (e % 85) * 3, y = (e
    // / 85) * 3. For example, 42 lands at (126, 0), 85 at (0, 3) and 255 at (0, 9).
    auto at = [&](int x, int y) { return page[size_t(y) * 256 + size_t(x)]; };
    // Entry 0x2A = 42 at (126, 0): (31, 16, 1) opaque.
    for (int y = 0; y < 3; ++y)
        for (int x = 126; x < 129; ++x) EXPECT_EQ(at(x, y), 0xFE01) << x << "," << y;
    // Entries left at zero become opaque black, 0x8000, not transparent.
    EXPECT_EQ(at(0, 3), 0x8000);   // entry 85: black
    EXPECT_EQ(at(2, 11), 0x8BEC);  // entry 255 at (0, 9): (2, 31, 12)
    // Column 255 and rows from 12 on hold no entry (85 * 3 = 255 columns, 4 * 3 = 12 rows) and are
    // opaque white.
    EXPECT_EQ(at(255, 0), 0xFFFF);
    EXPECT_EQ(at(0, 12), 0xFFFF);

    EXPECT_EQ(level.objectTextures[299].attributes(), 0x1234);
    const TrObjectTextureRecord& tri = level.objectTextures[300 + 42];
    TrObjectTextureRecord expectedTri;
    // Word 2 holds the page (2 here). Attributes (word 0) are zero in the new records.
    expectedTri.setU16(2, 2);
    // The triangle spans the 3 x 3 block from (126, 0) to (128, 2), with coordinate bytes 1 on the
    // low side and 255 on the high side.
    const uint8_t triCorners[12] = {1, 126, 1, 0, 255, 128, 1, 0, 255, 128, 255, 2};
    std::memcpy(expectedTri.corner(0), triCorners, 12);
    expectedTri.setU8(22, 'P');  // the palette tile's mark and the entry
    expectedTri.setU8(23, 'T');
    expectedTri.setU8(24, 42);
    EXPECT_TRUE(tri == expectedTri);
    const TrObjectTextureRecord& rect = level.objectTextures[300 + 256 + 85];
    TrObjectTextureRecord expectedRect;
    expectedRect.setU16(2, 2);
    // The rectangle spans the block of entry 85, columns 0 to 2 and rows 3 to 5, with four
    // corners.
    const uint8_t rectCorners[16] = {1, 0, 1, 3, 255, 2, 1, 3, 255, 2, 255, 5, 1, 0, 255, 5};
    std::memcpy(expectedRect.corner(0), rectCorners, 16);
    expectedRect.setU8(22, 'P');
    expectedRect.setU8(23, 'T');
    expectedRect.setU8(24, 85);
    EXPECT_TRUE(rect == expectedRect);

    const TrMeshRecord& m = *level.meshes[0];
    EXPECT_EQ(m.colouredTriangleCount(), 0);
    EXPECT_EQ(m.colouredRectangleCount(), 0);
    ASSERT_EQ(m.texturedTriangleCount(), 2);
    EXPECT_EQ(m.texturedTriangles[0].texture(), 7);
    // The coloured triangle moved to the textured list with texture 300 + 42, and its vertices
    // came along.
    EXPECT_EQ(m.texturedTriangles[1].texture(), 300 + 0x2A);
    EXPECT_EQ(m.texturedTriangles[1].vertex(2), 3);
    ASSERT_EQ(m.texturedRectangleCount(), 1);
    // The rectangle's texture is 300 + 256 + 85, and vertex 3 is kept.
    EXPECT_EQ(m.texturedRectangles[0].texture(), 300 + 256 + 0x55);
    EXPECT_EQ(m.texturedRectangles[0].vertex(3), 9);
}

TEST(PaletteTile, TombRaiderOneUsesTheLowByteAndThe8BitPalette) {
    CTrLevel level;
    level.version = TrVersion1;
    level.objectTextures.resize(10);
    level.palette[5][0] = 63;
    level.palette[5][1] = 31;
    level.palette[5][2] = 1;
    level.palette16[5][0] = 255;  // not used
    auto mesh = std::make_unique<TrMeshRecord>();
    TrMeshTriangle coloured;
    coloured.setTexture(0x2A05);
    mesh->colouredTriangles.push_back(coloured);
    level.meshes.push_back(std::move(mesh));

    // TR1 reads the low byte (5) and the 6-bit palette, multiplied by 4: 63, 31, 1 become 252,
    // 124, 4, then 31, 15, 0 in 5 bits, which is 0xFDE0.
    level.AddPaletteTile(level.palette, level.palette16);
    // With no pages before, the tile is page 0.
    ASSERT_EQ(level.pageCount(), 1u);
    EXPECT_EQ(level.objectTextureCount(), 522u);
    EXPECT_EQ(level.pages[0][15], 0xFDE0);  // entry 5 at (15, 0): (31, 15, 0)
    // (17, 2) is the last pixel of entry 5's block, columns 15 to 17 and rows 0 to 2.
    EXPECT_EQ(level.pages[0][2 * 256 + 17], 0xFDE0);
    EXPECT_EQ(level.objectTextures[10 + 5].page(), 0);
    ASSERT_EQ(level.meshes[0]->texturedTriangleCount(), 1);
    EXPECT_EQ(level.meshes[0]->texturedTriangles[0].texture(), 10 + 5);
}

TEST(PaletteTile, RefusedWhenTheTexturesWouldNotFitA15BitIndex) {
    CTrLevel level;
    level.version = TrVersion3;
    level.objectTextures.resize(0x8000 - 511);  // 512 more would need index 0x8000
    auto mesh = std::make_unique<TrMeshRecord>();
    mesh->colouredTriangles.resize(1);
    level.meshes.push_back(std::move(mesh));
    // The error count is read before the call, so the check below holds whatever earlier tests
    // logged.
    const int errors = LevelLog().errorCount;
    // 0x8000 - 511 + 512 records would need index 0x8000. The whole addition is refused with one
    // logged error: no page, no records, and the mesh unchanged.
    level.AddPaletteTile(level.palette, level.palette16);
    EXPECT_EQ(level.pageCount(), 0u);
    EXPECT_EQ(level.objectTextureCount(), 0x8000u - 511);
    EXPECT_EQ(level.meshes[0]->colouredTriangleCount(), 1);
    EXPECT_EQ(LevelLog().errorCount, errors + 1);

    level.objectTextures.resize(0x8000 - 512);  // the last index is 0x7FFF: fits
    level.AddPaletteTile(level.palette, level.palette16);
    EXPECT_EQ(level.objectTextureCount(), 0x8000u);
    // After a refusal, a later call on the same level still works. The default texture 0 picks
    // entry 0, at the first new record.
    EXPECT_EQ(level.meshes[0]->texturedTriangles[0].texture(), 0x8000 - 512);
}

namespace {
// Little-endian byte helpers for building BMP headers by hand.
std::vector<uint8_t> Le16(int v) { return {uint8_t(v), uint8_t(v >> 8)}; }
std::vector<uint8_t> Le32(uint32_t v) {
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}
void Append(std::vector<uint8_t>& out, const std::vector<uint8_t>& v) {
    out.insert(out.end(), v.begin(), v.end());
}
}  // namespace

// LoadPictureRGBA returns 0 on success and gives rows top first, in R, G, B, A order, whatever row
// order and byte order the file stores.
TEST(Pictures, ReadTwentyFourBitFilesWithOpaqueAlpha) {
    test::TempDir dir;
    // 24-bit TGA, 2 x 2, top-left origin (descriptor 0x20), pixels B, G, R.
    std::vector<uint8_t> tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 24, 0x20};
    for (uint8_t v : {3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10}) tga.push_back(v);
    test::WriteFileBytes(dir.file("a.tga"), tga);
    int w = 0, h = 0;
    std::vector<uint8_t> px;
    ASSERT_EQ(LoadPictureRGBA(dir.file("a.tga"), &w, &h, &px), 0);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(px, (std::vector<uint8_t>{1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12,
                                        255}));

    // 24-bit BMP, 2 x 2, rows bottom first, each padded to 8 bytes.
    std::vector<uint8_t> bmp = {'B', 'M'};
    // The fields are: file size (14 + 40 + 16 = 70), reserved, pixel offset 54, info header size
    // 40, width 2 and height 2. A positive height means rows are stored bottom-up.
    Append(bmp, Le32(70));
    Append(bmp, Le32(0));
    Append(bmp, Le32(54));
    Append(bmp, Le32(40));
    Append(bmp, Le32(2));
    Append(bmp, Le32(2));
    Append(bmp, Le16(1));
    Append(bmp, Le16(24));
    // These are the info header's six remaining 32-bit fields. Only the second, the image size, is
    // non-zero (16). The first, compression, is 0 (none).
    for (int i = 0; i < 6; ++i) Append(bmp, Le32(i == 1 ? 16 : 0));
    // The bottom row (pixels 3 and 4 of the picture) comes first. Each 6-byte row is padded with 2
    // zero bytes to a multiple of 4.
    for (uint8_t v : {9, 8, 7, 12, 11, 10, 0, 0, 3, 2, 1, 6, 5, 4, 0, 0}) bmp.push_back(v);
    ASSERT_EQ(bmp.size(), 70u);
    test::WriteFileBytes(dir.file("b.bmp"), bmp);
    ASSERT_EQ(LoadPictureRGBA(dir.file("b.bmp"), &w, &h, &px), 0);
    EXPECT_EQ(px, (std::vector<uint8_t>{1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12,
                                        255}));

    // A TGA of our own writer reads back as written, alpha kept, whichever row it writes first.
    const uint8_t bgra[8] = {30, 20, 10, 40, 70, 60, 50, 80};  // 1 x 2, top first
    // Both row orders written by WriteTga32 must read back to the same top-first RGBA, alpha
    // included.
    for (bool bottomRowFirst : {true, false}) {
        ASSERT_TRUE(WriteTga32(dir.file("c.tga"), bgra, 1, 2, 4, bottomRowFirst));
        ASSERT_EQ(LoadPictureRGBA(dir.file("c.tga"), &w, &h, &px), 0);
        EXPECT_EQ(px, (std::vector<uint8_t>{10, 20, 30, 40, 50, 60, 70, 80}));
    }
}

namespace {

// The picture a file gives, or the reason it gives none.
struct Decoded {
    // status starts at -1, so a Decoded that was never filled in cannot pass as read.
    int width = 0, height = 0, status = -1;
    std::vector<uint8_t> px;
    std::string why;
};
Decoded Decode(const std::vector<uint8_t>& file) {
    Decoded d;
    // The fifth argument passes a 2^28 limit to the reader. On failure the reason is written to
    // why.
    d.status = DecodePictureRGBA(file.data(), file.size(), &d.width, &d.height, &d.px, uint64_t(1) << 28, &d.why);
    return d;
}

// Every pixel as wanted: its alpha, and its colour where it is opaque.
::testing::AssertionResult ShowsAsWanted(const test::RgbaPicture& want, const Decoded& got) {
    if (got.status != 0) return ::testing::AssertionFailure() << "not read: " << got.why;
    if (got.width != want.width || got.height != want.height)
        return ::testing::AssertionFailure() << got.width << " x " << got.height;
    for (int y = 0; y < want.height; ++y)
        for (int x = 0; x < want.width; ++x) {
            const uint8_t* a = want.at(x, y);
            const uint8_t* b = &got.px[(size_t(y) * size_t(want.width) + size_t(x)) * 4];
            // Alpha must match everywhere. Colour is compared only where alpha is non-zero, so a
            // reader may leave any colour under fully transparent pixels.
            if (a[3] != b[3] || (a[3] != 0 && std::memcmp(a, b, 3) != 0))
                return ::testing::AssertionFailure()
                       << "pixel (" << x << ", " << y << ") is " << int(b[0]) << " " << int(b[1]) << " " << int(b[2])
                       << " " << int(b[3]) << ", not " << int(a[0]) << " " << int(a[1]) << " " << int(a[2]) << " "
                       << int(a[3]);
        }
    return ::testing::AssertionSuccess();
}

// Used for the 24-bit files, which carry no alpha: every pixel is expected to read back as opaque.
test::RgbaPicture Opaque(test::RgbaPicture p) {
    for (size_t i = 3; i < p.px.size(); i += 4) p.px[i] = 255;
    return p;
}

// A PNG whose samples tell their place, and the picture they stand for (every sample to 8
// bits: the high byte of 16, scaled up from fewer; the tRNS chunk's transparent colour or
// palette alphas), by the definitions of the format.
std::pair<test::PngPicture, test::RgbaPicture> PngOfKind(int colour, int depth, bool interlaced, bool transparency,
                                                       int width, int height) {
    // Colour types follow the PNG standard: 0 grey, 2 RGB, 3 palette, 4 grey with alpha, 6 RGBA.
    test::PngPicture png;
    png.width = width;
    png.height = height;
    png.colour = colour;
    png.depth = depth;
    png.interlaced = interlaced;
    const int channels = test::PngChannels(colour);
    // top is the largest sample value at this depth. For example, depth 2 gives 3 and depth 16
    // gives 65535.
    const uint32_t top = (1u << depth) - 1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) {
                // Each sample is a hash of x, y and channel, masked to the depth. Neighbouring
                // pixels differ, so a misplaced pixel or row shows up.
                uint32_t v = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ uint32_t(c + 1) * 83492791u;
                v = (v ^ (v >> 13)) * 0x5BD1E995u;
                png.samples.push_back(uint16_t((v ^ (v >> 15)) & top));
            }
    // A palette image gets 2^depth entries, one for every value a sample can take.
    if (colour == 3)
        for (uint32_t i = 0; i <= top; ++i)
            png.palette.insert(png.palette.end(), {uint8_t(i * 13), uint8_t(255 - i * 7), uint8_t(i * 29 + 1)});
    uint16_t key[3] = {png.samples[0], png.samples[size_t(channels) - 1], png.samples[0]};
    if (transparency) {
        // The palette alphas apply to entries 0 to 3 only; later entries stay opaque.
        if (colour == 3) png.transparency = {0, 128, 255, 10};
        // A 1-bit palette has only two entries, so only two alphas are kept.
        if (colour == 3 && top == 1) png.transparency.resize(2);
        if (colour == 0 || colour == 2) {
            for (int c = 0; c < channels; ++c) key[c] = png.samples[size_t(c)];  // the first pixel's
            // Grey and RGB tRNS data hold one 16-bit big-endian value per channel, here the first
            // pixel's. Every pixel equal to it is then expected to read as transparent.
            for (int c = 0; c < channels; ++c) png.transparency.insert(png.transparency.end(), {uint8_t(key[c] >> 8), uint8_t(key[c])});
        }
    }
    test::RgbaPicture want;
    want.width = width;
    want.height = height;
    want.px.resize(size_t(width) * size_t(height) * 4);
    // 16-bit samples keep their high byte. Smaller depths scale by 255 / top, so at depth 2 the
    // value 1 gives 85.
    auto to8 = [&](uint32_t v) { return uint8_t(depth == 16 ? v >> 8 : v * 255 / top); };
    for (size_t i = 0; i < size_t(width) * size_t(height); ++i) {
        const uint16_t* s = &png.samples[i * size_t(channels)];
        uint8_t* o = &want.px[i * 4];
        const bool keyed = !png.transparency.empty() && (colour == 0 || colour == 2) &&
                           std::equal(s, s + channels, key);
        switch (colour) {
        case 0: o[0] = o[1] = o[2] = to8(s[0]), o[3] = keyed ? 0 : 255; break;
        case 2: o[0] = to8(s[0]), o[1] = to8(s[1]), o[2] = to8(s[2]), o[3] = keyed ? 0 : 255; break;
        case 3:
            std::memcpy(o, &png.palette[size_t(s[0]) * 3], 3);
            // A palette index beyond the tRNS list gets alpha 255.
            o[3] = s[0] < png.transparency.size() ? png.transparency[s[0]] : 255;
            break;
        case 4: o[0] = o[1] = o[2] = to8(s[0]), o[3] = to8(s[1]); break;
        default: o[0] = to8(s[0]), o[1] = to8(s[1]), o[2] = to8(s[2]), o[3] = to8(s[3]); break;
        }
    }
    return {png, want};
}

}  // namespace

// A picture drawn upright, as paint programs write it in every form the reader takes, lands
// upright and whole: TGA from either corner (top or bottom, left or right), plain or
// run-length, 24 or 32 bits; BMP bottom-up and top-down; PNG of every kind of pixels,
// interlaced or not; GIF in its global or a local table, interlaced or not.
TEST(Pictures, EveryFormAPaintProgramWritesLandsUpright) {
    const test::RgbaPicture picture = test::AsymmetricPicture(13, 7, true);
    // Each TGA is built in memory by a test helper and decoded straight from memory, so no file is
    // written.
    for (int bits : {24, 32})
        for (bool runLength : {false, true})
            for (uint8_t origin : {0x00, 0x20, 0x10, 0x30}) {
                SCOPED_TRACE(testing::Message() << "TGA of " << bits << " bits, run-length " << runLength
                                                << ", origin " << int(origin));
                EXPECT_TRUE(ShowsAsWanted(bits == 32 ? picture : Opaque(picture),
                                          Decode(test::TgaFile(picture, bits, runLength, origin))));
            }
    for (int bits : {24, 32})
        for (bool topDown : {false, true}) {
            SCOPED_TRACE(testing::Message() << "BMP of " << bits << " bits, top-down " << topDown);
            EXPECT_TRUE(ShowsAsWanted(bits == 32 ? picture : Opaque(picture), Decode(test::BmpFile(picture, bits, topDown))));
        }
    // These 15 pairs are every colour type and bit depth the PNG standard allows.
    const int kinds[][2] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1},
                            {3, 2}, {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};
    for (const auto& kind : kinds)
        for (bool interlaced : {false, true})
            for (bool transparency : {false, true})
                for (const auto& size : {std::pair<int, int>{13, 7}, {3, 2}, {61, 37}}) {
                    // Types 4 and 6 carry their own alpha, and the PNG standard forbids a tRNS
                    // chunk with them.
                    if (transparency && kind[0] >= 4) continue;  // alpha of its own
                    SCOPED_TRACE(testing::Message() << "PNG of colour type " << kind[0] << ", " << kind[1]
                                                    << " bits, interlaced " << interlaced << ", tRNS "
                                                    << transparency << ", " << size.first << " x " << size.second);
                    // 3 x 2 is smaller than one 8 x 8 interlace block, so some interlace passes
                    // have no pixels. 61 x 37 cuts through blocks at both edges.
                    const auto [png, want] = PngOfKind(kind[0], kind[1], interlaced, transparency, size.first, size.second);
                    EXPECT_TRUE(ShowsAsWanted(want, Decode(test::PngFile(png))));
                }
    // GIF: the picture's colours in a table, the transparent pixels of an index of their own.
    std::vector<uint8_t> palette = {0, 0, 0}, indices;
    for (size_t i = 0; i < picture.px.size(); i += 4) {
        // Transparent pixels all share index 0, whose black entry is never compared because
        // ShowsAsWanted skips colour under alpha 0.
        if (picture.px[i + 3] == 0) {
            indices.push_back(0);
            continue;
        }
        // The search starts at 1, so that an opaque black pixel is not merged with the transparent
        // index 0. Each new colour is appended and given the next index.
        size_t k = 1;
        while (k < palette.size() / 3 && !std::equal(&palette[3 * k], &palette[3 * k] + 3, &picture.px[i])) ++k;
        if (k == palette.size() / 3) palette.insert(palette.end(), &picture.px[i], &picture.px[i] + 3);
        indices.push_back(uint8_t(k));
    }
    for (bool interlaced : {false, true})
        for (bool local : {false, true}) {
            SCOPED_TRACE(testing::Message() << "GIF, interlaced " << interlaced << ", local table " << local);
            // Both a global colour table and a local one, with and without interlacing, must give
            // the same picture.
            EXPECT_TRUE(ShowsAsWanted(picture, Decode(test::GifFile(13, 7, palette, indices, 0, interlaced, local))));
        }
    // A GIF long enough for codes of every width and a full table: one of many colours.
    test::RgbaPicture large = test::AsymmetricPicture(240, 160, false);
    // 38400 pixels over a 256-entry grey table, where each index i has colour (i, i, i).
    std::vector<uint8_t> largeIndices(size_t(240) * 160), grey;
    for (int i = 0; i < 256; ++i) grey.insert(grey.end(), {uint8_t(i), uint8_t(i), uint8_t(i)});
    for (size_t i = 0; i < largeIndices.size(); ++i) {
        // Index = (x * y % 251) / (y % 3 + 1), with x = i % 240 and y = i / 240. This gives values
        // up to 250 in a pattern that changes along both axes.
        largeIndices[i] = uint8_t((i % 240) * (i / 240) % 251 / ((i / 240) % 3 + 1));
        // The expected colour is set to the grey of the chosen index. The alpha from the generated
        // picture is left as it was.
        std::fill(large.px.begin() + ptrdiff_t(4 * i), large.px.begin() + ptrdiff_t(4 * i + 3), largeIndices[i]);
    }
    EXPECT_TRUE(ShowsAsWanted(large, Decode(test::GifFile(240, 160, grey, largeIndices, -1, false, false))));
}

TEST(Pictures, MissingOrGarbageFilesGiveNoPixels) {
    test::TempDir dir;
    int w = 0, h = 0;
    std::vector<uint8_t> px = {1, 2, 3};
    // On failure px is emptied, even though it held bytes before the call.
    EXPECT_NE(LoadPictureRGBA(dir.file("none.png"), &w, &h, &px), 0);
    EXPECT_TRUE(px.empty());
    // The bytes begin like a PNG signature but stop after nine bytes.
    test::WriteFileBytes(dir.file("junk.png"), {0x89, 'P', 'N', 'G', 1, 2, 3, 4, 5});
    px = {1};
    EXPECT_NE(LoadPictureRGBA(dir.file("junk.png"), &w, &h, &px), 0);
    EXPECT_TRUE(px.empty());

    // Damaged pictures and kinds the reader does not take: refused, saying why.
    const test::RgbaPicture picture = test::AsymmetricPicture(13, 7, false);
    test::PngPicture png;
    png.width = 13;
    png.height = 7;
    // Default PngPicture fields are used, with the picture's RGBA bytes as samples.
    png.samples.assign(picture.px.begin(), picture.px.end());
    const std::vector<uint8_t> whole = test::PngFile(png);
    std::vector<uint8_t> unknown = whole;
    const uint8_t chunk[12] = {0, 0, 0, 0, 'A', 'B', 'C', 'D', 0, 0, 0, 0};
    // Offset 33 is just after the 8-byte signature and the 25-byte IHDR chunk. By PNG naming
    // rules, the upper-case first letter of ABCD marks the inserted chunk as critical.
    unknown.insert(unknown.begin() + 33, chunk, chunk + 12);
    const std::vector<uint8_t> gifOutOfTable = {'G', 'I', 'F', '8', '9', 'a', 2, 0, 2, 0, 0x80, 0, 0, 1, 2, 3, 4, 5, 6,
                                                0x2C, 0, 0, 0, 0, 2, 0, 2, 0, 0, 2, 1, 0x3C, 0, 0x3B};
    std::vector<uint8_t> gifOutside = gifOutOfTable;
    // The same file with its image moved one pixel to the right, as the test's own comment on this
    // line says.
    gifOutside[20] = 1;  // its image one pixel to the right
    std::vector<uint8_t> rleBmp = test::BmpFile(picture, 24, false);
    // Offset 30 is the BMP info header's compression field (14-byte file header + 16). Setting it
    // to 1 marks the file as run-length compressed.
    rleBmp[30] = 1;
    // Each file must give status 3, this exact message, and no pixels.
    const std::pair<std::vector<uint8_t>, const char*> refused[] = {
        {std::vector<uint8_t>(whole.begin(), whole.begin() + ptrdiff_t(whole.size() / 2)),
         "damaged PNG picture: its image data ends before its last row"},
        {unknown, "PNG picture with a chunk of an unknown kind (ABCD)"},
        {gifOutOfTable, "damaged GIF picture: a code out of its table"},
        {gifOutside, "damaged GIF picture: its image lies outside its screen"},
        {rleBmp, "a compressed BMP picture, which is not read: save it uncompressed"},
        {test::PictureHeader(".jpg", 4, 4), "a JPEG picture, which is not read: save it as TGA, BMP, PNG or GIF"},
        {{'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 4, 0, 8, 0, 3},
         "not a picture the program reads (TGA, BMP, PNG or GIF)"},
    };
    for (const auto& [file, why] : refused) {
        const Decoded d = Decode(file);
        EXPECT_EQ(d.status, 3) << why;
        EXPECT_EQ(d.why, why);
        EXPECT_TRUE(d.px.empty());
    }
    // A plain TGA cut short: the pixels it lacks are transparent black, read after read.
    std::vector<uint8_t> cut = test::TgaFile(picture, 32, false, 0x20);
    // The header plus the first 3 of the 7 rows are kept.
    cut.resize(18 + 13 * 4 * 3);
    // Decoding twice checks that the second read of the same bytes gives the same picture, so
    // nothing from the first read carries over.
    for (int again = 0; again < 2; ++again) {
        const Decoded d = Decode(cut);
        ASSERT_EQ(d.status, 0) << d.why;
        EXPECT_TRUE(std::equal(d.px.begin(), d.px.begin() + 13 * 4 * 3, picture.px.begin()));
        EXPECT_TRUE(std::all_of(d.px.begin() + 13 * 4 * 3, d.px.end(), [](uint8_t b) { return b == 0; }));
    }
}
