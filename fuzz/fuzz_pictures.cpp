// The picture reader over arbitrary bytes: every buffer is read or refused with a reason;
// one that is read gives exactly its declared pixels, never more than the bound, and reads
// the same again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/Pictures.h"

using namespace lithoscope;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr uint64_t kMaxPixels = uint64_t(1) << 20;
    int w = 0, h = 0;
    std::vector<uint8_t> px;
    std::string why;
    const int r = DecodePictureRGBA(data, size, &w, &h, &px, kMaxPixels, &why);
    if (r == 0) {
        if (w <= 0 || h <= 0 || uint64_t(w) * uint64_t(h) > kMaxPixels) std::abort();
        if (px.size() != size_t(w) * size_t(h) * 4 || !why.empty()) std::abort();
        int w2 = 0, h2 = 0;
        std::vector<uint8_t> again;
        if (DecodePictureRGBA(data, size, &w2, &h2, &again, kMaxPixels) != 0 || again != px) std::abort();
    } else if ((r != 3 && r != 4) || !px.empty() || why.empty()) {
        std::abort();
    }
    return 0;
}
