/*
 * Puts objects of another level or file into a level, or takes them out, and reports what happened
 * in an ExchangeResult. Each import or add first asks WhyLevelCantTake whether the level-wide
 * limits allow it, then clears the target or a new object and has it TakeOver the source's data.
 * Moveables that take animations also have their sounds worked out again by TakeMoveableSounds,
 * against a copy of the level's sounds made before the target's sounds leave. AddResources runs
 * these steps for each resource of a catalog entry, replacing the level's object of the same id or
 * appending one, and gathers every step's errors into one final message.
 */
#include "level/Exchange.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <vector>

#include "level/GameCatalog.h"
#include "level/ObjectLimits.h"
#include "level/RoomSprites.h"
#include "level/SoundList.h"
#include "level/TrLevel.h"
#include "level/TrLstMsh.h"
#include "level/TrLstSpr.h"
#include "level/TrMvb.h"
#include "platform/Files.h"
#include "platform/Messages.h"

namespace lithoscope {

namespace {

// Used only when meshes come without animations and the two moveables' mesh counts differ.
const char kOnlyMeshesMismatch[] =
    "Can't import only meshes from this moveable because it has a different number of meshes "
    "than the current one !";

// The items placed with that object id leave the level.
void RemoveItemsOf(CTrLevel& level, int32_t objectId) {
    // Erase-remove in one pass: the matching items move to the tail, which is then cut off, and
    // the rest keep their order.
    auto& items = level.itemList;
    items.erase(std::remove_if(items.begin(), items.end(),
                               [&](const TrItemRecord& it) { return it.objectId() == objectId; }),
                items.end());
}

void RemoveSoundsOf(CTrLevel& level, const CTrMvb& moveable) {
    // Nothing happens when either the level or the moveable has no sound list.
    if (level.soundList && moveable.sounds) level.soundList->Merge(*moveable.sounds, true);
}

// Matches by address, so only this very object is erased. False when the list does not hold it,
// and then the list is left as it was.
template <class T, class List>
bool Erase(List& list, const T& object) {
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.get() == &object; });
    if (it == list.end()) return false;
    list.erase(it);  // destroys the object
    return true;
}

// A refusal of the level-wide limits: what could not be imported, and why.
bool Refused(ExchangeResult& result, const char* what, const std::string& why) {
    // An empty reason is no refusal and leaves result untouched. With what "moveable" and why "too
    // many meshes", error becomes "Could not import this moveable:" and then, on its own line, " -
    // too many meshes".
    if (why.empty()) return false;
    result.error = std::string("Could not import this ") + what + ":\n\n - " + why;
    return true;
}

// A new object at the end of the list, taking over the source's data.
template <class T, class... Parts>
T& Append(std::vector<ObjPtr<T>>& list, T& source, Parts... parts) {
    // The new object is cleared before TakeOver. The parts go on to TakeOver as given; a new
    // moveable passes true, true.
    ObjPtr<T> object(new T);
    object->Clear(true);
    object->TakeOver(source, parts...);
    list.push_back(std::move(object));
    return *list.back();
}

// An import over a moveable, its sounds counted but not told.
ExchangeResult TakeMoveable(CTrLevel& level, CTrMvb& target, CTrMvb& source, const MoveableParts& parts,
                            CGameCatalog* catalog, CLevelWaves* waves = nullptr) {
    ExchangeResult result;
    // Meshes alone must replace the target's meshes one for one. When animations come too, this
    // check is skipped.
    if (!parts.animations && parts.meshes && source.meshCount() != target.meshCount()) {
        result.error = kOnlyMeshesMismatch;
        return result;
    }
    if (Refused(result, "moveable",
                WhyLevelCantTake(level, source, &target, parts.meshes, parts.animations)))
        return result;
    // Kept for the item loop below. When only meshes come, the old id is restored, so the items
    // end up with the id they already had.
    const int32_t oldId = target.objectId;
    // The level's sounds as they are, before the target's leave.
    std::unique_ptr<CTrSoundList> before;
    if (parts.animations) {
        // The copy is made before RemoveSoundsOf changes the list, and only when animations are
        // taken, because only then are sounds worked out again.
        before = CopySoundList(level.soundList.get());
        RemoveSoundsOf(level, target);
    }
    // It is shown as the target was.
    source.useBodyFrom = target.useBodyFrom;
    source.showWith = target.showWith;
    source.showRealMeshes = target.showRealMeshes;
    source.showAssociated = target.showAssociated;
    if (parts.keepDummies) source.CopyDummyMeshes(target);
    target.ClearParts(true, parts.meshes, parts.animations);
    target.TakeOver(source, parts.meshes, parts.animations);
    if (!parts.animations) target.objectId = oldId;
    // Runs after TakeOver, so the sounds are worked out from the target's new animations.
    if (parts.animations) result.sounds = TakeMoveableSounds(level, target, before.get(), catalog, waves);
    for (TrItemRecord& item : level.itemList)
        if (item.objectId() == oldId) item.setS16(0, int16_t(target.objectId));
    if (catalog) target.AttachCatalogEntry(*catalog, level.version, level.name);
    result.changed = true;
    result.replaced.push_back(&target);
    return result;
}

ExchangeResult TakeNewMoveable(CTrLevel& level, CTrMvb& source, CGameCatalog* catalog,
                               CLevelWaves* waves = nullptr) {
    ExchangeResult result;
    if (Refused(result, "moveable", WhyLevelCantTake(level, source, nullptr))) return result;
    CTrMvb& taken = Append(level.moveableList, source, true, true);
    if (catalog) taken.AttachCatalogEntry(*catalog, level.version, level.name);
    // A null copy: no sounds left the level for this moveable.
    result.sounds = TakeMoveableSounds(level, taken, nullptr, catalog, waves);
    result.changed = true;
    result.moveablesChanged = true;
    return result;
}

void TellSounds(ExchangeResult& result, bool several) {
    const std::string text = SoundsTakenMessage(result.sounds, several);
    // An empty text means nothing is worth telling, and no warning is added.
    if (!text.empty()) result.Warn(text);
}

// What one step of a longer exchange did, added to the whole; a refusal says which object
// of which level it was.
void Add(ExchangeResult& into, ExchangeResult&& step, std::string& errors, const char* kind, int32_t id,
         const std::string& file) {
    // Flags are ORed, so a change made by any step survives. Each step's error gets a header with
    // kind, id and file, for example "Could not add moveable #7 from level x.tr2:".
    into.changed = into.changed || step.changed;
    if (!step.error.empty())
        errors += StrFormat("Could not add %s #%ld from level %s:\n", kind, long(id), file.c_str()) + step.error + "\n";
    // step is an rvalue that is dropped afterwards, so its messages are moved, not copied.
    for (ExchangeMessage& m : step.messages) into.messages.push_back(std::move(m));
    into.sounds.Add(step.sounds);
    into.replaced.insert(into.replaced.end(), step.replaced.begin(), step.replaced.end());
    into.moveablesChanged = into.moveablesChanged || step.moveablesChanged;
    into.staticMeshesChanged = into.staticMeshesChanged || step.staticMeshesChanged;
    into.spritesChanged = into.spritesChanged || step.spritesChanged;
}

// An object of another level keeps the pixels its level's file held only where they mean
// the same here: Tomb Raider I to III hold palette entries, which another palette shows
// otherwise (the object's pixels are then indexed anew at the save).
void KeepFilePixelsOfOnePalette(const CTrLevel& level, const CTrLevel& source, CTrObjGfx& object) {
    // Version-4 levels always keep the pixels. Other versions keep them only when the two palettes
    // are byte for byte the same. Swapping with an empty vector also frees the memory, which
    // clear() would not.
    if (level.version != TrVersion4 && std::memcmp(level.palette, source.palette, sizeof level.palette) != 0)
        std::vector<uint32_t>().swap(object.filePixels);
}

}  // namespace

std::string ExchangeResult::Texts() const {
    std::string all = error;
    // The error comes first, then each message. The separator is skipped while all is still empty,
    // so there is no leading newline.
    for (const ExchangeMessage& m : messages) all += (all.empty() ? "" : "\n") + m.text;
    return all;
}

ExchangeResult ImportMoveable(CTrLevel& level, CTrMvb& target, CTrMvb& source, const MoveableParts& parts,
                              CGameCatalog* catalog) {
    ExchangeResult result = TakeMoveable(level, target, source, parts, catalog);
    TellSounds(result, false);
    return result;
}

ExchangeResult AddMoveable(CTrLevel& level, CTrMvb& source, CGameCatalog* catalog) {
    ExchangeResult result = TakeNewMoveable(level, source, catalog);
    TellSounds(result, false);
    return result;
}

ExchangeResult DeleteMoveable(CTrLevel& level, CTrMvb& moveable) {
    ExchangeResult result;
    // Done before Erase, which destroys the moveable. The id is read now for the same reason.
    RemoveSoundsOf(level, moveable);
    const int32_t id = moveable.objectId;
    if (Erase(level.moveableList, moveable)) {
        // Only version-1 levels also lose the items placed with that id.
        if (level.version == TrVersion1) RemoveItemsOf(level, id);
        result.changed = true;
        result.moveablesChanged = true;
    }
    // The sounds the other moveables play come back.
    level.MergeMoveableSounds();
    return result;
}

ExchangeResult RemoveMoveableSounds(CTrLevel& level, CTrMvb& moveable) {
    ExchangeResult result;
    RemoveSoundsOf(level, moveable);
    for (int t = 0; t < moveable.animationCount(); ++t) {
        CTRAnimTrack* track = moveable.GetTrack(t);
        if (!track) continue;
        // Walks backwards, so erasing command c does not shift the commands not yet visited.
        for (int c = track->commandTotal() - 1; c >= 0; --c) {
            const TrAnimCommand& command = track->commands[size_t(c)];
            if (!command.IsSoundCommand()) continue;
            // Code-5 commands also take their sound out of the moveable's own list; the sound is
            // the low 14 bits of operand 1.
            if (command.code == 5 && moveable.sounds) moveable.sounds->Erase(command.operands[1] & 0x3FFF);
            // Every sound command is erased, whatever its code.
            track->EraseCommand(c);
        }
    }
    level.MergeMoveableSounds();
    result.changed = true;
    result.replaced.push_back(&moveable);
    return result;
}

ExchangeResult ImportMesh(CTrLevel&, CTrMvb& target, unsigned meshIndex, const CTrLstMsh& source) {
    ExchangeResult result;
    // Only the file's first mesh (index 0) is used, and it replaces mesh meshIndex.
    if (source.meshCount() == 0) {
        result.error = "Could not import this mesh: the file holds no usable mesh.";
        return result;
    }
    // A mesh whose texels can't be packed with the others leaves the moveable as it was.
    std::string why;
    // A throw from ReplaceMesh supplies the reason. A plain false without a throw gets the default
    // reason.
    try {
        result.changed = target.ReplaceMesh(source, 0, meshIndex);
        if (!result.changed) why = "the file holds no usable mesh";
    } catch (const std::exception& e) {
        why = ExceptionText(e);
    }
    if (!result.changed) result.error = "Could not import this mesh: " + why + ".";
    else result.replaced.push_back(&target);
    return result;
}

ExchangeResult ImportStaticMesh(CTrLevel&, CTrStatMsh& target, CTrStatMsh& source) {
    ExchangeResult result;
    const int32_t id = target.objectId;
    target.Clear(true);
    target.TakeOver(source);
    target.objectId = id;  // a node keeps its id
    result.changed = true;
    result.replaced.push_back(&target);
    return result;
}

ExchangeResult AddStaticMesh(CTrLevel& level, CTrStatMsh& source) {
    ExchangeResult result;
    if (Refused(result, "static mesh", WhyLevelCantTake(level, source, nullptr))) return result;
    Append(level.staticMeshList, source);
    result.changed = true;
    result.staticMeshesChanged = true;
    return result;
}

ExchangeResult DeleteStaticMesh(CTrLevel& level, CTrStatMsh& mesh) {
    ExchangeResult result;
    // changed and staticMeshesChanged are true only when the level held this mesh.
    result.changed = result.staticMeshesChanged = Erase(level.staticMeshList, mesh);
    return result;
}

ExchangeResult ImportSpriteList(CTrLevel& level, CTrLstSpr& target, CTrLstSpr& source) {
    ExchangeResult result;
    // Two checks in turn: the level-wide limits, then whether the room sprites allow the new
    // sprite count.
    if (Refused(result, "sprite", WhyLevelCantTake(level, source, &target))) return result;
    // Never away from a picture the rooms show.
    if (std::string refused = SpriteImportRefusal(level, target, source.sprites.size()); !refused.empty()) {
        result.error = refused;
        return result;
    }
    // The list carries the source's id from now on.
    target.Clear(true);
    target.TakeOver(source);
    result.changed = true;
    result.replaced.push_back(&target);
    return result;
}

ExchangeResult AddSpriteList(CTrLevel& level, CTrLstSpr& source) {
    ExchangeResult result;
    if (Refused(result, "sprite", WhyLevelCantTake(level, source, nullptr))) return result;
    Append(level.spriteList, source);
    result.changed = true;
    result.spritesChanged = true;
    return result;
}

ExchangeResult DeleteSpriteList(CTrLevel& level, CTrLstSpr& sprites) {
    ExchangeResult result;
    const int32_t id = sprites.objectId;
    const auto& list = level.spriteList;
    // Checked first, so room sprites are deleted only for a list this level really holds.
    if (std::none_of(list.begin(), list.end(), [&](const auto& p) { return p.get() == &sprites; }))
        return result;
    // The rooms' sprites that show its pictures go with it (the user was asked).
    DeleteRoomSpritesShowing(level, sprites);
    // The room sprites are deleted first, while the list still exists.
    Erase(level.spriteList, sprites);
    if (level.version == TrVersion1) RemoveItemsOf(level, id);
    result.changed = true;
    result.spritesChanged = true;
    return result;
}

ExchangeResult AddResources(CTrLevel& level, CTrLevel& source, const ResourceMenuItem& item,
                            CGameCatalog* catalog) {
    ExchangeResult result;
    std::string errors;
    int moveables = 0;
    // A fixed buffer; snprintf cuts a line that would pass 512 bytes rather than overflow.
    char line[512];
    // Tomb Raider I sounds the level lacks come with their waves, each copied once.
    CLevelWaves waves(level, source);
    for (const CatalogResource& r : item.resources) {
        switch (r.kind) {
        case TrKindStaticMesh:
            // A static mesh of the same id in the level is replaced; without one, the mesh is
            // appended.
            if (CTrStatMsh* mesh = source.FindStaticMesh(r.id)) {
                KeepFilePixelsOfOnePalette(level, source, *mesh);
                CTrStatMsh* own = level.FindStaticMesh(r.id);
                Add(result, own ? ImportStaticMesh(level, *own, *mesh) : AddStaticMesh(level, *mesh), errors,
                    "static mesh", r.id, item.file);
            } else {
                std::snprintf(line, sizeof line, "Could not find static mesh #%ld in level %s\n", long(r.id),
                              item.file.c_str());
                errors += line;
            }
            break;
        case TrKindMoveable:
            if (CTrMvb* moveable = source.FindMoveable(r.id)) {
                KeepFilePixelsOfOnePalette(level, source, *moveable);
                CTrMvb* own = level.FindMoveable(r.id);
                Add(result,
                    own ? TakeMoveable(level, *own, *moveable, MoveableParts(), catalog, &waves)
                        : TakeNewMoveable(level, *moveable, catalog, &waves),
                    errors, "moveable", r.id, item.file);
                // Counts every moveable found in the source, refused ones included. Only more than
                // one changes the sound message.
                ++moveables;
            } else {
                std::snprintf(line, sizeof line, "Could not find moveable #%ld in level %s\n", long(r.id),
                              item.file.c_str());
                errors += line;
            }
            break;
        case TrKindSprite:
            if (CTrLstSpr* sprites = source.FindSpriteSequence(r.id)) {
                KeepFilePixelsOfOnePalette(level, source, *sprites);
                CTrLstSpr* own = level.FindSpriteSequence(r.id);
                // Only an existing list is checked here. Its refusal text goes straight into
                // errors, without the header Add would give it.
                const std::string refused =
                    own ? SpriteResourceRefusal(level, *own, sprites->sprites.size(), item.file) : std::string();
                if (!refused.empty()) errors += refused;
                else Add(result, own ? ImportSpriteList(level, *own, *sprites) : AddSpriteList(level, *sprites), errors,
                         "sprite", r.id, item.file);
            } else {
                std::snprintf(line, sizeof line, "Could not find sprite #%ld in level %s\n", long(r.id),
                              item.file.c_str());
                errors += line;
            }
            break;
        default: break;
        }
    }
    TellSounds(result, moveables > 1);
    // Success is told only when no resource was missing and no step failed.
    if (errors.empty()) result.messages.push_back({"Resource(s) successfully added !", MsgIcon::None});
    else result.messages.push_back({errors, MsgIcon::Error});
    return result;
}

std::string ExceptionText(const std::exception& e) {
    // Out-of-memory gets a plain text; any other exception gives its own what().
    if (dynamic_cast<const std::bad_alloc*>(&e)) return "not enough memory";
    return e.what();
}

ExchangeResult AddResourcesFromLevel(CTrLevel& level, CGameCatalog& catalog, int game, int command) {
    const ResourceMenuItem* item = catalog.FindResourceItem(game, command);
    if (!item) return ExchangeResult();
    const std::string folder = catalog.DataPath(game);
    // The file is looked up in the folder ignoring case. When it is not found, folder plus name is
    // still used, so a failed load names a path.
    std::string path = FindFileNoCase(folder, item->file);
    if (path.empty()) path = folder + item->file;
    // The source is destroyed when this function returns, after AddResources has taken over its
    // data.
    auto source = std::make_unique<CTrLevel>();
    if (!source->Load(path, false, true, &catalog)) {
        ExchangeResult refused;
        refused.error = "Can't load the level " + path + " to get the data";
        return refused;
    }
    // What the level takes over leaves the source empty, which then goes.
    return AddResources(level, *source, *item, &catalog);
}

}  // namespace lithoscope
