// Object ids shared within a kind, and what the editor and a save say of them.
#include "level/ObjectIds.h"

#include <set>

#include "level/GameCatalog.h"
#include "level/TrLevel.h"
#include "level/TrLstMsh.h"
#include "level/TrLstSpr.h"
#include "level/TrMvb.h"
#include "platform/Messages.h"

namespace lithoscope {

namespace {

// The order here sets the order in which SharedObjectIds reports kinds, and the snapshot counts
// every kind in it.
constexpr int32_t kKinds[3] = {TrKindMoveable, TrKindStaticMesh, TrKindSprite};

// While the object model is built the lists are the level; after a load without it, or
// while a save has consumed it, the records are.
bool ModelBuilt(const CTrLevel& level) {
    // Having a sound list or any non-empty object list counts as built; only a level with none of
    // them reads ids from its records.
    return level.soundList || !level.moveableList.empty() || !level.staticMeshList.empty() ||
           !level.spriteList.empty();
}

// The ids of the objects of a kind, in list order.
std::vector<int32_t> IdsOf(const CTrLevel& level, int32_t kind) {
    std::vector<int32_t> ids;
    // The check is made once, so every id of one call comes from the same source. A null entry
    // keeps its place with -1, so positions stay positions in the list.
    const bool built = ModelBuilt(level);
    switch (kind) {
    case TrKindMoveable:
        if (built)
            for (const auto& m : level.moveableList) ids.push_back(m ? m->objectId : -1);
        else
            for (const TrMoveableRecord& r : level.moveables) ids.push_back(r.objectId());
        break;
    case TrKindStaticMesh:
        if (built)
            for (const auto& s : level.staticMeshList) ids.push_back(s ? s->objectId : -1);
        else
            for (const TrStaticMeshRecord& r : level.staticMeshes) ids.push_back(r.objectId());
        break;
    // Sprites, and any kind value other than the first two, take this branch.
    default:
        if (built)
            for (const auto& s : level.spriteList) ids.push_back(s ? s->objectId : -1);
        else
            for (const TrSpriteSequenceRecord& r : level.spriteSequences) ids.push_back(r.objectId());
        break;
    }
    return ids;
}

std::vector<int32_t> ItemIds(const CTrLevel& level) {
    std::vector<int32_t> ids;
    // The same built-or-records rule as IdsOf applies, so the item ids a snapshot takes before a
    // command line up index by index with those read after it.
    for (const TrItemRecord& item : ModelBuilt(level) ? level.itemList : level.items) ids.push_back(item.objectId());
    return ids;
}

// Static meshes of the rooms that place the id (their mesh id: the last word of the record).
size_t RoomStaticsPlacing(const CTrLevel& level, int32_t id) {
    const size_t at = level.version == TrVersion1 ? 16 : 18;
    size_t n = 0;
    for (const TrRoomRecord& room : level.rooms)
        for (const TrRoomStatic& s : room.statics) n += id >= 0 && id <= 0xFFFF && s.u16(at) == id;
    return n;
}

// The name the tree gives the object at that place of its list.
std::string TreeName(const CTrLevel& level, int32_t kind, size_t at, int32_t id, CGameCatalog* catalog) {
    const int game = CGameCatalog::GameIndexFromVersion(level.version);
    std::string name;
    if (kind == TrKindMoveable) {
        // A built moveable's own catalog entry is used first, then a catalog lookup by game, level
        // name and id. Failing both, id 7 gives "Moveable #007".
        const CTrMvb* mvb = ModelBuilt(level) && at < level.moveableList.size() ? level.moveableList[at].get() : nullptr;
        if (mvb && mvb->catalogEntry) name = mvb->catalogEntry->name;
        else if (catalog) name = catalog->GetMoveableEntry(game, level.name, id)->name;
        if (name.empty()) name = StrFormat("Moveable #%.3d", int(id));
    } else if (kind == TrKindStaticMesh) {
        // With a catalog, the entry's name is used as it stands; without one, a numbered fallback
        // is used.
        name = catalog ? catalog->GetStaticMeshEntry(game, level.name, id).name : StrFormat("Static_mesh #%.3d", int(id));
    } else {
        name = catalog ? catalog->GetSpriteEntry(game, level.name, id).name : StrFormat("Sprite #%.3d", int(id));
    }
    return name;
}

const char* KindWord(int32_t kind, bool plural) {
    switch (kind) {
    case TrKindMoveable: return plural ? "moveables" : "moveable";
    case TrKindStaticMesh: return plural ? "static meshes" : "static mesh";
    default: return plural ? "sprites" : "sprite";
    }
}

std::string CountWord(size_t n) {
    // Only two and three are spelled out, since the count opens a sentence. A shared id always has
    // at least two objects.
    return n == 2 ? "Two" : n == 3 ? "Three" : std::to_string(n);
}

// "a", "a and b", "a, b and c".
std::string JoinAnd(const std::vector<std::string>& parts) {
    std::string out;
    // For {"a","b","c"}, the first part takes no separator, middle ones take ", " and the last
    // takes " and ", giving "a, b and c". An empty vector gives "".
    for (size_t i = 0; i < parts.size(); ++i)
        out += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
    return out;
}

// The objects of one shared id, and what places it. before: the item ids before the
// command (null for none), to say which items it moved onto the id.
std::string Describe(const CTrLevel& level, const SharedObjectId& shared, CGameCatalog* catalog,
                     const std::vector<int32_t>* before) {
    // The total is the whole list of the kind, so a place reads "moveable 3 of 10". Positions are
    // zero-based, hence at + 1.
    const size_t total = IdsOf(level, shared.kind).size();
    std::vector<std::string> names;
    for (size_t at : shared.positions)
        names.push_back(StrFormat("\"%s\" (%s %zu of %zu)", TreeName(level, shared.kind, at, shared.objectId, catalog).c_str(),
                                  KindWord(shared.kind, false), at + 1, total));
    std::string text = StrFormat("%s %s have the object id %d: ", CountWord(names.size()).c_str(),
                                 KindWord(shared.kind, true), int(shared.objectId)) +
                       JoinAnd(names) + ".";
    // Static meshes are placed by the rooms' statics, not by items, so this branch returns before
    // any item is looked at.
    if (shared.kind == TrKindStaticMesh) {
        const size_t n = RoomStaticsPlacing(level, shared.objectId);
        if (n > 0)
            text += StrFormat("\n%zu static mesh%s of the rooms place%s object id %d.", n, n == 1 ? "" : "es",
                              n == 1 ? "s" : "", int(shared.objectId));
        return text;
    }
    // Moveables and sprites: items place both by the one id.
    const std::vector<int32_t> items = ItemIds(level);
    size_t placing = 0, moved = 0;
    std::set<int32_t> from;
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i] != shared.objectId) continue;
        ++placing;
        // Earlier ids are compared only when the item count is unchanged, because otherwise index
        // i may not be the same item. An item counts as moved when its id differed before.
        if (before && before->size() == items.size() && (*before)[i] != shared.objectId) {
            ++moved;
            from.insert((*before)[i]);
        }
    }
    // When no item places the id, the text ends with the objects' sentence.
    if (placing == 0) return text;
    text += StrFormat("\n%zu item%s of the level place%s object id %d", placing, placing == 1 ? "" : "s",
                      placing == 1 ? "s" : "", int(shared.objectId));
    if (moved > 0) {
        std::vector<std::string> ids;
        for (int32_t id : from) ids.push_back(std::to_string(id));
        const std::string old = "object id " + JoinAnd(ids);
        // Suppose three items place id 5. If all three held ids 2 or 4 before, this adds "; before
        // this change they placed object id 2 and 4.". If only one did, it adds "; 1 of them
        // placed object id 2 before this change.".
        text += moved == placing
                    ? StrFormat("; before this change %s %s.", placing == 1 ? "it placed" : "they placed", old.c_str())
                    : StrFormat("; %zu of them placed %s before this change.", moved, old.c_str());
    } else {
        text += ".";
    }
    return text;
}

}  // namespace

std::vector<SharedObjectId> SharedObjectIds(const CTrLevel& level) {
    std::vector<SharedObjectId> out;
    for (int32_t kind : kKinds) {
        std::map<int32_t, std::vector<size_t>> places;
        const std::vector<int32_t> ids = IdsOf(level, kind);
        // The map keeps ids ascending and each id's positions in list order. Only ids with two or
        // more positions are reported.
        for (size_t i = 0; i < ids.size(); ++i) places[ids[i]].push_back(i);
        for (auto& [id, at] : places)
            if (at.size() > 1) out.push_back({kind, id, at});
    }
    return out;
}

ObjectIdSnapshot::ObjectIdSnapshot(const CTrLevel& level) : itemIds_(ItemIds(level)) {
    for (int32_t kind : kKinds)
        for (int32_t id : IdsOf(level, kind)) ++counts_[{kind, id}];
}

std::vector<SharedObjectId> ObjectIdSnapshot::NewlyShared(const CTrLevel& level) const {
    std::vector<SharedObjectId> out;
    for (SharedObjectId& shared : SharedObjectIds(level)) {
        const auto was = counts_.find({shared.kind, shared.objectId});
        // An id is reported when it was unknown before or more objects hold it now. Two holders
        // before and two after is not repeated; two growing to three is.
        if (was == counts_.end() || was->second < shared.positions.size()) out.push_back(std::move(shared));
    }
    return out;
}

std::string ObjectIdSnapshot::Message(const CTrLevel& level, CGameCatalog* catalog) const {
    const std::vector<SharedObjectId> news = NewlyShared(level);
    if (news.empty()) return std::string();
    std::string text;
    for (const SharedObjectId& shared : news) text += Describe(level, shared, catalog, &itemIds_) + "\n\n";
    // "both" is used only when exactly one id is shared by exactly two objects.
    const bool both = news.size() == 1 && news[0].positions.size() == 2;
    return text + StrFormat("The level keeps %s, but the game takes only one object of a kind for each id: "
                            "give one of them another id (Object Id in the toolbox). Items and the rooms' static "
                            "meshes keep the ids they place.",
                            both ? "both" : "them all");
}

std::string SharedIdsSaveQuestion(const CTrLevel& level, CGameCatalog* catalog) {
    const std::vector<SharedObjectId> shared = SharedObjectIds(level);
    if (shared.empty()) return std::string();
    std::string text = "Objects of this level share an object id:\n\n";
    // Passing no earlier item ids means the save question never says which items were moved onto
    // an id.
    for (const SharedObjectId& s : shared) text += Describe(level, s, catalog, nullptr) + "\n\n";
    return text + "The game takes only one object of a kind for each id. Save the level anyway?";
}

}  // namespace lithoscope
