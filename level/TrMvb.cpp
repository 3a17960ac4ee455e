/*
 * Reads, checks, sizes and writes moveables: a mesh list (CTrLstMsh) followed by the mesh tree,
 * the animation tracks and the sound list. A read proceeds in that same order from one ByteReader.
 * ReadMoveablePart then requires the reader to be exhausted and runs CheckSaveable, so a file
 * whose contents a level could not number or hold is rejected as damaged. GetSize mirrors
 * SerializeParts byte for byte. ClearParts and TakeOver handle meshes and animations as two
 * separately selectable groups, while firstMesh and the catalog entry follow either one.
 * GetBoundingBox walks the tree's push and pop flags to place every mesh.
 */
#include "level/TrMvb.h"

#include <algorithm>

#include "level/ObjectLimits.h"
#include "level/TrLevel.h"
#include "platform/Messages.h"

namespace lithoscope {

namespace {

// The playback rate given to every track that is read.
constexpr float kTrackRate = 30.0f;
// Animation block without keys, state changes or commands: 36 bytes of head and keyCount,
// then the two counts.
constexpr uint64_t kMinAnimationBlock = 44;
// A key's fixed part: a box of six floats (24 bytes) plus a root offset of three floats (12
// bytes).
constexpr uint64_t kKeyHeadBytes = 36;
// Per mesh in a key: a quaternion of four floats plus two 16-bit words.
constexpr uint64_t kBoneBytes = 20;
// A state change's fixed part: its state id and its range count, 16 bits each.
constexpr uint64_t kStateHeadBytes = 4;
// A range: low frame, high frame, next animation and next frame, 16 bits each.
constexpr uint64_t kRangeBytes = 8;
// A command's fixed part: its code and its operand count field, 16 bits each.
constexpr uint64_t kCommandHeadBytes = 4;
constexpr uint32_t kMaxStoredOperands = 4;

// The first mesh is the root and has no tree entry: 5 meshes give 4 entries, and 0 meshes give 0.
size_t TreeEntries(size_t meshCount) { return meshCount ? meshCount - 1 : 0; }

// Ranges a state change writes: its count is a 16-bit field.
size_t StoredRanges(const CTRStateChange& c) { return std::min<size_t>(c.ranges.size(), 0xFFFF); }

// The count field a command writes: an unknown code keeps its marker and stores nothing.
uint16_t StoredCountField(const TrAnimCommand& c) {
    // Known counts are capped at 4, the number of operands a command holds; StoredOperands turns
    // the marker into 0 words.
    if (c.operandCount == TrAnimCommand::kNoOperandCount) return c.operandCount;
    return uint16_t(std::min<uint32_t>(c.operandCount, kMaxStoredOperands));
}

}  // namespace

uint32_t CTrMvb::StoredOperands(const TrAnimCommand& command) {
    const uint16_t field = StoredCountField(command);
    return field == TrAnimCommand::kNoOperandCount ? 0u : field;
}

// Starts with empty animation and sound managers, so code that reads them finds them present.
CTrMvb::CTrMvb() {
    format = kFormat;
    kind = TrKindMoveable;
    gameVersion = kFileGameVersion;
    animations = std::make_unique<CAnimMgr>();
    sounds = std::make_unique<CTrSoundList>();
}

CTrMvb::CTrMvb(const std::vector<uint8_t>& buffer) : CTrMvb(ByteReader(buffer, "moveable")) {}

// The base constructor consumes the mesh part, leaving the reader positioned at the mesh tree.
CTrMvb::CTrMvb(ByteReader&& in) : CTrLstMsh(in) {
    ResetDisplayState();
    // A moveable read from a file is format 3, kind 3. The version stays the file's: its
    // sounds number the samples of a level of that version, and a file written again says so.
    gameVersion = uint8_t(gameVersion);
    format = kFormat;
    kind = TrKindMoveable;
    reserved = 0;
    ReadMoveablePart(in);
    // Sample numbering can only follow the version once the sound list has been read.
    sounds->SetSampleVersion(gameVersion);
    // The file does not say whether it had animations; one without any has none.
    noAnimations = animationCount() == 0 ? 1 : 0;
}

// Clears only the moveable's own parts; the mesh list is left to the base destructor.
CTrMvb::~CTrMvb() { Clear(false); }

void CTrMvb::ResetDisplayState() {
    useBodyFrom = -1;
    showWith = -1;
    showRealMeshes = 0;
    showAssociated = 0;
    firstMesh = -1;
    noAnimations = 0;
    catalogEntry.reset();
}

void CTrMvb::ReadMoveablePart(ByteReader& in) {
    const size_t meshTotal = meshes.size();
    in.setSection("moveable mesh tree");
    const size_t treeEntries = TreeEntries(meshTotal);
    // Every size is checked against the remaining bytes before anything is allocated, so a huge
    // count fails instead of reserving memory.
    in.need(treeEntries, TrMeshTreeEntry::kSize);
    meshTree.resize(treeEntries);
    for (TrMeshTreeEntry& e : meshTree) {
        e.flags = in.s32();
        e.dx = in.s32();
        e.dy = in.s32();
        e.dz = in.s32();
    }

    in.setSection("moveable animations");
    animations = std::make_unique<CAnimMgr>();
    const uint32_t animCount = in.u32();
    in.need(animCount, kMinAnimationBlock);
    const uint64_t keyBytes = kKeyHeadBytes + kBoneBytes * meshTotal;
    for (uint32_t i = 0; i < animCount; ++i) {
        // 16-bit values that land in wider fields are zero-extended.
        const uint16_t frames = in.u16();
        // A stored interval of 0x0100 therefore reads as 0 and then becomes 1.
        uint32_t interval = in.u16() & 0xFF;  // only the low byte is read back
        if (interval == 0) interval = 1;      // frames per key divide playback times
        const uint16_t nextAnim = in.u16();
        const uint16_t nextFrame = in.u16();
        const uint16_t stateId = in.u16();
        const int16_t speedLow = in.s16();
        const int32_t speedHigh = in.s32();
        const float acceleration = in.f32();
        uint8_t lateral[8];
        in.bytes(lateral, sizeof lateral);
        const int32_t commandCount = in.s32();
        // The unsigned cast turns a negative count into a large value, so negative counts are
        // rejected too.
        if (uint32_t(commandCount) > kMaxCount16)
            throw DamagedObjectBuffer(StrFormat("animation %u counts %u commands, more than its "
                                                "16 bits hold",
                                                unsigned(i), unsigned(commandCount)));
        const int32_t keyCount = in.s32();
        if (keyCount < 0) in.fail("negative key count");
        // A level holds at least one frame of every animation.
        if (keyCount == 0) throw DamagedObjectBuffer(StrFormat("animation %u has no key", unsigned(i)));
        // Each key holds the 36-byte fixed part plus 20 bytes per mesh: 3 meshes give 96 bytes a
        // key.
        in.need(uint32_t(keyCount), keyBytes);

        auto track = std::make_unique<CTRAnimTrack>(keyCount, frames, interval, kTrackRate);
        track->stateId = stateId;
        track->speedLow = speedLow;
        track->speedHigh = speedHigh;
        track->acceleration = acceleration;
        std::copy(lateral, lateral + sizeof lateral, track->lateral);
        track->commandCount = int16_t(commandCount);

        for (int32_t k = 0; k < keyCount; ++k) {
            BoundingBox box;
            ReadBox(in, box);
            CVector3 root;
            root.x = in.f32();
            root.y = in.f32();
            root.z = in.f32();
            // Key k is placed at frame k times interval: with interval 2, key 3 lands at frame 6.
            CAnimKey key(int(uint32_t(k) * interval), int(meshTotal), box);
            key.bones.reserve(meshTotal);
            for (size_t m = 0; m < meshTotal; ++m) {
                CQuaternion q;
                q.x = in.f32();
                q.y = in.f32();
                q.z = in.f32();
                q.w = in.f32();
                const int16_t w0 = in.s16();
                const int16_t w1 = in.s16();
                // Only the root bone takes the key's root offset; every other bone gets a zero
                // offset.
                key.bones.emplace_back(q, m == 0 ? root : CVector3(), w0, w1);
            }
            track->AddKey(key);
        }

        const uint32_t stateCount = in.u32();
        in.need(stateCount, kStateHeadBytes);
        for (uint32_t s = 0; s < stateCount; ++s) {
            CTRStateChange change(in.u16());
            const uint16_t ranges = in.u16();
            in.need(ranges, kRangeBytes);
            for (uint16_t r = 0; r < ranges; ++r) {
                const uint16_t low = in.u16();
                const uint16_t high = in.u16();
                const uint16_t anim = in.u16();
                const uint16_t frame = in.u16();
                change.AddRange(low, high, anim, frame);
            }
            track->AddStateChange(change);
        }

        const uint32_t commands = in.u32();
        in.need(commands, kCommandHeadBytes);
        track->commands.reserve(commands);
        for (uint32_t c = 0; c < commands; ++c) {
            TrAnimCommand command;
            command.code = in.s16();
            const uint16_t field = in.u16();
            // The marker value counts as zero stored operands.
            const uint32_t stored = field == TrAnimCommand::kNoOperandCount ? 0u : field;
            // A level reads the operands its code takes: other counts would misread the rest.
            const uint16_t takes = TrAnimCommand::OperandCount(command.code);
            if (takes == TrAnimCommand::kNoOperandCount)
                throw DamagedObjectBuffer(StrFormat("animation %u has the command code %d, none of 1 to 6",
                                                    unsigned(i), int(command.code)));
            // Because field must equal a known operand count, stored equals field from here on.
            if (field != takes)
                throw DamagedObjectBuffer(StrFormat("a command %d of animation %u has %u operands, not "
                                                    "the %u its code takes",
                                                    int(command.code), unsigned(i), unsigned(field),
                                                    unsigned(takes)));
            in.need(stored, 2);
            // A command holds four operands; more in a file are skipped.
            const uint32_t kept = std::min(stored, kMaxStoredOperands);
            for (uint32_t k = 0; k < kept; ++k) command.operands[k] = in.s16();
            // Skipping the surplus keeps the reader aligned with the next command.
            in.skip(size_t(stored - kept) * 2);
            command.operandCount = field == TrAnimCommand::kNoOperandCount ? field : uint16_t(kept);
            track->commands.push_back(command);
        }

        animations->AddTrack(std::move(track));
        // The link to the next animation goes to the track just added, at index i.
        animations->SetLink(i, nextAnim, nextFrame);
    }

    sounds = std::make_unique<CTrSoundList>(in);
    in.setSection("moveable");
    // Trailing bytes are rejected, so the parsed length matches the buffer exactly.
    if (in.left() != 0) in.fail("bytes after the sound list");
    CheckSaveable();
}

// Throws DamagedObjectBuffer at the first limit broken, checking meshes, animations, per-track
// fields, frame size and the level-wide totals in that order.
void CTrMvb::CheckSaveable() const {
    auto damaged = [](const std::string& why) { throw DamagedObjectBuffer(why); };
    const size_t meshTotal = meshes.size();
    if (meshTotal > kMaxCount16)
        damaged(StrFormat("it has %zu meshes, more than a moveable holds (%llu)", meshTotal,
                          static_cast<unsigned long long>(kMaxCount16)));
    const int trackCount = animationCount();
    if (uint64_t(trackCount) > kMaxLevelAnimations)
        damaged(StrFormat("it has %d animations, more than a level numbers (%llu)", trackCount,
                          static_cast<unsigned long long>(kMaxLevelAnimations)));
    // A level numbers the frames of a moveable's animations one after another (an
    // animation of no frame takes one), its state changes, ranges and command words.
    uint64_t frames = 0, states = 0, ranges = 0, commandWords = 0;
    for (int t = 0; t < trackCount; ++t) {
        const CAnimTrack* track = animations->GetTrack(t);
        if (!track) continue;
        // Tracks of 10, 0 and 5 frames bring the running total to 10, 11 and 16.
        frames += std::max<uint32_t>(track->frameCount, 1);
        if (frames > kMaxMoveableFrames)
            damaged(StrFormat("animation %d ends at frame %llu, past the %llu frames a moveable's "
                              "animations are numbered with",
                              t, static_cast<unsigned long long>(frames - 1),
                              static_cast<unsigned long long>(kMaxMoveableFrames)));
        for (const CAnimKey& key : track->keys) {
            const CVector3 root = key.bones.empty() ? CVector3() : key.bones.Offset(0);
            // As the save writes them: level axes.
            const float values[9] = {key.box.min.x,  key.box.max.x,  -key.box.max.y,
                                     -key.box.min.y, -key.box.max.z, -key.box.min.z,
                                     root.x,         -root.y,        -root.z};
            // Each value must fit in the 16 bits of a saved frame, and the y and z values are
            // checked with the signs the save gives them.
            for (float v : values)
                if (!FitsCoordinate(v))
                    damaged(StrFormat("a key of animation %d has the coordinate %g, outside the "
                                      "16 bits of a frame",
                                      t, double(v)));
        }
        const CTRAnimTrack* tr = dynamic_cast<const CTRAnimTrack*>(track);
        if (!tr) continue;
        if (tr->speedHigh < INT16_MIN || tr->speedHigh > INT16_MAX)
            damaged(StrFormat("animation %d has the speed %d, outside its 16 bits", t, int(tr->speedHigh)));
        // Written as a negation so that a NaN acceleration also fails.
        if (!(tr->acceleration >= -32768.0f && tr->acceleration < 32768.0f))
            damaged(StrFormat("animation %d has the acceleration %g, outside its 16.16 bits", t,
                              double(tr->acceleration)));
        if (tr->stateChanges.size() > kMaxCount16)
            damaged(StrFormat("animation %d has %zu state changes, more than its 16 bits count", t,
                              tr->stateChanges.size()));
        for (const CTRStateChange& c : tr->stateChanges) {
            // Changes of one state are joined into one.
            if (c.ranges.size() > kMaxCount16)
                damaged(StrFormat("state %d of animation %d has %zu ranges, more than its 16 bits "
                                  "count",
                                  int(c.stateId), t, c.ranges.size()));
            ++states;
            ranges += c.ranges.size();
        }
        // A level loads no command of an animation of more.
        if (tr->commands.size() > kMaxAnimationCommands)
            damaged(StrFormat("animation %d has %zu commands, more than a level loads (%llu)", t,
                              tr->commands.size(), static_cast<unsigned long long>(kMaxAnimationCommands)));
        for (const TrAnimCommand& c : tr->commands) {
            // A level reads the operands a code takes, and no unknown code.
            const uint16_t takes = TrAnimCommand::OperandCount(c.code);
            if (takes == TrAnimCommand::kNoOperandCount)
                damaged(StrFormat("animation %d has the command code %d, none of 1 to 6", t, int(c.code)));
            if (c.operandCount != takes)
                damaged(StrFormat("a command %d of animation %d has %u operands, not the %u its code "
                                  "takes",
                                  int(c.code), t, unsigned(c.operandCount), unsigned(takes)));
            // Each command takes one word for its code plus one word per operand.
            commandWords += 1u + takes;
        }
    }
    // This is only measured when there are frames, with the frame layout of TR2.
    if (frames > 0 && LongestFrameWords(TrVersion2, *this, meshTotal) > kMaxFrameWords)
        damaged(StrFormat("a frame of its %zu meshes takes %zu words, more than a frame holds (%zu)",
                          meshTotal, LongestFrameWords(TrVersion2, *this, meshTotal), kMaxFrameWords));
    if (states > kMaxLevelStateChanges || ranges > kMaxLevelRanges || commandWords > kMaxLevelCommandWords)
        damaged(StrFormat("it has %llu state changes, %llu ranges and %llu command words, more than "
                          "a level numbers (%llu, %llu, %llu)",
                          static_cast<unsigned long long>(states), static_cast<unsigned long long>(ranges),
                          static_cast<unsigned long long>(commandWords),
                          static_cast<unsigned long long>(kMaxLevelStateChanges),
                          static_cast<unsigned long long>(kMaxLevelRanges),
                          static_cast<unsigned long long>(kMaxLevelCommandWords)));
    // The sound list's own limits are checked last.
    if (sounds) sounds->CheckSaveable();
}

// Mesh i's entry lives at meshTree[i - 1]. Mesh 0, and any mesh past the stored entries, get a
// default entry.
TrMeshTreeEntry CTrMvb::TreeEntry(size_t i) const {
    if (i == 0 || i - 1 >= meshTree.size()) return TrMeshTreeEntry();
    return meshTree[i - 1];
}

int CTrMvb::GetSize() const {
    const uint64_t meshTotal = meshes.size();
    // The extra 4 bytes are the animation count.
    uint64_t size = uint64_t(CTrLstMsh::GetSize()) + TrMeshTreeEntry::kSize * TreeEntries(meshTotal) + 4;
    if (animations) {
        for (const AnimTrackEntry& e : animations->entries) {
            // A missing track still takes the minimal block, matching the defaults SerializeParts
            // writes for it.
            size += kMinAnimationBlock;
            if (!e.track) continue;
            size += uint64_t(e.track->keys.size()) * (kKeyHeadBytes + kBoneBytes * meshTotal);
            const auto* tr = dynamic_cast<const CTRAnimTrack*>(e.track.get());
            if (!tr) continue;
            for (const CTRStateChange& c : tr->stateChanges)
                size += kStateHeadBytes + kRangeBytes * StoredRanges(c);
            for (const TrAnimCommand& c : tr->commands) size += kCommandHeadBytes + 2 * StoredOperands(c);
        }
    }
    // Without a sound list only the header is counted, matching the single s32(0) that
    // SerializeParts writes.
    size += sounds ? sounds->GetSerializedSize() : CTrSoundList::kHeaderBytes;
    return int(size);
}

void CTrMvb::SerializeParts(ByteWriter& out) const {
    CTrLstMsh::SerializeParts(out);
    const size_t meshTotal = meshes.size();
    // Entries are taken through TreeEntry, so a tree shorter than the meshes is padded with
    // defaults.
    for (size_t i = 1; i <= TreeEntries(meshTotal); ++i) {
        const TrMeshTreeEntry e = TreeEntry(i);
        out.s32(e.flags);
        out.s32(e.dx);
        out.s32(e.dy);
        out.s32(e.dz);
    }
    out.u32(uint32_t(animationCount()));
    if (animations) {
        const BoneKey neutral = NeutralBoneKey();
        for (const AnimTrackEntry& e : animations->entries) {
            const CAnimTrack* t = e.track.get();
            const auto* tr = dynamic_cast<const CTRAnimTrack*>(t);
            out.u16(t ? uint16_t(t->frameCount) : 1);
            out.u16(t ? uint16_t(t->interval) : 1);
            out.u16(uint16_t(e.nextAnim));
            out.u16(uint16_t(e.nextFrame));
            out.u16(tr ? uint16_t(tr->stateId) : 0);
            out.s16(tr ? tr->speedLow : 0);
            out.s32(tr ? tr->speedHigh : 0);
            out.f32(tr ? tr->acceleration : 0.0f);
            if (tr)
                out.bytes(tr->lateral, sizeof tr->lateral);
            else
                out.zeros(8);
            // The command count is truncated to 16 bits before being widened to 32, matching the
            // range the reader accepts.
            out.u32(tr ? uint16_t(tr->commandCount) : 0u);
            out.s32(t ? int32_t(t->keys.size()) : 0);
            if (t) {
                for (const CAnimKey& key : t->keys) {
                    WriteBox(out, key.box);
                    const CVector3 root = key.bones.empty() ? CVector3() : key.bones.Offset(0);
                    out.f32(root.x);
                    out.f32(root.y);
                    out.f32(root.z);
                    for (size_t m = 0; m < meshTotal; ++m) {
                        // A key built for fewer meshes holds the others still.
                        const BoneKey& b = m < key.bones.size() ? key.bones[m] : neutral;
                        out.f32(b.rotation.x);
                        out.f32(b.rotation.y);
                        out.f32(b.rotation.z);
                        out.f32(b.rotation.w);
                        out.s16(b.word0);
                        out.s16(b.word1);
                    }
                }
            }
            out.u32(tr ? uint32_t(tr->stateChanges.size()) : 0u);
            if (tr) {
                for (const CTRStateChange& c : tr->stateChanges) {
                    // The written count and the written ranges use the same cap.
                    const size_t ranges = StoredRanges(c);
                    out.u16(uint16_t(c.stateId));
                    out.u16(uint16_t(ranges));
                    for (size_t r = 0; r < ranges; ++r) {
                        const TrStateChangeRange& range = c.ranges[r];
                        out.u16(uint16_t(range.lowFrame));
                        out.u16(uint16_t(range.highFrame));
                        out.u16(uint16_t(range.nextAnim));
                        out.u16(uint16_t(range.nextFrame));
                    }
                }
            }
            out.u32(tr ? uint32_t(tr->commands.size()) : 0u);
            if (tr) {
                for (const TrAnimCommand& c : tr->commands) {
                    out.s16(c.code);
                    out.u16(StoredCountField(c));
                    const uint32_t stored = StoredOperands(c);
                    for (uint32_t k = 0; k < stored; ++k) out.s16(c.operands[k]);
                }
            }
        }
    }
    if (sounds)
        sounds->Serialize(out);
    else
        out.s32(0);
}

// Clears meshes and animations alike; chain decides whether the mesh list goes too.
void CTrMvb::Clear(bool chain) { ClearParts(chain, true, true); }

// The animation group is the tree, tracks, sounds and display links. The catalog entry and
// firstMesh are always reset, and the mesh list is cleared only when chain and withMeshes are both
// set.
void CTrMvb::ClearParts(bool chain, bool withMeshes, bool withAnimations) {
    if (withAnimations) {
        std::vector<TrMeshTreeEntry>().swap(meshTree);
        animations.reset();
        sounds.reset();
        useBodyFrom = -1;
        showWith = -1;
        showRealMeshes = 0;
        showAssociated = 0;
    }
    catalogEntry.reset();
    firstMesh = -1;
    // Whether it has animations goes with them.
    if (withAnimations) noAnimations = 0;
    if (chain && withMeshes) CTrLstMsh::Clear(true);
}

// Leaves empty managers instead of null ones and marks the moveable as having no animations.
void CTrMvb::ResetAnimations() {
    animations = std::make_unique<CAnimMgr>();
    sounds = std::make_unique<CTrSoundList>();
    noAnimations = 1;
}

// A count of 0 means the current mesh count, and a negative count gives no entries. The tree holds
// count - 1 entries copied from entries, which must hold that many, and stays empty when entries
// is null.
void CTrMvb::SetMeshTree(const TrMeshTreeEntry* entries, int count) {
    std::vector<TrMeshTreeEntry>().swap(meshTree);
    const size_t n = TreeEntries(count == 0 ? meshes.size() : size_t(std::max(count, 0)));
    if (entries) meshTree.assign(entries, entries + n);
}

void CTrMvb::SetCatalogEntry(std::unique_ptr<CatalogMoveableEntry> entry) {
    catalogEntry = std::move(entry);
}

void CTrMvb::AttachCatalogEntry(CGameCatalog& catalog, int32_t levelVersion,
                                const std::string& levelName) {
    SetCatalogEntry(catalog.GetMoveableEntry(CGameCatalog::GameIndexFromVersion(levelVersion),
                                             levelName, objectId));
}

void CTrMvb::TakeOver(CTrMvb& donor, bool withMeshes, bool withAnimations) {
    // Taking over from itself would clear its own parts, so it returns early.
    if (&donor == this) return;
    if (withMeshes) CTrLstMsh::TakeOver(donor);
    if (withAnimations) {
        // A donor without tracks has no animations, whatever its level record said.
        noAnimations = donor.noAnimations || donor.animationCount() == 0 ? 1 : 0;
        donor.noAnimations = 0;
        meshTree = std::move(donor.meshTree);
        animations = std::move(donor.animations);
        sounds = std::move(donor.sounds);
        useBodyFrom = donor.useBodyFrom;
        showWith = donor.showWith;
        showRealMeshes = donor.showRealMeshes;
        showAssociated = donor.showAssociated;
        donor.meshTree.clear();
        donor.animations.reset();
        donor.sounds.reset();
        donor.useBodyFrom = -1;
        donor.showWith = -1;
        donor.showRealMeshes = 0;
        donor.showAssociated = 0;
    }
    // firstMesh and the catalog entry move whichever groups were taken.
    firstMesh = donor.firstMesh;
    catalogEntry = std::move(donor.catalogEntry);
    donor.firstMesh = -1;
    donor.catalogEntry.reset();
}

CTRAnimTrack* CTrMvb::GetTrack(int i) const {
    if (!animations) return nullptr;
    return dynamic_cast<CTRAnimTrack*>(animations->GetTrack(i));
}

// The output starts as an inverted box of ±1e20, so the first Union sets it. Mesh 0 sits at the
// origin.
void CTrMvb::GetBoundingBox(BoundingBox* out, int meshIndex, const CMatrix4* transform) const {
    if (!out) return;
    out->min.Set(1e20f, 1e20f, 1e20f);
    out->max.Set(-1e20f, -1e20f, -1e20f);
    if ((meshIndex == -1 || meshIndex == 0) && !meshes.empty())
        ComputeBoundingBox(0, out, transform);
    if (meshes.size() <= 1) return;

    CVector3 p;
    CVector3 stack[kTreeStackDepth];
    int depth = 0;
    for (size_t i = 1; i < meshes.size(); ++i) {
        const TrMeshTreeEntry e = TreeEntry(i);
        // Pop restores the position saved before the branch and Push saves the current one, both
        // before this mesh's offset is added. An overflowing push is reported and skipped.
        if ((e.flags & TrMeshTreeEntry::kPop) && depth > 0) p = stack[--depth];
        if (e.flags & TrMeshTreeEntry::kPush) {
            if (depth == kTreeStackDepth)
                ShowMessage("Moveable bounding box calculation: stack overflow !", "Lithoscope",
                            MsgButtons::Ok, MsgIcon::Error);
            else
                stack[depth++] = p;
        }
        CVector3 step;
        // Tree offsets are turned into display space by negating y and z: an offset of (0, 100, 0)
        // moves p to (0, -100, 0).
        step.Set(float(e.dx), -float(e.dy), -float(e.dz));
        p.AddInPlace(step);
        if (meshIndex != -1 && size_t(meshIndex) != i) continue;
        BoundingBox box;
        ComputeBoundingBox(int(i), &box, transform);
        // Only the whole-moveable box is shifted to each mesh's place in the tree; a single mesh's
        // box stays in its own space.
        if (meshIndex == -1) {
            box.min.AddInPlace(p);
            box.max.AddInPlace(p);
        }
        out->Union(box);
    }
}

// Collects operand 1 of every code-5 command across all tracks, keeps its low 14 bits, and returns
// the values sorted without repeats.
std::vector<int32_t> CTrMvb::PlayedSounds() const {
    std::vector<int32_t> played;
    for (int t = 0; t < animationCount(); ++t)
        if (const CTRAnimTrack* track = GetTrack(t))
            for (const TrAnimCommand& c : track->commands)
                if (c.code == 5) played.push_back(c.operands[1] & 0x3FFF);
    std::sort(played.begin(), played.end());
    played.erase(std::unique(played.begin(), played.end()), played.end());
    return played;
}

// Returns the list without passing ownership; the result is null after a Clear.
const CTrSoundList* MoveableSoundList(const CTrMvb& moveable) { return moveable.sounds.get(); }

}  // namespace lithoscope
