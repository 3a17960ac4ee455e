#pragma once
// What a level save writes of an object in fields narrower than the object's own: the
// readers of object files refuse what does not fit them, so that what they accept saves.
#include <cstdint>

namespace lithoscope {

// Frames of a moveable's animations are numbered from 0 in 15 bits.
constexpr uint64_t kMaxMoveableFrames = 0x8000;
// Animations are numbered in 16 bits, 0xFFFF marking a moveable without animations.
constexpr uint64_t kMaxLevelAnimations = 0xFFFE;
// State changes, their ranges and the command words of a level are numbered in 16 bits.
constexpr uint64_t kMaxLevelStateChanges = 0x10000;
constexpr uint64_t kMaxLevelRanges = 0x10000;
constexpr uint64_t kMaxLevelCommandWords = 0x10000;
// Counts of one animation, of one state change and of a moveable's meshes: 16 bits.
constexpr uint64_t kMaxCount16 = 0xFFFF;
// Face words number object textures in 15 bits.
constexpr uint64_t kMaxObjectTextures = 0x8000;
// A sprite sequence counts its sprites in 15 bits.
constexpr uint64_t kMaxSequenceSprites = 0x7FFF;

// Whether a coordinate (a box corner, a root offset) keeps its value when the save
// truncates it to 16 bits.
inline bool FitsCoordinate(float v) { return v > -32769.0f && v < 32768.0f; }

}  // namespace lithoscope

#include <string>

namespace lithoscope {

class CTrLevel;
class CTrMvb;
class CTrLstSpr;

// Why the level's save could not number what it would hold with the moveable in place of
// `replaced` (null: added): its animations, state changes, ranges, command words and mesh
// pointers all counted. "" when it can.
std::string WhyLevelCantTake(const CTrLevel& level, const CTrMvb& moveable, const CTrMvb* replaced);
// The same for a sprite list: the sprites of all sequences.
std::string WhyLevelCantTake(const CTrLevel& level, const CTrLstSpr& sprites, const CTrLstSpr* replaced);

}  // namespace lithoscope
