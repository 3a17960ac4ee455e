#include "level/MoveableSounds.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <set>

#include "level/GameCatalog.h"
#include "level/LevelBounds.h"
#include "level/SoundList.h"
#include "level/TrLevel.h"
#include "level/TrMvb.h"
#include "platform/Messages.h"

namespace lithoscope {

namespace {

// Catalog editions whose sound lists hold a line per MAIN.SFX sample.
constexpr int kTr2 = 2, kTr2Gold = 3, kTr3 = 4, kTr3Gold = 5;

bool HasSamplePositions(int edition) { return edition >= kTr2 && edition <= kTr3Gold; }

// The lists keep the samples between two known sounds that no sound is known to own under
// the first sound that may own them, named so: they are nobody's for a check.
bool Identified(const SoundNameEntry& e) { return e.name.rfind("Unidentified samples", 0) != 0; }

// How the samples of a record stand in an edition's list.
enum class Fit { Own, Other, Unknown };

Fit FitOf(const CGameCatalog& catalog, int edition, int32_t id, uint32_t first, uint32_t count) {
    if (!HasSamplePositions(edition)) return Fit::Unknown;
    const std::vector<SoundNameEntry>& sounds = catalog.SoundNames(edition);
    const uint64_t end = uint64_t(first) + std::max<uint32_t>(count, 1);
    bool own = true;
    for (size_t k = 0; k < sounds.size(); ++k) {
        const SoundNameEntry& e = sounds[k];
        if (e.sampleCount <= 0 || e.firstSample < 0) continue;
        const uint64_t from = uint64_t(e.firstSample), to = from + uint64_t(e.sampleCount);
        if (to <= first || from >= end) continue;
        if (!Identified(e)) return Fit::Unknown;
        // Lines of this sound among the record's; all of them must be.
        if (int32_t(k) != id || from > first || to < end) own = false;
    }
    // Lines past the list: not known.
    uint64_t lines = 0;
    for (const SoundNameEntry& e : sounds)
        if (e.sampleCount > 0 && e.firstSample >= 0)
            lines = std::max<uint64_t>(lines, uint64_t(e.firstSample) + uint64_t(e.sampleCount));
    if (end > lines) return Fit::Unknown;
    return own ? Fit::Own : Fit::Other;
}

// The samples of sound id in the edition's list, when the list knows them.
std::optional<std::pair<uint32_t, uint32_t>> SamplesOfSound(const CGameCatalog& catalog, int edition,
                                                            int32_t id) {
    if (!HasSamplePositions(edition) || id < 0) return std::nullopt;
    const std::vector<SoundNameEntry>& sounds = catalog.SoundNames(edition);
    if (size_t(id) >= sounds.size()) return std::nullopt;
    const SoundNameEntry& e = sounds[size_t(id)];
    if (e.sampleCount <= 0 || e.firstSample < 0 || !Identified(e)) return std::nullopt;
    return std::make_pair(uint32_t(e.firstSample), uint32_t(e.sampleCount));
}

// Whether the level plays the samples a record of its own list or map names.
bool Playable(const CTrLevel& level, const TrSoundRecord& r) {
    if (r.sampleVersion != level.version) return false;
    if (r.internalIndex < 0 || r.internalIndex >= CTrSoundList::MapSlots(level)) return false;
    if (level.version == TrVersion4) return HeldSamples(level, r).held;
    if (level.version == TrVersion1) {
        // A copy without its references names its first wave only.
        const size_t checked = r.sampleRefs.empty() ? std::min<size_t>(r.sampleCount, 1) : r.sampleRefs.size();
        for (size_t j = 0; j < checked; ++j)
            if (SampleWaveSize(level, r.GetSampleRef(j)) == 0) return false;
    }
    return true;
}

// The level's own record of a sound, with its references: the list's as it was, or the
// map's as loaded or last saved. Null when the level has none it can play.
std::unique_ptr<TrSoundRecord> LevelRecordOf(const CTrLevel& level, int32_t id, const CTrSoundList* was) {
    if (was)
        if (const TrSoundRecord* r = was->Find(id); r && Playable(level, *r))
            return std::make_unique<TrSoundRecord>(*r);
    std::unique_ptr<TrSoundRecord> mapped = CTrSoundList::MappedRecord(level, id);
    if (mapped && Playable(level, *mapped)) return mapped;
    return nullptr;
}

// The checks a record of a sound the level lacks must pass to come in.
class SampleSetCheck {
public:
    SampleSetCheck(const CTrLevel& level, const CTrSoundList& levelSounds, const CTrSoundList& moveableSounds,
                   const CGameCatalog* catalog)
        : level_(level), catalog_(catalog) {
        if (level.version == TrVersion4) {
            // Level editors number the game's samples in sets of their own: the moveable's
            // numbers are the level's only if they agree on the sounds both have.
            int agree = 0, disagree = 0;
            for (const auto& [id, r] : moveableSounds)
                if (const TrSoundRecord* own = levelSounds.Find(id); own && r->sampleVersion == TrVersion4)
                    (own->firstSample == r->firstSample ? agree : disagree) += 1;
            sameNumbers_ = disagree == 0 || agree > disagree;
            return;
        }
        if (level.version != TrVersion2 && level.version != TrVersion3) return;
        levelEditions_ = EditionsOfRecords(catalog, level.version, levelSounds);
        moveableEditions_ = EditionsOfRecords(catalog, level.version, moveableSounds);
        // Which sound plays each sample in this level.
        for (const auto& [id, r] : levelSounds)
            for (uint32_t j = 0; j < r->sampleCount; ++j) {
                auto [at, fresh] = owner_.emplace(r->GetSampleRef(j), id);
                if (!fresh && at->second != id) at->second = -1;  // several sounds
            }
    }

    // The record as it comes in, or none.
    std::optional<TrSoundRecord> Verified(const TrSoundRecord& r, bool* translated) const {
        *translated = false;
        const int32_t id = r.internalIndex;
        if (id < 0 || id >= CTrSoundList::MapSlots(level_) || r.sampleVersion != level_.version)
            return std::nullopt;
        TrSoundRecord in = r.CopyWithoutRefs();
        switch (level_.version) {
        case TrVersion4:
            if (sameNumbers_ && HeldSamples(level_, r).held) return in;
            return std::nullopt;
        case TrVersion2:
        case TrVersion3: break;
        default: return std::nullopt;  // Tomb Raider I: the waves are another level's
        }
        if (!levelEditions_.empty() && catalog_) {
            bool asIs = true;
            for (int e : levelEditions_)
                asIs = asIs && FitOf(*catalog_, e, id, r.firstSample, r.sampleCount) == Fit::Own;
            if (!asIs) {
                // Numbered for the game's other edition: the same sound at this edition's samples.
                if (moveableEditions_.size() != 1 ||
                    FitOf(*catalog_, moveableEditions_[0], id, r.firstSample, r.sampleCount) != Fit::Own)
                    return std::nullopt;
                std::optional<std::pair<uint32_t, uint32_t>> at;
                for (int e : levelEditions_) {
                    const auto samples = SamplesOfSound(*catalog_, e, id);
                    if (!samples || (at && *at != *samples)) return std::nullopt;
                    at = samples;
                }
                in.firstSample = at->first;
                in.sampleCount = uint16_t(at->second);
                in.flags = WithSampleCount(in.flags, at->second);
                *translated = true;
            }
        }
        // Samples another sound of the level plays are not this one's.
        for (uint32_t j = 0; j < in.sampleCount; ++j) {
            auto it = owner_.find(in.firstSample + j);
            if (it != owner_.end() && it->second != id) return std::nullopt;
        }
        return in;
    }

private:
    const CTrLevel& level_;
    const CGameCatalog* catalog_;
    std::vector<int> levelEditions_;
    std::vector<int> moveableEditions_;
    std::map<uint32_t, int32_t> owner_;
    bool sameNumbers_ = true;
};

std::string IdList(const std::vector<int32_t>& ids) {
    std::string text;
    for (int32_t id : ids) text += (text.empty() ? "#" : ", #") + std::to_string(id);
    return text;
}

void AddIds(std::vector<int32_t>& into, const std::vector<int32_t>& more) {
    std::set<int32_t> all(into.begin(), into.end());
    all.insert(more.begin(), more.end());
    into.assign(all.begin(), all.end());
}

// FNV-1a of a wave's bytes.
uint64_t WaveHash(const uint8_t* bytes, size_t size) {
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < size; ++i) h = (h ^ bytes[i]) * 1099511628211ull;
    return h;
}

}  // namespace

CLevelWaves::CLevelWaves(CTrLevel& level, const CTrLevel& source) : level_(level), source_(source) {}

void CLevelWaves::IndexLevel() {
    if (indexed_) return;
    indexed_ = true;
    // The waves the level holds: those its tables and its list name, and the run of waves
    // its sample data is made of; each offset once.
    std::set<uint32_t> offsets(level_.sampleIndices.begin(), level_.sampleIndices.end());
    if (level_.soundList)
        for (const auto& entry : *level_.soundList)
            offsets.insert(entry.second->sampleRefs.begin(), entry.second->sampleRefs.end());
    for (size_t at = 0, size; at < level_.sampleData.size() && (size = SampleWaveSize(level_, uint32_t(at))) != 0;
         at += size)
        offsets.insert(uint32_t(at));
    for (uint32_t offset : offsets) {
        const size_t size = SampleWaveSize(level_, offset);
        if (size == 0) continue;
        const uint8_t* wave = &level_.sampleData[offset];
        const uint64_t hash = WaveHash(wave, size);
        if (Held(hash, wave, size) < 0) held_.emplace(hash, offset);
    }
}

int64_t CLevelWaves::Held(uint64_t hash, const uint8_t* wave, size_t size) const {
    auto [from, to] = held_.equal_range(hash);
    for (auto it = from; it != to; ++it)
        if (SampleWaveSize(level_, it->second) == size && std::memcmp(&level_.sampleData[it->second], wave, size) == 0)
            return it->second;
    return -1;
}

std::unique_ptr<TrSoundRecord> CLevelWaves::Bring(int32_t id, std::string* why, TrSoundsTaken& taken) {
    why->clear();
    if (level_.version != TrVersion1 || source_.version != TrVersion1) return nullptr;
    std::unique_ptr<TrSoundRecord> r = CTrSoundList::MappedRecord(source_, id);
    if (!r) return nullptr;
    IndexLevel();
    // Each sample: the level's offset of its wave, or the source's wave to copy (a wave twice
    // in the record is copied once).
    struct Step {
        uint32_t from = 0;
        size_t size = 0;
        uint64_t hash = 0;
        int64_t at = -1;      // held by the level
        size_t same = SIZE_MAX;  // the earlier step that copies the same bytes
    };
    std::vector<Step> steps(r->sampleCount);
    uint64_t bytes = 0;
    for (size_t j = 0; j < steps.size(); ++j) {
        Step& s = steps[j];
        s.from = r->GetSampleRef(j);
        s.size = SampleWaveSize(source_, s.from);
        if (s.size == 0) {
            *why = "their waves are not whole in the level they come from";
            return nullptr;
        }
        const uint8_t* wave = &source_.sampleData[s.from];
        if (auto it = copied_.find(s.from); it != copied_.end()) {
            s.at = it->second;
        } else {
            s.hash = WaveHash(wave, s.size);
            s.at = Held(s.hash, wave, s.size);
        }
        for (size_t k = 0; s.at < 0 && k < j && s.same == SIZE_MAX; ++k)
            if (steps[k].at < 0 && steps[k].same == SIZE_MAX && steps[k].size == s.size &&
                std::memcmp(&source_.sampleData[steps[k].from], wave, s.size) == 0)
                s.same = k;
        if (s.at < 0 && s.same == SIZE_MAX) bytes += s.size;
    }
    if (bytes > 0) {
        // The file a save writes, and a load of it (its file and its sample data in memory)
        // with room for the save's work.
        const uint64_t image = level_.GetImageSizeTr123();
        if (image + bytes > kMaxLevelBytes) {
            *why = StrFormat("their waves would take the level past the %llu bytes a level holds",
                             static_cast<unsigned long long>(kMaxLevelBytes));
            return nullptr;
        }
        if (level_.memory.held() + 2 * bytes + kSaveWorkingMemory > kMaxLevelMemory) {
            *why = StrFormat("their waves would take the level past the %llu MB of memory a level takes",
                             static_cast<unsigned long long>(kMaxLevelMemory >> 20));
            return nullptr;
        }
        level_.sampleData.reserve(level_.sampleData.size() + bytes);
        level_.memory.Keep(2 * bytes);
    }
    r->sampleRefs.assign(steps.size(), 0);
    for (size_t j = 0; j < steps.size(); ++j) {
        Step& s = steps[j];
        if (s.same != SIZE_MAX) {
            s.at = steps[s.same].at;
        } else if (s.at < 0) {
            s.at = int64_t(level_.sampleData.size());
            const uint8_t* wave = &source_.sampleData[s.from];
            level_.sampleData.insert(level_.sampleData.end(), wave, wave + s.size);
            held_.emplace(s.hash, uint32_t(s.at));
            taken.wavesCopied += 1;
            taken.waveBytes += s.size;
        }
        copied_[s.from] = uint32_t(s.at);
        r->sampleRefs[j] = uint32_t(s.at);
    }
    r->firstSample = r->sampleRefs.empty() ? 0 : r->sampleRefs[0];
    r->sampleIndex = 0;
    return r;
}

std::vector<int> SampleSetEditions(int32_t version) {
    if (version == TrVersion2) return {kTr2, kTr2Gold};
    if (version == TrVersion3) return {kTr3, kTr3Gold};
    return {};
}

int SoundOfSamples(const CGameCatalog& catalog, int edition, uint32_t first, uint32_t count) {
    if (!HasSamplePositions(edition)) return -1;
    const std::vector<SoundNameEntry>& sounds = catalog.SoundNames(edition);
    for (size_t k = 0; k < sounds.size(); ++k) {
        const SoundNameEntry& e = sounds[k];
        if (e.sampleCount > 0 && e.firstSample >= 0 && uint32_t(e.firstSample) <= first &&
            first < uint64_t(e.firstSample) + uint64_t(e.sampleCount))
            return FitOf(catalog, edition, int32_t(k), first, count) == Fit::Own ? int(k) : -1;
    }
    return -1;
}

std::vector<int> EditionsOfRecords(const CGameCatalog* catalog, int32_t version, const CTrSoundList& list) {
    std::vector<int> best;
    if (!catalog) return best;
    int bestScore = 0;
    for (int e : SampleSetEditions(version)) {
        int own = 0, other = 0;
        for (const auto& [id, r] : list) {
            if (r->sampleVersion != version) continue;
            const Fit fit = FitOf(*catalog, e, id, r->firstSample, r->sampleCount);
            own += fit == Fit::Own;
            other += fit == Fit::Other;
        }
        if (own <= other) continue;
        if (own - other > bestScore) {
            best = {e};
            bestScore = own - other;
        } else if (own - other == bestScore) {
            best.push_back(e);
        }
    }
    return best;
}

std::unique_ptr<CTrSoundList> CopySoundList(const CTrSoundList* list) {
    auto copy = std::make_unique<CTrSoundList>();
    if (list)
        for (const auto& [id, r] : *list) copy->Insert(std::make_unique<TrSoundRecord>(*r));
    return copy;
}

void TrSoundsTaken::Add(const TrSoundsTaken& other) {
    AddIds(kept, other.kept);
    AddIds(verified, other.verified);
    AddIds(translated, other.translated);
    AddIds(leftOut, other.leftOut);
    AddIds(silent, other.silent);
    for (const auto& [id, why] : other.leftOutWhy) leftOutWhy.emplace(id, why);
    wavesCopied += other.wavesCopied;
    waveBytes += other.waveBytes;
}

TrSoundsTaken TakeMoveableSounds(CTrLevel& level, CTrMvb& moveable, const CTrSoundList* before,
                                 const CGameCatalog* catalog, CLevelWaves* waves) {
    TrSoundsTaken taken;
    // Tomb Raider I sounds come from another level of the game with their waves.
    if (waves && (level.version != TrVersion1 || waves->source().version != TrVersion1)) waves = nullptr;
    if (!moveable.sounds) moveable.sounds = std::make_unique<CTrSoundList>();
    const CTrSoundList* was = before ? before : level.soundList.get();
    const int slots = CTrSoundList::MapSlots(level);
    const std::vector<int32_t> played = moveable.PlayedSounds();

    // The level's own sounds, each as the level plays it.
    CTrSoundList levelSounds;
    for (int slot = 0; slot < slots; ++slot) levelSounds.Insert(LevelRecordOf(level, slot, was));
    const SampleSetCheck check(level, levelSounds, *moveable.sounds, catalog);

    std::set<int32_t> ids(played.begin(), played.end());
    for (const auto& entry : *moveable.sounds) ids.insert(entry.first);
    auto sounds = std::make_unique<CTrSoundList>();
    if (!level.soundList) level.soundList.reset(new CTrSoundList());
    // The level's list plays the record for the sound, unless it has one it can play.
    auto toLevelList = [&](const TrSoundRecord& r) {
        const TrSoundRecord* now = level.soundList->Find(r.internalIndex);
        if (now && Playable(level, *now)) return;
        level.soundList->Erase(r.internalIndex);
        level.soundList->Insert(std::make_unique<TrSoundRecord>(r));
    };
    for (int32_t id : ids) {
        if (const TrSoundRecord* mine = levelSounds.Find(id)) {
            sounds->Insert(std::make_unique<TrSoundRecord>(mine->CopyWithoutRefs()));
            // The level's own record, as it was, comes back to its list.
            toLevelList(*mine);
            taken.kept.push_back(id);
            continue;
        }
        if (waves) {
            std::string why;
            if (std::unique_ptr<TrSoundRecord> in = waves->Bring(id, &why, taken)) {
                toLevelList(*in);
                taken.verified.push_back(id);
            } else if (!why.empty()) {
                taken.leftOut.push_back(id);
                taken.leftOutWhy[id] = why;
            }
            continue;
        }
        const TrSoundRecord* record = moveable.sounds->Find(id);
        if (!record) continue;
        bool translated = false;
        if (std::optional<TrSoundRecord> in = check.Verified(*record, &translated)) {
            toLevelList(*in);
            sounds->Insert(std::make_unique<TrSoundRecord>(std::move(*in)));
            taken.verified.push_back(id);
            if (translated) taken.translated.push_back(id);
        } else {
            taken.leftOut.push_back(id);
        }
    }
    // Tomb Raider I sounds stay with the level.
    if (level.version == TrVersion1) sounds = std::make_unique<CTrSoundList>();
    moveable.sounds = std::move(sounds);
    moveable.gameVersion = uint8_t(level.version);
    level.MergeMoveableSounds();

    for (int32_t id : played) {
        const TrSoundRecord* r = level.soundList->Find(id);
        // Tomb Raider IV plays only samples of its own (the save leaves the others out).
        if (!r || id >= slots || (level.version == TrVersion4 && !HeldSamples(level, *r).held))
            taken.silent.push_back(id);
    }
    return taken;
}

std::string SoundsTakenMessage(const TrSoundsTaken& taken, bool several) {
    const std::string moveable = several ? "moveables" : "moveable";
    std::string text;
    if (!taken.silent.empty())
        text = std::string(several ? "The animations of the moveables added" : "The animations of this moveable") +
               " play sounds that this level does not have. They will be silent: " + IdList(taken.silent) + ".";
    // Those left out for their numbering, and those left out for a reason of their own.
    std::vector<int32_t> numbered;
    std::vector<std::pair<std::string, std::vector<int32_t>>> reasons;
    for (int32_t id : taken.leftOut) {
        auto why = taken.leftOutWhy.find(id);
        if (why == taken.leftOutWhy.end()) {
            numbered.push_back(id);
            continue;
        }
        auto line = std::find_if(reasons.begin(), reasons.end(), [&](const auto& r) { return r.first == why->second; });
        if (line == reasons.end()) line = reasons.insert(reasons.end(), {why->second, {}});
        line->second.push_back(id);
    }
    // Those left out are most often the silent ones: named once.
    if (!numbered.empty() && numbered == taken.silent && reasons.empty())
        return text + "\n\nThe " + moveable +
               " had them, numbered for samples that are not this level's for those sounds: they were left out.";
    auto add = [&](const std::string& line) { text += (text.empty() ? "" : "\n\n") + line; };
    if (!numbered.empty())
        add("Left out, as the " + moveable + " had them numbered for samples that are not this level's for those sounds: " +
            IdList(numbered) + ".");
    for (const auto& [why, ids] : reasons) add("Left out, as " + why + ": " + IdList(ids) + ".");
    return text;
}

}  // namespace lithoscope
