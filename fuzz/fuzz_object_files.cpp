// Object-file readers over arbitrary bytes: every buffer either loads or is refused with a
// level error; a loaded object serialises to an image that loads again, and imported into
// the bundled sample level the way the tree imports it, the level saves, loads again and
// saves to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fixtures/ObjectImport.h"
#include "level/Fragment.h"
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

void ImportAndSave(ObjectFileKind kind, const std::vector<uint8_t>& buffer, int way) {
    const std::vector<uint8_t>& sample = SampleLevel();
    CTrLevel level;
    level.rebuildAfterSave = false;
    if (!level.ReadFileImage(sample.data(), sample.size(), "sample.tr2", false, false)) std::abort();
    if (!ImportObjectImage(level, kind, buffer, way).empty()) return;
    std::vector<uint8_t> first;
    try {
        first = SaveImage(level);
    } catch (const FragmentPackError& e) {
        // Only a bound of the level may stop the save of what the reader accepted.
        if (std::strstr(e.what(), "outside")) std::abort();
        return;
    } catch (const LevelError&) {
        return;
    }
    CTrLevel again;
    again.rebuildAfterSave = false;
    if (!again.ReadFileImage(first.data(), first.size(), "sample.tr2", false, false)) std::abort();
    if (SaveImage(again) != first) std::abort();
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
