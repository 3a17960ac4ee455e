/*
 * Converts a level's sound tables into one record per sound-map slot, and writes those records
 * back into the tables before a save. The tables are the sound map, the sound details and the
 * sample-index table. Records kept in a std::map by internal index also travel in an
 * 18-byte-per-record buffer (Read, Serialize) and move between lists through Insert, CopyEntry and
 * Merge. WriteToLevel rebuilds the map and details in ascending index order. For Tomb Raider IV it
 * uses HeldSamples to place each record on samples the level already holds; for the other versions
 * it builds a new sample-index table. Sounds it cannot write are returned for
 * SoundsLeftOutMessage.
 */
#include "level/SoundList.h"

#include <algorithm>
#include <cstring>

#include "level/LevelLog.h"
#include "level/TrLevel.h"
#include "platform/Messages.h"

namespace lithoscope {

namespace {

// Roman numeral for the log and save messages; any version outside the four known ones prints "?".
const char* VersionName(int version) {
    switch (version) {
    case TrVersion1: return "I";
    case TrVersion2: return "II";
    case TrVersion3: return "III";
    case TrVersion4: return "IV";
    default: return "?";
    }
}

constexpr uint16_t kCountMask = 0x00FC;  // bits 2-7 of the flags word: sample count

// Example: flags 0x000B gives (0x000B >> 2) & 0x3F = 2 samples. The cast to uint16_t first keeps a
// negative flags word from shifting in sign bits.
uint16_t SampleCountOf(int16_t flags) { return uint16_t((uint16_t(flags) >> 2) & 0x3F); }

}  // namespace

// Clears bits 2-7 and stores the count there, leaving loop mode and other bits alone. Example:
// flags 0x0013 with count 2 gives (0x0013 & ~0x00FC) | (2 << 2) = 0x000B. Counts above 63 are
// stored as 63.
int16_t WithSampleCount(int16_t flags, uint32_t count) {
    return int16_t((uint16_t(flags) & ~kCountMask) | ((std::min<uint32_t>(count, 0x3F)) << 2));
}

size_t SampleWaveSize(const CTrLevel& level, uint32_t offset) {
    const std::vector<uint8_t>& data = level.sampleData;
    // Checks the offset, then that at least 8 bytes remain for the "RIFF" tag and length word,
    // before any byte is read.
    if (offset > data.size() || data.size() - offset < 8 || std::memcmp(&data[offset], "RIFF", 4) != 0)
        return 0;
    const size_t length = GetU32(&data[offset + 4]);
    // Example: 100 bytes of data, offset 10, length word 40: 40 is not more than 100 - 10 - 8 =
    // 82, so the wave is 48 bytes including its 8-byte head.
    return length > data.size() - offset - 8 ? 0 : length + 8;
}

// Example: with no kept references and firstSample 7, sample 2 is entry 9, so the samples are
// taken as consecutive entries.
uint32_t TrSoundRecord::GetSampleRef(size_t j) const {
    if (j < sampleRefs.size()) return sampleRefs[j];
    return firstSample + uint32_t(j);
}

// Used wherever a record moves between lists (CopyEntry, Merge), so a copy always falls back on
// firstSample + j for its samples.
TrSoundRecord TrSoundRecord::CopyWithoutRefs() const {
    TrSoundRecord r;
    r.internalIndex = internalIndex;
    r.firstSample = firstSample;
    r.sampleCount = sampleCount;
    r.volume = volume;
    r.chance = chance;
    r.flags = flags;
    r.sampleIndex = sampleIndex;
    r.sampleVersion = sampleVersion;
    return r;
}

// The slot count bounds every loop over soundMap and every internal index that WriteToLevel
// accepts.
int CTrSoundList::MapSlots(const CTrLevel& level) {
    if (level.version == TrVersion1) return 256;
    if (level.version == TrVersion4 && level.soundMapMode == 130) return 2048;
    return 370;
}

std::unique_ptr<TrSoundRecord> CTrSoundList::RecordFromLevel(const CTrLevel& level, int slot,
                                                             bool report) {
    const uint32_t detailCount = level.soundDetailCount();
    const uint32_t tableSize = level.sampleIndexCount();
    const int16_t m = level.soundMap[slot];
    // -1 marks an empty slot and is skipped without a log line; other negative values are treated
    // as broken entries below.
    if (m == -1) return nullptr;
    if (m < 0 || uint32_t(m) >= detailCount) {
        if (report)
            AppendLogLine(StrFormat("Sound #%d: sound map entry %d is not one of the %u sound "
                                    "details, sound skipped",
                                    slot, m, detailCount),
                          true);
        return nullptr;
    }
    const TrSoundDetailRecord& d = level.soundDetails[size_t(m)];
    const uint32_t first = d.sample();
    // The detail's sample word is a position in the sample-index table, so it must lie inside the
    // table before it is dereferenced.
    if (first >= tableSize) {
        if (report)
            AppendLogLine(StrFormat("Sound #%d: its first sample %u is past the %u sample "
                                    "indices, sound skipped",
                                    slot, first, tableSize),
                          true);
        return nullptr;
    }
    auto r = std::make_unique<TrSoundRecord>();
    r->internalIndex = slot;
    // firstSample holds the table entry, while sampleIndex keeps the position; HeldSamples later
    // compares the entry against other levels' tables.
    r->firstSample = level.sampleIndices[first];
    r->volume = d.s16(2);
    r->chance = d.s16(4);
    r->flags = d.s16(6);
    // The count lives only in the flags, so it is derived from them and kept in step with them
    // below.
    r->sampleCount = SampleCountOf(r->flags);
    r->sampleIndex = int16_t(first);
    r->sampleVersion = int8_t(level.version);
    // Example: a table of 10 entries, first 8 and a count of 5 leave 2 available. The record keeps
    // 2 samples and its flags are rewritten to say 2, which CheckSaveable requires.
    const uint32_t available = tableSize - first;
    if (r->sampleCount > available) {
        if (report)
            AppendLogLine(StrFormat("Sound #%d: its %u samples from sample index %u run past "
                                    "the %u sample indices, %u kept",
                                    slot, unsigned(r->sampleCount), first, tableSize, available),
                          true);
        r->sampleCount = uint16_t(available);
        r->flags = WithSampleCount(r->flags, available);
    }
    // Every entry is kept, so writing back reproduces tables whose entries are not
    // consecutive (always the case for the byte offsets of Tomb Raider I).
    r->sampleRefs.assign(level.sampleIndices.begin() + first,
                         level.sampleIndices.begin() + first + r->sampleCount);
    return r;
}

// Reports every broken slot to the log, unlike InsertFromLevel and MappedRecord, which stay
// silent.
CTrSoundList::CTrSoundList(const CTrLevel& level) {
    const int slots = MapSlots(level);
    for (int i = 0; i < slots; ++i)
        if (auto r = RecordFromLevel(level, i, true)) records_[i] = std::move(r);
}

CTrSoundList::CTrSoundList(const uint8_t* data, size_t size) {
    ByteReader in(data, size, "sound list");
    Read(in);
}

// Restores the caller's section name after reading, so the reader's later messages name the
// caller's section again.
CTrSoundList::CTrSoundList(ByteReader& in) {
    const std::string section = in.section();
    in.setSection("sound list");
    Read(in);
    in.setSection(section);
}

// Only the six serialised fields are read; sampleIndex, sampleVersion and sampleRefs keep their
// defaults, so such records name samples by firstSample alone.
void CTrSoundList::Read(ByteReader& in) {
    const int32_t n = in.s32();
    if (n < 0) in.fail("negative record count");
    // The whole size n * kRecordBytes is checked before the first record is allocated.
    in.need(uint32_t(n), kRecordBytes);
    for (int32_t k = 0; k < n; ++k) {
        auto r = std::make_unique<TrSoundRecord>();
        r->internalIndex = in.s32();
        if (r->internalIndex < 0) in.fail("negative internal index");
        r->firstSample = in.u32();
        r->volume = in.s32();
        r->sampleCount = in.u16();
        r->chance = in.s16();
        r->flags = in.s16();
        // Map assignment: a later record with the same index replaces the earlier one.
        records_[r->internalIndex] = std::move(r);
    }
}

// Call before WriteToLevel: a level stores volume and flags as 16-bit words, and the sample count
// only through the flags.
void CTrSoundList::CheckSaveable() const {
    for (const auto& [index, r] : records_) {
        if (r->volume < INT16_MIN || r->volume > INT16_MAX)
            throw DamagedObjectBuffer(StrFormat("sound %d has the volume %d, outside its 16 bits",
                                                int(index), int(r->volume)));
        // A level counts a sound's samples in its flags only.
        if (r->sampleCount != SampleCountOf(r->flags))
            throw DamagedObjectBuffer(StrFormat("sound %d has %u samples, its flags %u", int(index),
                                                unsigned(r->sampleCount),
                                                unsigned(SampleCountOf(r->flags))));
    }
}

// Example: 3 records give 3 * 18 + 4 = 58 bytes, matching the field widths Serialize writes (4 + 4
// + 4 + 2 + 2 + 2 per record).
uint32_t CTrSoundList::GetSerializedSize() const {
    return uint32_t(kRecordBytes * records_.size() + kHeaderBytes);
}

std::vector<uint8_t> CTrSoundList::Serialize(int* size) const {
    std::vector<uint8_t> buffer(GetSerializedSize());
    ByteWriter out(buffer);
    Serialize(out);
    if (size) *size = int(buffer.size());
    return buffer;
}

// Records come out in ascending index order, since records_ is a std::map; Read accepts any order.
void CTrSoundList::Serialize(ByteWriter& out) const {
    out.s32(int32_t(records_.size()));
    for (const auto& [index, r] : records_) {
        out.s32(index);
        out.u32(r->firstSample);
        out.s32(r->volume);
        out.u16(r->sampleCount);
        out.s16(r->chance);
        out.s16(r->flags);
    }
}

// On a duplicate the rvalue reference is not moved from, so the caller still owns the record.
bool CTrSoundList::Insert(std::unique_ptr<TrSoundRecord>&& record) {
    if (!record || Contains(record->internalIndex)) return false;
    const int32_t index = record->internalIndex;
    records_[index] = std::move(record);
    return true;
}

// firstSample is supplied by the caller, while sampleIndex is taken from the detail's sample word.
bool CTrSoundList::InsertFromDetail(int internalIndex, const TrSoundDetailRecord& detail,
                                    uint32_t firstSample, int sampleVersion) {
    if (Contains(internalIndex)) return false;
    auto r = std::make_unique<TrSoundRecord>();
    r->internalIndex = internalIndex;
    r->firstSample = firstSample;
    r->volume = detail.s16(2);
    r->chance = detail.s16(4);
    r->flags = detail.s16(6);
    r->sampleCount = SampleCountOf(r->flags);
    r->sampleIndex = int16_t(detail.sample());
    r->sampleVersion = int8_t(sampleVersion);
    records_[internalIndex] = std::move(r);
    return true;
}

bool CTrSoundList::InsertFromLevel(const CTrLevel& level, int internalIndex) {
    if (Contains(internalIndex)) return false;
    if (internalIndex < 0 || internalIndex >= MapSlots(level)) {
        AppendLogLine(StrFormat("Sound #%d is not in the %d-entry sound map of the level, "
                                "sound skipped",
                                internalIndex, MapSlots(level)));
        return false;
    }
    std::unique_ptr<TrSoundRecord> r = RecordFromLevel(level, internalIndex, false);
    if (!r) return false;
    // Without references the record behaves like a copy: GetSampleRef falls back on firstSample +
    // j, and HeldSamples checks it against the level instead of trusting its position.
    r->sampleRefs.clear();
    records_[internalIndex] = std::move(r);
    return true;
}

// Keeps sampleRefs, so the result matches what the level-built list holds for that slot.
std::unique_ptr<TrSoundRecord> CTrSoundList::MappedRecord(const CTrLevel& level, int slot) {
    if (slot < 0 || slot >= MapSlots(level)) return nullptr;
    return RecordFromLevel(level, slot, false);
}

bool CTrSoundList::CopyEntry(const CTrSoundList& from, int internalIndex) {
    const TrSoundRecord* source = from.Find(internalIndex);
    // The source is looked up first, so a missing source and an index already here both leave this
    // list unchanged.
    if (!source || Contains(internalIndex)) return false;
    records_[internalIndex] = std::make_unique<TrSoundRecord>(source->CopyWithoutRefs());
    return true;
}

bool CTrSoundList::Contains(int internalIndex) const {
    return records_.count(internalIndex) != 0;
}

TrSoundRecord* CTrSoundList::Find(int internalIndex) {
    auto it = records_.find(internalIndex);
    return it == records_.end() ? nullptr : it->second.get();
}

const TrSoundRecord* CTrSoundList::Find(int internalIndex) const {
    auto it = records_.find(internalIndex);
    return it == records_.end() ? nullptr : it->second.get();
}

void CTrSoundList::Erase(int internalIndex) { records_.erase(internalIndex); }

void CTrSoundList::SetSampleVersion(int version) {
    for (auto& entry : records_) entry.second->sampleVersion = int8_t(version);
}

void CTrSoundList::Merge(const CTrSoundList& from, bool remove) {
    // Erasing from records_ while iterating from.records_ would walk the same map being changed,
    // so self-merge is handled apart.
    if (&from == this) {
        // Every index is present already; removing takes them all.
        if (remove) records_.clear();
        return;
    }
    for (const auto& [index, r] : from.records_) {
        if (remove)
            Erase(index);
        else if (!Contains(index))
            records_[index] = std::make_unique<TrSoundRecord>(r->CopyWithoutRefs());
    }
}

// The result is used both for writing a Tomb Raider IV level and for choosing between competing
// records in MergeMoveableSounds.
TrHeldSamples HeldSamples(const CTrLevel& level, const TrSoundRecord& r) {
    const std::vector<uint32_t>& table = level.sampleIndices;
    const uint32_t positions =
        std::min<uint32_t>(uint32_t(table.size()), uint32_t(level.samples.size()));
    TrHeldSamples held;
    auto at = [&](uint32_t first) {
        held.held = true;
        held.first = first;
        held.count = std::min<uint32_t>(r.sampleCount, positions - first);
        return held;
    };
    // Going through uint16_t makes a negative sampleIndex a large position, which fails the checks
    // against positions.
    const uint32_t own = uint16_t(r.sampleIndex);
    // A level-built record (it has references) is trusted at its own position, its count cut to
    // the positions left.
    if (!r.sampleRefs.empty()) return own < positions ? at(own) : held;
    if (r.sampleVersion != TrVersion4) return held;

    // The level's map as loaded or last saved: the first sample of the sound of a slot.
    const int slots = CTrSoundList::MapSlots(level);
    auto detailOf = [&](int slot) -> const TrSoundDetailRecord* {
        const int16_t m = level.soundMap[slot];
        return m >= 0 && uint32_t(m) < level.soundDetailCount() ? &level.soundDetails[size_t(m)]
                                                                 : nullptr;
    };
    // The entry must name the sample this level plays for the slot.
    if (r.internalIndex >= 0 && r.internalIndex < slots)
        if (const TrSoundDetailRecord* d = detailOf(r.internalIndex)) {
            // Example: the slot's detail points at position 40 and table[40] equals the record's
            // firstSample, so the record is held at 40. If the entry differs, the record is not
            // held, and no search follows.
            const uint32_t p = d->sample();
            return p < positions && table[p] == r.firstSample ? at(p) : held;
        }
    // A slot without a sound: samples no other sound plays, with the record's entries (a
    // sound's samples are consecutive entries of the set).
    std::vector<bool> taken(positions, false);
    // Marks every position used by any mapped slot's run of samples, cut at the end of the table
    // or the sample list.
    for (int slot = 0; slot < slots; ++slot)
        if (const TrSoundDetailRecord* d = detailOf(slot))
            for (uint32_t p = d->sample(), end = p + SampleCountOf(d->s16(6));
                 p < end && p < positions; ++p)
                taken[p] = true;
    // A run fits when none of its positions is taken and each entry equals the record's reference;
    // at least one entry is checked for a count of 0. A run cut short by the end of the positions
    // still fits, and at() then shortens the count.
    auto fits = [&](uint32_t p) {
        for (uint32_t j = 0; j < std::max<uint32_t>(r.sampleCount, 1) && p + j < positions; ++j)
            if (taken[p + j] || table[p + j] != r.GetSampleRef(j)) return false;
        return p < positions;
    };
    // The record's own position is tried first, then every position from 0 upward; the first match
    // wins.
    if (fits(own)) return at(own);
    for (uint32_t p = 0; p < positions; ++p)
        if (fits(p)) return at(p);
    return held;
}

// The level's tables are replaced only after the loop, so HeldSamples and SampleWaveSize read the
// tables as they were loaded throughout.
std::vector<TrSoundLeftOut> CTrSoundList::WriteToLevel(CTrLevel& level) const {
    const int slots = MapSlots(level);
    std::vector<TrSoundDetailRecord> details;
    details.reserve(records_.size());
    std::vector<uint32_t> table;
    std::vector<TrSoundLeftOut> leftOut;
    // Logged as "Sound #n" and the reason, and kept for the save to tell.
    auto leave = [&](int32_t index, const std::string& why, const char* logged) {
        AppendLogLine(StrFormat("Sound #%d%s%s", int(index), logged, why.c_str()));
        leftOut.push_back({index, why});
    };
    // Tomb Raider IV plays the level's sample at a detail's table position, so the table
    // and every position stay as they are.
    const bool keepPositions = level.version == TrVersion4;
    // positions is used only on this branch; for other versions the table starts empty and is
    // built from each written record's references.
    if (keepPositions) table = level.sampleIndices;
    const uint32_t positions =
        std::min<uint32_t>(uint32_t(table.size()), uint32_t(level.samples.size()));
    // The level's map stays as it is until every record has found its samples.
    std::vector<int16_t> map(size_t(slots), int16_t(-1));

    // Reused for each record; it holds the references that will be appended to the table if the
    // record is written.
    std::vector<uint32_t> refs;
    for (const auto& [index, r] : records_) {
        if (index < 0 || index >= slots) {
            leave(index,
                  StrFormat("has no slot in the %d-entry sound map of the level, sound not written",
                            slots),
                  " ");
            continue;
        }
        uint32_t first = 0;
        uint32_t kept = 0;
        // For Tomb Raider IV the detail points back into the kept table at the held position, and
        // kept is the held run's length.
        if (keepPositions) {
            const TrHeldSamples held = HeldSamples(level, *r);
            if (!held.held) {
                leave(index,
                      StrFormat("its samples are not among the %u samples of the level, sound not "
                                "written",
                                positions),
                      ": ");
                continue;
            }
            first = held.first;
            kept = held.count;
        } else {
            // Another version's records number another game's samples.
            if (r->sampleVersion != 0 && r->sampleVersion != level.version) {
                leave(index,
                      StrFormat("its samples are numbered for Tomb Raider %s, not for this level, "
                                "sound not written",
                                VersionName(r->sampleVersion)),
                      ": ");
                continue;
            }
            // Version 0 records pass the version check above and are written with their references
            // as they stand.
            refs.clear();
            uint32_t ref = 0;
            for (uint32_t j = 0; j < r->sampleCount; ++j) {
                // Example: a record whose only kept reference is 0, with a count of 3. If the wave
                // at 0 is 1000 bytes, sample 1 is at offset 1000, and sample 2 follows after that
                // wave. An offset that starts no wave ends the run.
                if (level.version == TrVersion1 && j > 0 && j >= r->sampleRefs.size()) {
                    // Byte offsets: a sound's samples are waves that follow each other.
                    const size_t size = SampleWaveSize(level, ref);
                    if (size == 0) break;
                    ref += uint32_t(size);
                } else {
                    ref = r->GetSampleRef(j);
                }
                // Tomb Raider I entries are byte offsets: each one starts a wave of the level.
                if (level.version != TrVersion1 || SampleWaveSize(level, ref) != 0) refs.push_back(ref);
            }
            // New entries go at the table's end. Example: with 12 entries already written and 3
            // references, the detail points at 12 and the table grows to 15.
            first = uint32_t(table.size());
            kept = uint32_t(refs.size());
            // A count of 0 is written with no samples; only a non-empty count with no usable
            // sample drops the sound.
            if (kept == 0 && r->sampleCount != 0) {
                leave(index,
                      StrFormat("none of its %u samples starts a wave in the %u bytes of sample "
                                "data of the level, sound not written",
                                unsigned(r->sampleCount), level.sampleDataSize()),
                      ": ");
                continue;
            }
        }
        int16_t flags = r->flags;
        // The sound is still written with fewer samples; its flags carry the reduced count into
        // the detail.
        if (kept < r->sampleCount) {
            leave(index,
                  StrFormat("%u of its %u samples are past the samples of the level, dropped",
                            unsigned(r->sampleCount - kept), unsigned(r->sampleCount)),
                  ": ");
            flags = WithSampleCount(flags, kept);
        }
        // The detail's sample field is 16 bits wide.
        if (first > 0xFFFF) {
            // A skipped record appends nothing to the table, so positions of later records stay
            // correct.
            leave(index,
                  StrFormat("its first sample %u does not fit a sound detail, sound not written",
                            first),
                  ": ");
            continue;
        }
        TrSoundDetailRecord d;
        d.setU16(0, uint16_t(first));
        d.setU16(2, uint16_t(r->volume));
        d.setS16(4, r->chance);
        d.setS16(6, flags);
        // Details are numbered in write order, which follows ascending index order, and skipped
        // records take no detail number.
        map[size_t(index)] = int16_t(details.size());
        details.push_back(d);
        if (!keepPositions) table.insert(table.end(), refs.begin(), refs.end());
    }
    // Slots without a written record stay -1, the empty marker that RecordFromLevel skips.
    std::copy(map.begin(), map.end(), level.soundMap);
    level.soundDetails = std::move(details);
    level.sampleIndices = std::move(table);
    return leftOut;
}

// Example: sounds 3 and 7 left out for reason A and sound 5 for reason B give "#3, #7: A." then
// "#5: B.", the reasons in order of first appearance.
std::string SoundsLeftOutMessage(const std::vector<TrSoundLeftOut>& leftOut) {
    // One line per reason, with the sounds it took, in the order they came.
    std::vector<std::pair<std::string, std::string>> lines;
    for (const TrSoundLeftOut& s : leftOut) {
        auto it = std::find_if(lines.begin(), lines.end(),
                               [&](const auto& l) { return l.first == s.why; });
        if (it == lines.end()) {
            lines.push_back({s.why, ""});
            it = lines.end() - 1;
        }
        it->second += (it->second.empty() ? "#" : ", #") + std::to_string(s.internalIndex);
    }
    std::string text = "Some sounds could not be saved with the level:\n";
    for (const auto& [why, sounds] : lines) text += "\n" + sounds + ": " + why + ".";
    return text + "\n\nThe log of the level lists them too.";
}

// Call after each moveable's list is loaded. Merging never replaces a sound the level already has,
// except in the Tomb Raider IV case below.
void CTrLevel::MergeMoveableSounds() {
    for (const auto& moveable : moveableList) {
        if (!moveable) continue;
        const CTrSoundList* sounds = MoveableSoundList(*moveable);
        if (!sounds) continue;
        // The level's list is created only when a moveable brings sounds.
        if (!soundList) soundList.reset(new CTrSoundList());
        soundList->Merge(*sounds, false);
        // Tomb Raider IV: a sound whose samples the level lacks gives way to the moveable's
        // record of it when the level holds that one's.
        if (version != TrVersion4) continue;
        // Runs after the merge, so every index of the moveable is present in the level's list
        // here.
        for (const auto& [index, r] : *sounds) {
            const TrSoundRecord* mine = soundList->Find(index);
            // The level's record is replaced only when the level holds no samples for it and does
            // hold the moveable's. Erase comes first because CopyEntry refuses an index that is
            // present.
            if (mine && mine != r.get() && !HeldSamples(*this, *mine).held &&
                HeldSamples(*this, *r).held) {
                soundList->Erase(index);
                soundList->CopyEntry(*sounds, index);
            }
        }
    }
}

}  // namespace lithoscope
