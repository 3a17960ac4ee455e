#pragma once
// Object ids held by more than one object of a kind. A game keeps one moveable, one static
// mesh and one sprite list of each id, so a level with two is not what its author meant: the
// editor says so after each command that makes such a pair, and a save asks before writing.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace lithoscope {

class CGameCatalog;
class CTrLevel;

struct SharedObjectId {
    int32_t kind = 0;  // TrKindMoveable, TrKindStaticMesh or TrKindSprite
    int32_t objectId = 0;
    std::vector<size_t> positions;  // places in the level's list of the kind, two or more
};

// Every id that two or more objects of one kind hold: moveables, static meshes, then sprite
// lists, each by id. Read from the object lists while the object model is built, else from
// the level's records.
std::vector<SharedObjectId> SharedObjectIds(const CTrLevel& level);

// The level's ids as they stand before a command, to tell afterwards what it made shared.
class ObjectIdSnapshot {
public:
    explicit ObjectIdSnapshot(const CTrLevel& level);
    // The ids that more objects of a kind hold now than before, two or more.
    std::vector<SharedObjectId> NewlyShared(const CTrLevel& level) const;
    // What to tell the user of them: each object named as the tree names it, with its place,
    // and the items that place the id; "" when the command shared no id. The catalog may be
    // null.
    std::string Message(const CTrLevel& level, CGameCatalog* catalog) const;

private:
    std::map<std::pair<int32_t, int32_t>, size_t> counts_;  // (kind, id) -> objects
    std::vector<int32_t> itemIds_;
};

// The question a save of a level with shared ids asks before it writes; "" when no id is
// shared.
std::string SharedIdsSaveQuestion(const CTrLevel& level, CGameCatalog* catalog);

}  // namespace lithoscope
