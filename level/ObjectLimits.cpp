#include "level/ObjectLimits.h"

#include <vector>

#include "level/TrLevel.h"
#include "level/TrLstSpr.h"
#include "level/TrMvb.h"
#include "platform/Messages.h"

namespace lithoscope {

namespace {

std::string TooMany(uint64_t n, uint64_t max, const char* what) {
    return StrFormat("the level would hold %llu %s, more than a level numbers (%llu)",
                     static_cast<unsigned long long>(n), what, static_cast<unsigned long long>(max));
}

// What a save numbers level-wide, object by object in the save's order: the first of each
// object's state changes, ranges, command words and mesh pointers in a 16-bit field, and
// the totals a load takes again.
class Numbering {
public:
    void Animations(const CTrMvb& m) {
        for (int t = 0; t < m.animationCount(); ++t) {
            First(stateChanges_, "an animation", "state change");
            First(commandWords_, "an animation", "command word");
            const CTRAnimTrack* tr = m.GetTrack(t);
            if (!tr) continue;
            for (const CTRStateChange& c : tr->stateChanges) {
                First(ranges_, "a state change", "range");
                ranges_ += c.ranges.size();
            }
            stateChanges_ += tr->stateChanges.size();
            // Commands without an operand count are not written.
            for (const TrAnimCommand& c : tr->commands)
                if (c.operandCount <= 4) commandWords_ += 1u + c.operandCount;
        }
        animations_ += uint64_t(m.animationCount());
    }
    void Meshes(const char* holder, size_t n) {
        First(meshPointers_, holder, "mesh pointer");
        meshPointers_ += n;
    }
    std::string Why() const {
        if (!why_.empty()) return why_;
        if (animations_ > kMaxLevelAnimations) return TooMany(animations_, kMaxLevelAnimations, "animations");
        if (stateChanges_ > kMaxLevelStateChanges)
            return TooMany(stateChanges_, kMaxLevelStateChanges, "state changes");
        if (ranges_ > kMaxLevelRanges) return TooMany(ranges_, kMaxLevelRanges, "state change ranges");
        if (commandWords_ > kMaxLevelCommandWords)
            return TooMany(commandWords_, kMaxLevelCommandWords, "command words");
        if (meshPointers_ > kMaxLevelMeshPointers)
            return TooMany(meshPointers_, kMaxLevelMeshPointers, "mesh pointers");
        return "";
    }

private:
    void First(uint64_t at, const char* holder, const char* what) {
        if (why_.empty() && at > kMaxCount16)
            why_ = StrFormat("%s would begin at %s %llu of the level, past the last 16 bits number (%llu)",
                             holder, what, static_cast<unsigned long long>(at),
                             static_cast<unsigned long long>(kMaxCount16));
    }

    uint64_t animations_ = 0, stateChanges_ = 0, ranges_ = 0, commandWords_ = 0, meshPointers_ = 0;
    std::string why_;
};

// The level with a moveable or a static mesh put in place of another (or added).
struct Placing {
    const CTrMvb* moveable = nullptr;
    const CTrMvb* replaced = nullptr;
    bool meshes = true, animations = true;
    const CTrStatMsh* staticMesh = nullptr;
    const CTrStatMsh* replacedStatic = nullptr;
};

std::string WhyLevelCantHold(const CTrLevel& level, const Placing& p) {
    // Of each moveable in turn: whose animations and whose meshes the level would hold.
    std::vector<std::pair<const CTrMvb*, const CTrMvb*>> parts;
    for (const auto& m : level.moveableList) {
        if (!m) continue;
        const bool swapped = p.moveable && m.get() == p.replaced;
        parts.push_back({swapped && p.animations ? p.moveable : m.get(),
                         swapped && p.meshes ? p.moveable : m.get()});
    }
    if (p.moveable && !p.replaced) parts.push_back({p.moveable, p.moveable});
    Numbering n;
    // The save numbers the animations of every moveable, then their meshes, then one mesh
    // pointer for each static mesh.
    for (const auto& part : parts) n.Animations(*part.first);
    for (const auto& part : parts) n.Meshes("a moveable", part.second->meshes.size());
    size_t statics = (p.staticMesh && !p.replacedStatic) ? 1 : 0;
    for (const auto& s : level.staticMeshList) statics += s ? 1 : 0;
    for (size_t i = 0; i < statics; ++i) n.Meshes("a static mesh", 1);
    return n.Why();
}

}  // namespace

std::string WhyLevelCantTake(const CTrLevel& level, const CTrMvb& moveable, const CTrMvb* replaced,
                             bool meshes, bool animations) {
    Placing p;
    p.moveable = &moveable;
    p.replaced = replaced;
    p.meshes = meshes || !replaced;
    p.animations = animations || !replaced;
    return WhyLevelCantHold(level, p);
}

std::string WhyLevelCantTake(const CTrLevel& level, const CTrStatMsh& mesh, const CTrStatMsh* replaced) {
    Placing p;
    p.staticMesh = &mesh;
    p.replacedStatic = replaced;
    return WhyLevelCantHold(level, p);
}

std::string WhyLevelCantTake(const CTrLevel& level, const CTrLstSpr& sprites, const CTrLstSpr* replaced) {
    uint64_t total = sprites.sprites.size();
    for (const auto& s : level.spriteList)
        if (s && s.get() != replaced) total += s->sprites.size();
    if (total > kMaxSequenceSprites) return TooMany(total, kMaxSequenceSprites, "sprites in sequences");
    // The sprites only rooms show are written after them.
    if (level.roomOnlySprites) total += level.roomOnlySprites->sprites.size();
    return total > kMaxSpriteTextures ? TooMany(total, kMaxSpriteTextures, "sprite textures") : "";
}

}  // namespace lithoscope
