/*
 * Defines the object-model deleters, the memory charge that refuses oversized levels, and the
 * level's teardown and lookups by object id. The destructor calls Free, which empties every array
 * by swapping it with a fresh one, drops the object model, and resets the scalar fields, object
 * tally and memory account to their constructed values. FilePlanes pairs each page with the pixels
 * the file held for it. The Find functions scan their lists in order.
 */
#include "level/TrLevel.h"

#include <cstring>

#include "level/LevelErrors.h"
#include "level/SoundList.h"
#include "level/TrLstMsh.h"
#include "level/TrLstSpr.h"
#include "level/TrMvb.h"
#include "platform/Messages.h"

namespace lithoscope {

// The deleters are defined here, where the element types are complete, so the header can hold
// ObjPtr lists of classes it only declares.
template <>
void ObjDeleter<CTrMvb>::operator()(CTrMvb* p) const { delete p; }
template <>
void ObjDeleter<CTrLstMsh>::operator()(CTrLstMsh* p) const { delete p; }
template <>
void ObjDeleter<CTrStatMsh>::operator()(CTrStatMsh* p) const { delete p; }
template <>
void ObjDeleter<CTrLstSpr>::operator()(CTrLstSpr* p) const { delete p; }
template <>
void ObjDeleter<CTrSoundList>::operator()(CTrSoundList* p) const { delete p; }

namespace {
template <class V>
void Release(V& v) {
    // Swapping with a default-constructed container gives its storage back; clear would keep the
    // capacity.
    V().swap(v);
}
}  // namespace

std::string MoreThanALevelHolds(uint64_t bytes, const char* what) {
    return StrFormat("%s: %llu bytes, more than a level holds (at most %llu)", what,
                     static_cast<unsigned long long>(bytes),
                     static_cast<unsigned long long>(kMaxLevelBytes));
}

void LevelMemory::Charge(uint64_t bytes, const char* what) {
    // Written as held_ > max - bytes so the sum can never wrap; bytes > max is tested first so the
    // subtraction can't underflow. With a limit of 100, held 60 and bytes 50: 60 > 50, so it
    // throws and held_ stays 60.
    if (bytes > kMaxLevelMemory || held_ > kMaxLevelMemory - bytes)
        throw LevelError(StrFormat("%s would take the level to more than %llu MB of memory, "
                                   "more than any level takes: counts or sizes are damaged",
                                   what, static_cast<unsigned long long>(kMaxLevelMemory >> 20)));
    held_ += bytes;
    // peak_ keeps the highest total held since the last Reset.
    if (held_ > peak_) peak_ = held_;
}

CTrLevel::CTrLevel() = default;

CTrLevel::~CTrLevel() { Free(); }

std::unordered_map<const uint16_t*, const uint32_t*> CTrLevel::FilePlanes() const {
    std::unordered_map<const uint16_t*, const uint32_t*> planes;
    // A page gets an entry only when both it and its file pixels have exactly 65536 entries. The
    // key is the page's data pointer, so the map holds only while pages is not reallocated.
    for (size_t p = 0; p < pages.size() && p < pageFilePixels.size(); ++p)
        if (pageFilePixels[p].size() == kPagePixels && pages[p].size() == kPagePixels)
            planes[pages[p].data()] = pageFilePixels[p].data();
    return planes;
}

void CTrLevel::Free() {
    Release(pages);
    Release(pageFilePixels);
    Release(colourIndices);
    Release(rooms);
    Release(floorData);
    Release(meshes);
    Release(meshPointers);
    zeroMeshEntry = kNoZeroMesh;
    // The object model goes before the arrays it was built from.
    zeroMesh.reset();
    Release(roomSpriteFrames);
    roomOnlySprites.reset();
    Release(moveableList);
    Release(staticMeshList);
    Release(spriteList);
    Release(itemList);
    Release(animations);
    Release(stateChanges);
    Release(animDispatches);
    Release(animCommands);
    Release(meshTrees);
    Release(frames);
    Release(moveables);
    Release(staticMeshes);
    Release(spriteSequences);
    Release(items);
    Release(spriteTextures);
    Release(animatedTextures);
    Release(objectTextures);
    Release(soundSources);
    Release(soundDetails);
    Release(sampleIndices);
    Release(sampleData);
    Release(cameras);
    Release(boxes);
    Release(overlaps);
    Release(zones);
    Release(aiObjects);
    Release(demoData);
    soundList.reset();
    Release(soundsLeftOut);
    Release(unusedObjectTextures);
    Release(samples);
    pages32Chunk.clear();
    pages16Chunk.clear();
    miscChunk.clear();
    Release(flybyCameras);
    Release(roomTextures);
    Release(trailing);

    // The scalars go back to their constructed values, so a freed level reads like a new one.
    version = TrVersionUnknown;
    std::memset(palette, 0, sizeof palette);
    std::memset(palette16, 0, sizeof palette16);
    std::memset(soundMap, 0, sizeof soundMap);
    std::memset(lightMap, 0, sizeof lightMap);
    roomPageCount = objectPageCount = bumpPageCount = 0;
    texMarkerByte = 0;
    soundMapMode = 0;
    path.clear();
    name.clear();
    isTub = 0;
    objectTally = ObjectModelTally();
    memory.Reset();
}

CTrMvb* CTrLevel::FindMoveable(int id) const {
    // The first match wins: a later object with the same id is never found, and null entries are
    // skipped.
    for (const auto& m : moveableList)
        if (m && m->objectId == id) return m.get();
    return nullptr;
}

CTrStatMsh* CTrLevel::FindStaticMesh(int id) const {
    for (const auto& s : staticMeshList)
        if (s && s->objectId == id) return s.get();
    return nullptr;
}

CTrLstSpr* CTrLevel::FindSpriteSequence(int id) const {
    for (const auto& s : spriteList)
        if (s && s->objectId == id) return s.get();
    return nullptr;
}

}  // namespace lithoscope
