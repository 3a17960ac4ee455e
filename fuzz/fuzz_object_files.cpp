// Object-file readers over arbitrary bytes: every buffer either loads or is refused with a
// level error; a loaded object serialises to an image that loads again, and imported into
// the bundled sample level the way the tree imports it, the level saves, loads again and
// saves to the same bytes: a save that fails or differs aborts.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fixtures/ObjectImport.h"
#include "platform/Files.h"

using namespace lithoscope;
using namespace lithoscope::test;

namespace {
const std::vector<uint8_t>& SampleLevel() {
    static const std::vector<uint8_t> image = [] {
        std::vector<uint8_t> bytes;
        if (!ReadWholeFile(LITHOSCOPE_SOURCE_DIR "/resources/samples/sample.tr2", bytes)) std::abort();
        return bytes;
    }();
    return image;
}

// A save that fails after an accepted import, or a second save that differs from the
// first, is a fault: what the readers and the import accept must save to a fixed point.
[[noreturn]] void Fault(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

void ImportAndSave(ObjectFileKind kind, const std::vector<uint8_t>& buffer, int way) {
    const std::vector<uint8_t>& sample = SampleLevel();
    CTrLevel level;
    level.rebuildAfterSave = false;
    if (!level.ReadFileImage(sample.data(), sample.size(), "sample.tr2", false, false)) std::abort();
    if (!ImportObjectImage(level, kind, buffer, way).empty()) return;
    std::vector<uint8_t> first;
    try {
        first = SaveImage(level);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "imported, but not saved: %s\n", e.what());
        std::abort();
    }
    CTrLevel again;
    again.rebuildAfterSave = false;
    if (!again.ReadFileImage(first.data(), first.size(), "sample.tr2", false, false))
        Fault("saved, but not loaded again");
    std::vector<uint8_t> second;
    try {
        second = SaveImage(again);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "saved and loaded again, but not saved again: %s\n", e.what());
        std::abort();
    }
    if (second != first) Fault("the second save differs from the first");
}

template <class T>
bool Reads(const std::vector<uint8_t>& buffer) {
    try {
        T object(buffer);
        std::vector<uint8_t> image = object.Serialize();
        T again(image);
        if (again.Serialize() != image) std::abort();
        return true;
    } catch (const LevelError&) {
        return false;
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> buffer(data, data + size);
    const int way = size ? data[size - 1] : 0;
    if (Reads<CTrLstMsh>(buffer)) ImportAndSave(ObjectFileKind::MeshList, buffer, way);
    if (Reads<CTrStatMsh>(buffer)) ImportAndSave(ObjectFileKind::StaticMesh, buffer, way);
    if (Reads<CTrLstSpr>(buffer)) ImportAndSave(ObjectFileKind::Sprite, buffer, way);
    if (Reads<CTrMvb>(buffer)) ImportAndSave(ObjectFileKind::Moveable, buffer, way);
    return 0;
}
