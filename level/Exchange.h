#pragma once
// The exchanges of objects between a level and object files or other levels: an object
// imported over one of the level's, one added as a new object, one deleted, the objects of
// an "Add resource" item. Each is one function that changes the level and returns what to
// tell the user; the tree's node asks its questions first, calls it, shows the result and
// marks the document modified. The tests call the same functions.
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "level/MoveableSounds.h"
#include "platform/Messages.h"

namespace lithoscope {

class CGameCatalog;
class CTrLevel;
class CTrLstMsh;
class CTrLstSpr;
class CTrMvb;
class CTrStatMsh;
struct ResourceMenuItem;

// One box to show after an exchange.
struct ExchangeMessage {
    std::string text;
    MsgIcon icon = MsgIcon::Warning;
};

// The reason an exception gives, for an exchange or a command it ended ("not enough memory"
// for an allocation).
std::string ExceptionText(const std::exception& e);

// What an exchange did and what to tell the user.
struct ExchangeResult {
    // The level changed: the document is modified.
    bool changed = false;
    // Refused: the level is as it was. Shown as an error box, before the messages.
    std::string error;
    // Told after the change, one box each, in order: the sounds of a moveable that came in,
    // and the warnings of every check that runs after an exchange (Warn).
    std::vector<ExchangeMessage> messages;
    // What became of the sounds of the moveables that came in.
    TrSoundsTaken sounds;
    // Objects whose parts were replaced where they stand (their nodes show them anew), and
    // the lists that gained or lost objects (their collections fill again).
    std::vector<const void*> replaced;
    bool moveablesChanged = false;
    bool staticMeshesChanged = false;
    bool spritesChanged = false;

    void Warn(const std::string& text) { messages.push_back({text, MsgIcon::Warning}); }
    // Every text of the messages, one after the other (for the tests).
    std::string Texts() const;
};

// Which parts of a moveable an import takes ("Importing data").
struct MoveableParts {
    bool meshes = true;
    bool animations = true;
    // The target's dummy meshes stay dummies.
    bool keepDummies = false;
};

// A moveable (read from a file, or another level's) imported over one of the level's: the
// parts chosen go from source to target (source keeps nothing of them). With the animations
// the sounds go too (TakeMoveableSounds): the target's leave the level's list first, the
// level's own records stay for the sounds it holds; the target then carries the source's id,
// and the level's items placed with its old id take the new one. Meshes alone must be as
// many as the target's. With a catalog the target gets the description of its id.
ExchangeResult ImportMoveable(CTrLevel& level, CTrMvb& target, CTrMvb& source,
                              const MoveableParts& parts = MoveableParts(),
                              CGameCatalog* catalog = nullptr);
// The source taken in as a new moveable at the end of the level's list, with its sounds. An
// existing moveable of the same id stays.
ExchangeResult AddMoveable(CTrLevel& level, CTrMvb& source, CGameCatalog* catalog = nullptr);
// The moveable leaves the level (and is destroyed): its sounds leave the level's list, those
// the other moveables play come back; in a Tomb Raider I level the items placed with its id
// go too.
ExchangeResult DeleteMoveable(CTrLevel& level, CTrMvb& moveable);
// "Remove sounds": the moveable's sounds leave the level's list, its sound commands its
// animations; those the other moveables play come back.
ExchangeResult RemoveMoveableSounds(CTrLevel& level, CTrMvb& moveable);

// The first mesh of a mesh list put in place of mesh meshIndex of the moveable.
ExchangeResult ImportMesh(CTrLevel& level, CTrMvb& target, unsigned meshIndex, const CTrLstMsh& source);

// A static mesh over one of the level's (which keeps its id), or added; deleted.
ExchangeResult ImportStaticMesh(CTrLevel& level, CTrStatMsh& target, CTrStatMsh& source);
ExchangeResult AddStaticMesh(CTrLevel& level, CTrStatMsh& source);
ExchangeResult DeleteStaticMesh(CTrLevel& level, CTrStatMsh& mesh);

// A sprite list over one of the level's (it carries the source's id then), or added;
// deleted (in a Tomb Raider I level with the items placed with its id, and in every level with
// the rooms' sprites that show its pictures: the tree asks SpriteDeleteQuestion first). An
// import that would take away a frame the rooms show is refused.
ExchangeResult ImportSpriteList(CTrLevel& level, CTrLstSpr& target, CTrLstSpr& source);
ExchangeResult AddSpriteList(CTrLevel& level, CTrLstSpr& source);
ExchangeResult DeleteSpriteList(CTrLevel& level, CTrLstSpr& sprites);

// "Add resource": each object of the item found in source (a game level of the edition)
// goes over the level's object of that id, or in as a new one when the level has none; the
// objects not found are named. A Tomb Raider I moveable brings the sounds the level lacks
// with their waves from source's sample data (CLevelWaves), each wave copied once. Ends with "Resource(s) successfully added !" or the names of
// those not found, after the message on the sounds.
ExchangeResult AddResources(CTrLevel& level, CTrLevel& source, const ResourceMenuItem& item,
                            CGameCatalog* catalog = nullptr);
// The same with the item of the edition's "Add resource" menu of that command, its level read
// from the edition's data path. Nothing happens for no item; a level that can't be read is
// refused.
ExchangeResult AddResourcesFromLevel(CTrLevel& level, CGameCatalog& catalog, int game, int command);

}  // namespace lithoscope
