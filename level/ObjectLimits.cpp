#include "level/ObjectLimits.h"

#include "level/TrLevel.h"
#include "level/TrLstSpr.h"
#include "level/TrMvb.h"
#include "platform/Messages.h"

namespace lithoscope {

namespace {

// What a save numbers level-wide for the moveables.
struct MoveableNumbers {
    uint64_t animations = 0, stateChanges = 0, ranges = 0, commandWords = 0, meshPointers = 0;

    void Add(const CTrMvb& m, int sign) {
        auto add = [sign](uint64_t& total, uint64_t n) { total += sign > 0 ? n : uint64_t(0) - n; };
        add(meshPointers, m.meshes.size());
        add(animations, uint64_t(m.animationCount()));
        for (int t = 0; t < m.animationCount(); ++t) {
            const CTRAnimTrack* tr = m.GetTrack(t);
            if (!tr) continue;
            add(stateChanges, tr->stateChanges.size());
            for (const CTRStateChange& c : tr->stateChanges) add(ranges, c.ranges.size());
            for (const TrAnimCommand& c : tr->commands)
                if (c.operandCount <= 4) add(commandWords, 1u + c.operandCount);
        }
    }
};

std::string TooMany(uint64_t n, uint64_t max, const char* what) {
    return StrFormat("the level would hold %llu %s, more than a level numbers (%llu)",
                     static_cast<unsigned long long>(n), what, static_cast<unsigned long long>(max));
}

}  // namespace

std::string WhyLevelCantTake(const CTrLevel& level, const CTrMvb& moveable, const CTrMvb* replaced) {
    MoveableNumbers n;
    for (const auto& m : level.moveableList)
        if (m && m.get() != replaced) n.Add(*m, 1);
    n.Add(moveable, 1);
    n.meshPointers += level.staticMeshList.size();
    if (n.animations > kMaxLevelAnimations) return TooMany(n.animations, kMaxLevelAnimations, "animations");
    if (n.stateChanges > kMaxCount16) return TooMany(n.stateChanges, kMaxCount16, "state changes");
    if (n.ranges > kMaxCount16) return TooMany(n.ranges, kMaxCount16, "state change ranges");
    if (n.commandWords > kMaxCount16) return TooMany(n.commandWords, kMaxCount16, "command words");
    if (n.meshPointers > kMaxCount16) return TooMany(n.meshPointers, kMaxCount16, "mesh pointers");
    return "";
}

std::string WhyLevelCantTake(const CTrLevel& level, const CTrLstSpr& sprites, const CTrLstSpr* replaced) {
    uint64_t total = sprites.sprites.size();
    for (const auto& s : level.spriteList)
        if (s && s.get() != replaced) total += s->sprites.size();
    return total > kMaxSequenceSprites ? TooMany(total, kMaxSequenceSprites, "sprites in sequences") : "";
}

}  // namespace lithoscope
