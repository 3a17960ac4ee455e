#pragma once
// Room sprites: which frame of which sprite list each one shows, built with the object
// model and written back by the save wherever that frame then stands; and what deleting a
// sprite list or importing over one does to them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "level/TrLevel.h"

namespace lithoscope {

struct RoomSpritePictures {
    std::vector<std::vector<RoomSpriteFrame>> frames;  // per room, per sprite
    ObjPtr<CTrLstSpr> roomOnly;                        // textures no sequence holds
};

// At the build, from the rooms, the sprite sequences and the lists built from them (one per
// sequence, in order). A sprite texture two sequences hold counts as the first one's. A room
// sprite past the sprite textures shows nothing the level holds: it is removed from its room
// and logged as an error.
RoomSpritePictures ResolveRoomSprites(CTrLevel& level, const std::vector<ObjPtr<CTrLstSpr>>& lists);

// At the save: each room sprite's sprite texture is the first sprite texture written for its
// list plus its frame. LevelError when a room sprite shows a list that is not written or a
// frame the list no longer has (nothing may show another picture).
void WriteRoomSpriteTextures(CTrLevel& level,
                             const std::unordered_map<const CTrLstSpr*, uint32_t>& firstOfList);

// The room sprites that show frames of a list.
struct RoomSpriteUse {
    size_t sprites = 0;
    size_t rooms = 0;
    uint32_t framesNeeded = 0;  // the highest frame shown + 1
};
RoomSpriteUse RoomSpritesShowing(const CTrLevel& level, const CTrLstSpr& list);

// The question before a sprite list is deleted: the confirmation, and when rooms show its
// pictures, that their sprites go with it.
std::string SpriteDeleteQuestion(const CTrLevel& level, const CTrLstSpr& list);
// Removes the room sprites that show the list (the delete, once the user has agreed); the
// number removed.
size_t DeleteRoomSpritesShowing(CTrLevel& level, const CTrLstSpr& list);

// Before a list is taken over by one of `frames` frames: "" when every frame that rooms
// show stays, else why the import can't be done (the level then stays as it is). As a
// message box of the sprite node's import, or as a line of the "Add resource" report.
std::string SpriteImportRefusal(const CTrLevel& level, const CTrLstSpr& over, size_t frames);
std::string SpriteResourceRefusal(const CTrLevel& level, const CTrLstSpr& over, size_t frames,
                                  const std::string& levelFile);

}  // namespace lithoscope
