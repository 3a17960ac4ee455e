// Loads a level from memory, builds its object model and saves it into memory: any bytes
// must give a level or a clean refusal, and a level that loads must save.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "level/TrLevel.h"
#include "platform/Messages.h"

namespace {

// Messages of damaged levels are many: recorded, not printed.
struct Quiet {
    lithoscope::ScriptedMessageBackend messages;
    lithoscope::ScopedMessageBackend scope{&messages};
};

// A level that loads must save.
int SaveOrAbort(lithoscope::CTrLevel& level) {
    using namespace lithoscope;
    try {
        size_t n = 0;
        const std::vector<uint8_t> out = level.version == TrVersion4
                                             ? level.BuildImageTr4(&n, true, 1, false)
                                             : level.BuildImageTr123(&n, true, 1, false);
        if (out.size() != n) std::abort();
    } catch (const LevelError& e) {
        std::fprintf(stderr, "loaded, but not saved: %s\n", e.what());
        std::abort();
    }
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace lithoscope;
    static Quiet* quiet = new Quiet;
    quiet->messages.clear();
    // The extension decides where a Tomb Raider I palette stands: the one the size's parity
    // picks, then the other.
    const char* paths[2] = {"fuzz.phd", "fuzz.tub"};
    CTrLevel level;
    level.rebuildAfterSave = false;
    if (!level.ReadFileImage(data, size, paths[size & 1], false, false)) {
        if (size < 4 || data[0] != 0x20 || data[1] || data[2] || data[3]) return 0;
        CTrLevel other;
        other.rebuildAfterSave = false;
        if (!other.ReadFileImage(data, size, paths[(size & 1) ^ 1], false, false)) return 0;
        return SaveOrAbort(other);
    }
    return SaveOrAbort(level);
}
