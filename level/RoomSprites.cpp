/*
 * Links each room sprite to a frame of a sprite list when the level's objects are built, and turns
 * those frames back into sprite-texture numbers at the save. ResolveRoomSprites returns a
 * per-room, per-sprite frame table kept index for index with the rooms' sprite vectors. Every
 * function here that removes a room sprite removes its frame in the same step, and
 * WriteRoomSpriteTextures throws when the sizes no longer match. RoomSpritesShowing counts one
 * list's uses, and the delete question and both refusals are worded from that count.
 */
#include "level/RoomSprites.h"

#include <algorithm>

#include "level/LevelErrors.h"
#include "level/LevelLog.h"
#include "level/TrLstSpr.h"
#include "platform/Messages.h"

namespace lithoscope {

namespace {

constexpr size_t kRoomSpriteTexture = 2;  // the sprite texture word of a room sprite

// The sprite textures a sequence holds, clamped to the table as its list was built.
void SequenceRange(const TrSpriteSequenceRecord& sequence, size_t available, size_t* first,
                   size_t* count) {
    // The stored length is negative, so a stored -3 gives n = 3. With offset 5 and 6 textures
    // available, first is 5 and count is min(3, 1) = 1; an offset past the table, or a length of 0
    // or less, gives an empty range.
    const int n = -int(sequence.negativeLength()), at = sequence.offset();
    *first = 0;
    *count = 0;
    if (n <= 0 || at < 0 || size_t(at) > available) return;
    *first = size_t(at);
    *count = std::min(size_t(n), available - size_t(at));
}

// Plural(1, "room", "rooms") gives "1 room"; Plural(3, ...) gives "3 rooms".
std::string Plural(size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

RoomSpritePictures ResolveRoomSprites(CTrLevel& level, const std::vector<ObjPtr<CTrLstSpr>>& lists) {
    const size_t textures = level.spriteTextures.size();
    // The first list that holds each sprite texture, and the texture's frame in it.
    std::vector<RoomSpriteFrame> holder(textures);
    // Only sequences that have a list at the same index are walked; a null list leaves its
    // textures unheld, so they go to the room-only list.
    for (size_t q = 0; q < level.spriteSequences.size() && q < lists.size(); ++q) {
        if (!lists[q]) continue;
        size_t first, count;
        SequenceRange(level.spriteSequences[q], textures, &first, &count);
        // Clamped to the list's own sprites, so frame k always indexes within the list that holds
        // it.
        count = std::min(count, lists[q]->sprites.size());
        for (size_t k = 0; k < count; ++k)
            if (!holder[first + k].list) holder[first + k] = {lists[q].get(), uint32_t(k)};
    }

    RoomSpritePictures out;
    out.frames.resize(level.rooms.size());
    std::vector<uint32_t> roomOnly;  // sprite textures no list holds, ascending
    for (size_t r = 0; r < level.rooms.size(); ++r) {
        std::vector<TrRoomSprite>& sprites = level.rooms[r].sprites;
        out.frames[r].resize(sprites.size());
        for (size_t i = 0; i < sprites.size(); ++i) {
            const uint32_t t = sprites[i].u16(kRoomSpriteTexture);
            // A texture may be pushed once per room sprite that shows it; the duplicates are
            // removed after the loop.
            if (t < textures && !holder[t].list) roomOnly.push_back(t);
            // A texture past the table leaves the default frame with no list, which the second
            // pass removes.
            if (t < textures) out.frames[r][i] = holder[t];
        }
    }
    // Sorted and unique, so a texture's position in roomOnly serves as its frame number in the
    // room-only list.
    std::sort(roomOnly.begin(), roomOnly.end());
    roomOnly.erase(std::unique(roomOnly.begin(), roomOnly.end()), roomOnly.end());
    if (!roomOnly.empty()) out.roomOnly.reset(new CTrLstSpr(roomOnly, level));

    // Frames of the textures no list holds; what is left shows nothing and goes.
    for (size_t r = 0; r < level.rooms.size(); ++r) {
        std::vector<TrRoomSprite>& sprites = level.rooms[r].sprites;
        std::vector<RoomSpriteFrame>& frames = out.frames[r];
        // Compaction happens in place: kept never passes i, so the copy never overwrites an entry
        // not yet read, and sprites and frames shrink together.
        size_t kept = 0;
        for (size_t i = 0; i < sprites.size(); ++i) {
            const uint32_t t = sprites[i].u16(kRoomSpriteTexture);
            RoomSpriteFrame f = frames[i];
            if (!f.list && out.roomOnly) {
                // The position found is used as the frame only when it names this texture and lies
                // within the room-only list's sprites.
                const auto at = std::lower_bound(roomOnly.begin(), roomOnly.end(), t);
                const size_t k = size_t(at - roomOnly.begin());
                if (at != roomOnly.end() && *at == t && k < out.roomOnly->sprites.size())
                    f = {out.roomOnly.get(), uint32_t(k)};
            }
            if (!f.list) {
                AppendLogLine(StrFormat("ERROR: room %u: sprite %u shows sprite texture %u, past the "
                                        "%u sprite textures; removed",
                                        unsigned(r), unsigned(i), unsigned(t), unsigned(textures)),
                              true);
                continue;
            }
            sprites[kept] = sprites[i];
            frames[kept++] = f;
        }
        sprites.resize(kept);
        frames.resize(kept);
    }
    return out;
}

void WriteRoomSpriteTextures(CTrLevel& level,
                             const std::unordered_map<const CTrLstSpr*, uint32_t>& firstOfList) {
    // Precondition: one frame table per room, and within each room one frame per sprite.
    if (level.roomSpriteFrames.size() != level.rooms.size())
        throw LevelError("the rooms' sprites no longer match the pictures they show");
    for (size_t r = 0; r < level.rooms.size(); ++r) {
        std::vector<TrRoomSprite>& sprites = level.rooms[r].sprites;
        const std::vector<RoomSpriteFrame>& frames = level.roomSpriteFrames[r];
        if (frames.size() != sprites.size())
            throw LevelError(StrFormat("room %u: its sprites no longer match the pictures they show",
                                       unsigned(r)));
        for (size_t i = 0; i < sprites.size(); ++i) {
            const auto at = firstOfList.find(frames[i].list);
            // The list must be one that was written (it is in firstOfList) and must still have the
            // frame. Example: a list whose first texture was written at 40, frame 2, gives sprite
            // texture 42.
            if (at == firstOfList.end() || frames[i].frame >= frames[i].list->sprites.size())
                throw LevelError(StrFormat("room %u: sprite %u shows a sprite picture the level no "
                                           "longer holds",
                                           unsigned(r), unsigned(i)));
            sprites[i].setU16(kRoomSpriteTexture, uint16_t(at->second + frames[i].frame));
        }
    }
}

RoomSpriteUse RoomSpritesShowing(const CTrLevel& level, const CTrLstSpr& list) {
    RoomSpriteUse use;
    // A room counts once however many of its sprites show the list. If frames 0 and 4 are shown,
    // framesNeeded is 5.
    for (const std::vector<RoomSpriteFrame>& room : level.roomSpriteFrames) {
        bool shown = false;
        for (const RoomSpriteFrame& f : room) {
            if (f.list != &list) continue;
            shown = true;
            ++use.sprites;
            use.framesNeeded = std::max(use.framesNeeded, f.frame + 1);
        }
        if (shown) ++use.rooms;
    }
    return use;
}

std::string SpriteDeleteQuestion(const CTrLevel& level, const CTrLstSpr& list) {
    const std::string question = "Are you sure you want to delete this sprite ?";
    const RoomSpriteUse use = RoomSpritesShowing(level, list);
    if (use.sprites == 0) return question;
    // One sprite in one room reads "1 sprite placed in a room shows its picture: that sprite will
    // be deleted too"; three sprites in two rooms read "3 sprites placed in 2 rooms show its
    // pictures: they will be deleted too".
    return question + "\n\n" + Plural(use.sprites, "sprite", "sprites") + " placed in " +
           (use.rooms == 1 ? std::string("a room") : Plural(use.rooms, "room", "rooms")) +
           (use.sprites == 1 ? " shows its picture: that sprite" : " show its pictures: they") +
           " will be deleted too.";
}

size_t DeleteRoomSpritesShowing(CTrLevel& level, const CTrLstSpr& list) {
    size_t removed = 0;
    // Walks only the rooms and sprites that have both a sprite and a frame; after the resize, each
    // room's two vectors have the same length.
    for (size_t r = 0; r < level.rooms.size() && r < level.roomSpriteFrames.size(); ++r) {
        std::vector<TrRoomSprite>& sprites = level.rooms[r].sprites;
        std::vector<RoomSpriteFrame>& frames = level.roomSpriteFrames[r];
        size_t kept = 0;
        for (size_t i = 0; i < sprites.size() && i < frames.size(); ++i) {
            if (frames[i].list == &list) {
                ++removed;
                continue;
            }
            sprites[kept] = sprites[i];
            frames[kept++] = frames[i];
        }
        sprites.resize(kept);
        frames.resize(kept);
    }
    return removed;
}

std::string SpriteImportRefusal(const CTrLevel& level, const CTrLstSpr& over, size_t frames) {
    const RoomSpriteUse use = RoomSpritesShowing(level, over);
    // The empty string means the import may go ahead. When rooms show frame 4, framesNeeded is 5:
    // a file with 5 frames passes and one with 4 is refused.
    if (use.framesNeeded <= frames) return "";
    return "Could not import this sprite: the file holds " + Plural(frames, "picture", "pictures") +
           StrFormat(", and sprites placed in the rooms show picture %u of this sprite.\n\n",
                     unsigned(use.framesNeeded)) +
           "Nothing has been changed.";
}

std::string SpriteResourceRefusal(const CTrLevel& level, const CTrLstSpr& over, size_t frames,
                                  const std::string& levelFile) {
    const RoomSpriteUse use = RoomSpritesShowing(level, over);
    if (use.framesNeeded <= frames) return "";
    // This is the same test as the import refusal, worded as one line of a report: it names the
    // source level file and the object id and ends with a newline.
    return StrFormat("Could not add sprite #%ld from level %s: it holds ", long(over.objectId),
                     levelFile.c_str()) +
           Plural(frames, "picture", "pictures") +
           StrFormat(", and sprites placed in the rooms show picture %u of the level's sprite #%ld\n",
                     unsigned(use.framesNeeded), long(over.objectId));
}

}  // namespace lithoscope
