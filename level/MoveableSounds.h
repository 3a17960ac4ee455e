#pragma once
// A moveable's sounds taken into a level: which samples a sound record names there, and
// what becomes of each sound of a moveable that comes in.
//
// What a record's sample entries number depends on the level. Tomb Raider I levels hold
// their waves and an entry is a byte offset into them. Tomb Raider II and III levels, and
// their Gold editions, number the samples of the game's MAIN.SFX; each Gold edition ships
// its own, numbered otherwise. Tomb Raider IV levels hold their waves and number them in the
// game's set of samples (HeldSamples). The catalog's sound lists of II and III hold a line
// per MAIN.SFX sample, in order, each naming the sound it belongs to: so a record of those
// games can be checked against an edition (and the records of a level tell its edition).
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace lithoscope {

class CGameCatalog;
class CTrLevel;
class CTrMvb;
class CTrSoundList;
struct TrSoundRecord;

// The catalog editions whose MAIN.SFX a level of that version numbers: the base game and its
// Gold edition for Tomb Raider II and III; none for I and IV.
std::vector<int> SampleSetEditions(int32_t version);

// The sound whose samples the edition's list has at first .. first + count - 1 (one at
// least); -1 when they are not all of one sound the list knows, or the edition has no
// sample positions.
int SoundOfSamples(const CGameCatalog& catalog, int edition, uint32_t first, uint32_t count);

// The editions of SampleSetEditions(version) whose samples the list's records of that
// version number: those where the most records name the samples of their own sound, more
// than name another's; two when both fit alike. Empty when none fits (no catalog lists, no
// such records, or a game with a MAIN.SFX of its own).
std::vector<int> EditionsOfRecords(const CGameCatalog* catalog, int32_t version,
                                   const CTrSoundList& list);

// A copy of every record of the list, sample references included (an empty list for none).
std::unique_ptr<CTrSoundList> CopySoundList(const CTrSoundList* list);

// What became of the sounds of a moveable taken into a level; ids ascending.
struct TrSoundsTaken {
    // The level had them: the level's records (and samples) stay.
    std::vector<int32_t> kept;
    // The level lacked them: they came in, naming the samples of their sound in the level's
    // set; translated ones were numbered anew for the level's edition of the game.
    std::vector<int32_t> verified;
    std::vector<int32_t> translated;
    // The level lacked them and the moveable's records name no samples of theirs that the
    // level can play: left out.
    std::vector<int32_t> leftOut;
    // Played by its animations, without a sound in the level.
    std::vector<int32_t> silent;
    // Of leftOut, those left out for another reason than their numbering (Tomb Raider I:
    // their waves), with the reason.
    std::map<int32_t, std::string> leftOutWhy;
    // Tomb Raider I: the waves copied into the level's sample data, and their bytes.
    size_t wavesCopied = 0;
    uint64_t waveBytes = 0;

    bool empty() const { return leftOut.empty() && silent.empty(); }
    // Adds another moveable's ids.
    void Add(const TrSoundsTaken& other);
};

// The waves that Tomb Raider I sounds bring from another level of the game (its sample data)
// into a level during one "Add resource": each wave of the source is copied once, to the end
// of the level's sample data, and a wave the level already holds (byte for byte) is not
// copied but played where it is.
class CLevelWaves {
public:
    CLevelWaves(CTrLevel& level, const CTrLevel& source);

    const CTrLevel& source() const { return source_; }
    // The source's record of the sound, its sample entries the level's offsets of its waves,
    // the waves copied as needed; null, with why, when a wave is not whole in the source or
    // would take the level past what it holds (the level is then as it was).
    std::unique_ptr<TrSoundRecord> Bring(int32_t id, std::string* why, TrSoundsTaken& taken);

private:
    // The level's offset of a wave with those bytes (and hash), or -1.
    int64_t Held(uint64_t hash, const uint8_t* wave, size_t size) const;
    // Indexes the waves the level holds, once, at the first sound brought.
    void IndexLevel();

    CTrLevel& level_;
    const CTrLevel& source_;
    std::map<uint32_t, uint32_t> copied_;  // source offset -> level offset
    std::unordered_multimap<uint64_t, uint32_t> held_;  // the level's waves by their bytes' hash
    bool indexed_ = false;
};

// The sounds of a moveable just taken into the level (an object file, another level's
// moveable), the sounds of the one it replaced already gone from the level's list. before is
// the level's list as it was before they went (null: the list now). For each sound the
// moveable has a record of or plays:
// - the level holds it (the list before, or the map as loaded or last saved): the level's
//   record stays, the moveable takes a copy;
// - else its record comes in only when it names the samples of that sound among those the
//   level can play: Tomb Raider II and III, the same version and the samples of that sound
//   in the level's edition (checked against the catalog's lists, and against the samples
//   the level's other sounds play; a record of the game's other edition is numbered anew),
//   or, where no edition can be told, a record of the level's own version whose samples no
//   other sound of the level plays; Tomb Raider IV, samples the level holds (HeldSamples)
//   when the moveable numbers the sounds it shares with the level as the level does (level
//   editors number the game's samples each their own way); Tomb Raider I only with waves
//   (the moveable comes from another level: the source's record of the sound, its waves
//   copied by CLevelWaves::Bring), never from an object file (it carries no waves);
// - else it is left out.
// The level's list then takes the moveable's sounds and those of the other moveables back.
// A Tomb Raider I level keeps its sounds in its own list: the moveable's list is emptied, as
// a moveable built from such a level has it. The moveable then numbers only this level's
// samples, and its header says so for the files it is written to.
TrSoundsTaken TakeMoveableSounds(CTrLevel& level, CTrMvb& moveable,
                                 const CTrSoundList* before = nullptr,
                                 const CGameCatalog* catalog = nullptr, CLevelWaves* waves = nullptr);

// The one message of an import that names the sounds left out and the sounds that will be
// silent ("" when there are none); several: the sounds of more than one moveable.
std::string SoundsTakenMessage(const TrSoundsTaken& taken, bool several = false);

}  // namespace lithoscope
