#pragma once
// What a level save writes of an object in fields narrower than the object's own: the
// readers of object files refuse what does not fit them, so that what they accept saves.
#include <cstdint>
#include <string>

namespace lithoscope {

// Frames of a moveable's animations are numbered from 0 in 15 bits.
constexpr uint64_t kMaxMoveableFrames = 0x8000;
// Animations are numbered in 16 bits, 0xFFFF marking a moveable without animations.
constexpr uint64_t kMaxLevelAnimations = 0xFFFE;
// State changes, their ranges, the command words and the mesh pointers of a level are
// numbered in 16 bits: at most 0x10000, each object's first at most 0xFFFF.
constexpr uint64_t kMaxLevelStateChanges = 0x10000;
constexpr uint64_t kMaxLevelRanges = 0x10000;
constexpr uint64_t kMaxLevelCommandWords = 0x10000;
constexpr uint64_t kMaxLevelMeshPointers = 0x10000;
// Counts of one animation, of one state change and of a moveable's meshes: 16 bits.
constexpr uint64_t kMaxCount16 = 0xFFFF;
// A level loads the commands of an animation that has fewer than 256.
constexpr uint64_t kMaxAnimationCommands = 255;
// An object built from a level numbers its textures in 14 bits.
constexpr uint64_t kMaxObjectTextures = 0x4000;
// A sprite sequence counts its sprites in 15 bits.
constexpr uint64_t kMaxSequenceSprites = 0x7FFF;
// Room sprites number the sprite textures (the sequences' and the rooms' own) in 15 bits.
constexpr uint64_t kMaxSpriteTextures = 0x8000;

// Whether a coordinate (a box corner, a root offset) keeps its value when the save
// truncates it to 16 bits.
inline bool FitsCoordinate(float v) { return v > -32769.0f && v < 32768.0f; }

class CTrLevel;
class CTrMvb;
class CTrStatMsh;
class CTrLstSpr;

// Why the level's save could not number what it would hold, or a load of it take again,
// with the moveable in place of `replaced` (null: added after the others), taking its
// meshes, its animations or both (what it does not take stays the replaced one's): its
// animations, state changes, ranges, command words and mesh pointers counted, and each
// object's first of them placed as the save places it. "" when it can.
std::string WhyLevelCantTake(const CTrLevel& level, const CTrMvb& moveable, const CTrMvb* replaced,
                             bool meshes = true, bool animations = true);
// The same for a static mesh: its mesh pointer follows those of every moveable.
std::string WhyLevelCantTake(const CTrLevel& level, const CTrStatMsh& mesh, const CTrStatMsh* replaced);
// The same for a sprite list: the sprites of all sequences.
std::string WhyLevelCantTake(const CTrLevel& level, const CTrLstSpr& sprites, const CTrLstSpr* replaced);

}  // namespace lithoscope
