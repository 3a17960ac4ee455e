// Object files imported into levels the way the tree imports them: a damaged file is refused
// with its reason and leaves the level as it was; what a reader accepts saves, loads again
// and saves to the same bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>

#include "TestSupport.h"
#include "fixtures/LevelDecode.h"
#include "fixtures/ObjectImport.h"
#include "level/ByteIO.h"
#include "level/LevelLog.h"
#include "level/RoomSprites.h"
#include "level/TrLevel.h"
#include "level/TrLstMsh.h"
#include "level/TrLstSpr.h"
#include "level/TrMvb.h"
#include "platform/Messages.h"

using namespace lithoscope;
using namespace lithoscope::test;

namespace {

// An object file's image, and the node it was exported from: mesh `way` of moveable `at`,
// or object `at` of its kind (way 1: over it).
struct ObjectImage {
    ObjectFileKind kind;
    std::vector<uint8_t> bytes;
    int way = 0;
    size_t at = 0;
    // A sprite list's: its id, its frames, and one frame more (1) or fewer (-1) in the image.
    int32_t id = 0;
    size_t frames = 0;
    int frameChange = 0;
};

// Every object of the level as the tree exports it: moveables, each of their meshes, static
// meshes and sprite lists.
std::vector<ObjectImage> ExportEveryObject(CTrLevel& level) {
    std::vector<ObjectImage> out;
    for (size_t j = 0; j < level.moveableList.size(); ++j) {
        CTrMvb* m = level.moveableList[j].get();
        if (!m) continue;
        for (unsigned i = 0; i < m->meshCount(); ++i)
            out.push_back({ObjectFileKind::MeshList, CTrLstMsh(*m, int(i), 0, 0).Serialize(), int(i), j});
        out.push_back({ObjectFileKind::Moveable, m->Serialize(), 1, j});
    }
    for (size_t j = 0; j < level.staticMeshList.size(); ++j)
        if (level.staticMeshList[j])
            out.push_back({ObjectFileKind::StaticMesh, level.staticMeshList[j]->Serialize(), 1, j});
    for (size_t j = 0; j < level.spriteList.size(); ++j)
        if (level.spriteList[j]) out.push_back({ObjectFileKind::Sprite, level.spriteList[j]->Serialize(), 1, j});
    return out;
}

// A sprite list's image with its last frame repeated (change 1) or dropped (-1); none for a
// list without frames.
std::vector<uint8_t> WithFrameChange(const CTrLstSpr& list, int change) {
    CTrLstSpr copy(list.Serialize());
    if (copy.sprites.empty()) return {};
    const int16_t last = copy.sprites.back().textureIndex();
    if (change > 0) {
        copy.textures.push_back(copy.textures[size_t(last)]);
        copy.sprites.push_back(copy.sprites.back());
        copy.sprites.back().setS16(8, int16_t(copy.textures.size() - 1));
    } else {
        copy.sprites.pop_back();
        copy.textures.erase(copy.textures.begin() + last);
        for (TrSpriteFrameRecord& frame : copy.sprites)
            if (frame.textureIndex() > last) frame.setS16(8, int16_t(frame.textureIndex() - 1));
    }
    return copy.Serialize();
}

// How many room sprites of the decoded level show a frame of the sprite list of that id (any
// frame when frame is negative).
size_t RoomsShow(const DecodedLevel& level, int32_t id, long frame = -1) {
    const std::string shows = " shows sprites id " + std::to_string(id) + " frame " +
                              (frame < 0 ? std::string() : std::to_string(frame) + " ");
    return size_t(std::count_if(level.lines.begin(), level.lines.end(), [&](const std::string& line) {
        return line.rfind("room ", 0) == 0 && line.find(shows) != std::string::npos;
    }));
}

// A level to import into, kept as its file's bytes.
struct Target {
    std::string path;
    std::vector<uint8_t> file;
};

void LoadTarget(const Target& t, CTrLevel& level) {
    level.rebuildAfterSave = false;
    ASSERT_TRUE(level.ReadFileImage(t.file.data(), t.file.size(), t.path, false, false)) << t.path;
}

enum class Outcome { Refused, Saved };

// Imports the image into a fresh copy of the target: refused with a reason and the level
// saving as the untouched one does (checked when untouched is given), or saved, loaded
// again and saved to the same bytes.
Outcome ImportAndSaveTwice(const Target& target, const ObjectImage& object, int way,
                           const std::vector<uint8_t>* untouched = nullptr) {
    CTrLevel level;
    LoadTarget(target, level);
    const std::string why = ImportObjectImage(level, object.kind, object.bytes, way);
    if (!why.empty()) {
        if (untouched) {
            EXPECT_TRUE(SaveImage(level) == *untouched) << "a refused import changed the level";
        }
        return Outcome::Refused;
    }
    std::vector<uint8_t> first;
    try {
        first = SaveImage(level);
    } catch (const std::exception& e) {
        ADD_FAILURE() << "imported, but the level can't be saved: " << e.what();
        return Outcome::Saved;
    }
    CTrLevel again;
    again.rebuildAfterSave = false;
    if (!again.ReadFileImage(first.data(), first.size(), target.path, false, false)) {
        ADD_FAILURE() << "saved, but not loaded again";
        return Outcome::Saved;
    }
    EXPECT_TRUE(SaveImage(again) == first) << "the second save differs from the first";
    return Outcome::Saved;
}

// One real level of each version.
std::vector<Target> OneLevelOfEachVersion(const std::vector<RealLevel>& files) {
    std::map<int, Target> byVersion;
    for (const RealLevel& f : files) {
        if (f.unsupported) continue;
        CTrLevel level;
        if (!level.Load(f.path, true, false) || byVersion.count(level.version)) continue;
        byVersion[level.version] = {f.path, ReadFileBytes(f.path)};
    }
    std::vector<Target> out;
    for (auto& t : byVersion) out.push_back(t.second);
    return out;
}

ObjectFileKind KindOfExtension(const std::string& path) {
    const std::string ext = path.substr(path.rfind('.') == std::string::npos ? path.size() : path.rfind('.'));
    for (ObjectFileKind k : {ObjectFileKind::MeshList, ObjectFileKind::StaticMesh,
                             ObjectFileKind::Sprite, ObjectFileKind::Moveable})
        if (ext == ObjectFileExtension(k)) return k;
    return ObjectFileKind(-1);
}

template <class T>
std::string Refusal(const std::vector<uint8_t>& bytes) {
    try {
        T object(bytes);
        return "";
    } catch (const DamagedObjectBuffer& e) {
        return e.what();
    }
}

// Offset of a texture record in an object image.
size_t TextureAt(size_t i) { return 16 + 38 * i; }

}  // namespace

// On the bundled sample: each part a reader checks is refused with what is wrong in it,
// and what another edition leaves in a file (flags, triangle marks, rotation words with
// marks) saves to a fixed point.
TEST(ObjectImport, ReadersRefuseWhatASaveCantUseAndSayWhy) {
    ScriptedMessageBackend quiet;
    ScopedMessageBackend scope(&quiet);
    ScopedConfigDir config;
    const Target sample{std::string(LITHOSCOPE_SOURCE_DIR) + "/resources/samples/sample.tr2",
                        ReadFileBytes(std::string(LITHOSCOPE_SOURCE_DIR) + "/resources/samples/sample.tr2")};
    CTrLevel level;
    LoadTarget(sample, level);
    ASSERT_FALSE(level.moveableList.empty());
    ASSERT_FALSE(level.spriteList.empty());
    // A textured mesh of the sample and its sprites.
    std::vector<uint8_t> mesh;
    for (auto& m : level.moveableList)
        for (unsigned i = 0; m && mesh.empty() && i < m->meshCount(); ++i) {
            CTrLstMsh one(*m, int(i), 0, 0);
            if (one.textureCount() >= 1 && one.width < 256) mesh = one.Serialize();
        }
    ASSERT_FALSE(mesh.empty());
    const CTrLstMsh good(mesh);
    const std::vector<uint8_t> sprites = level.spriteList[0]->Serialize();
    ASSERT_GE(level.spriteList[0]->textureCount(), 1u);
    EXPECT_EQ(Refusal<CTrLstMsh>(mesh), "");
    EXPECT_EQ(Refusal<CTrLstSpr>(sprites), "");

    auto refusedWith = [](const std::string& why, const char* part) {
        return why.find(part) != std::string::npos;
    };
    std::vector<uint8_t> bad = mesh;
    bad[TextureAt(0) + 6 + 4 * 2 + 1] = uint8_t(good.width);  // corner 3's x: one column past the page
    EXPECT_PRED2(refusedWith, Refusal<CTrLstMsh>(bad), "corner 3 of texture 0");
    bad = mesh;
    bad[TextureAt(0) + 2] = 1;  // a second page the object lacks
    EXPECT_PRED2(refusedWith, Refusal<CTrLstMsh>(bad), "texture 0 lies on page 1");
    {
        CTrLstMsh huge(mesh);  // a page read as 2^30 x 2^28 pixels of 0 bits
        huge.width = 1u << 30;
        huge.height = 1u << 28;
        huge.bitsPerPixel = 0;
        huge.pixels.clear();
        EXPECT_PRED2(refusedWith, Refusal<CTrLstMsh>(huge.Serialize()), "more than an object's page holds");
        huge.width = good.width;
        huge.height = good.height;
        EXPECT_PRED2(refusedWith, Refusal<CTrLstMsh>(huge.Serialize()), "0 bits per pixel");
    }
    {
        CTrLstMsh faces(mesh);
        ASSERT_FALSE(faces.meshes[0].texturedRectangles.empty() && faces.meshes[0].texturedTriangles.empty());
        if (!faces.meshes[0].texturedRectangles.empty())
            faces.meshes[0].texturedRectangles[0].setTexture(uint16_t(faces.textureCount()));
        else
            faces.meshes[0].texturedTriangles[0].setTexture(uint16_t(faces.textureCount()));
        EXPECT_PRED2(refusedWith, Refusal<CTrLstMsh>(faces.Serialize()), "a face of mesh 0 uses texture");
    }
    {
        CTrLstSpr frames(sprites);
        frames.sprites[0].setS16(8, int16_t(frames.textureCount()));
        EXPECT_PRED2(refusedWith, Refusal<CTrLstSpr>(frames.Serialize()), "which the list does not hold");
        frames.textures.push_back(frames.textures[0]);
        frames.sprites.push_back(frames.sprites[0]);
        frames.sprites[0].setS16(8, 1);
        frames.sprites[1].setS16(8, 1);
        EXPECT_PRED2(refusedWith, Refusal<CTrLstSpr>(frames.Serialize()), "which another sprite uses");
        CTrLstSpr upsideDown(sprites);
        std::swap(upsideDown.textures[0].corner(0)[3], upsideDown.textures[0].corner(3)[3]);
        std::swap(upsideDown.textures[0].corner(1)[3], upsideDown.textures[0].corner(2)[3]);
        if (upsideDown.textures[0].corner(0)[3] != upsideDown.textures[0].corner(3)[3]) {
            EXPECT_PRED2(refusedWith, Refusal<CTrLstSpr>(upsideDown.Serialize()), "no upright rectangle");
        }
    }

    // Another edition's marks: flags and triangle marks on the textures of a mesh, a room
    // mark, and rotation words whose first word has the top bits of a one-word rotation.
    // Two faces on two records that differ in those marks only.
    CTrLstMsh twin(mesh);
    twin.textures.push_back(twin.textures[0]);
    twin.textures[0].setU16(4, 0x0003);
    twin.textures[1].setU16(4, 0x8005);
    twin.textures[1].setU16(2, uint16_t(twin.textures[1].page() | 0x8000));
    ASSERT_GE(twin.meshes[0].texturedRectangles.size() + twin.meshes[0].texturedTriangles.size(), 2u);
    if (twin.meshes[0].texturedRectangles.size() >= 2) twin.meshes[0].texturedRectangles[1].setTexture(1);
    else if (!twin.meshes[0].texturedTriangles.empty()) twin.meshes[0].texturedTriangles.back().setTexture(1);
    const std::vector<uint8_t> marked = twin.Serialize();
    EXPECT_EQ(CTrLstMsh(marked).textures[1].flags(), 5) << "the room mark of another level stays out";
    for (int way = 0; way < 2; ++way)
        EXPECT_EQ(ImportAndSaveTwice(sample, {ObjectFileKind::MeshList, marked}, way), Outcome::Saved);
    CTrMvb moveable(level.moveableList[0]->Serialize());
    size_t marks = 0;
    for (const auto& entry : moveable.animations->entries) {
        if (!entry.track) continue;
        for (CAnimKey& key : entry.track->keys)
            for (size_t b = 0; b < key.bones.size(); ++b, ++marks) {
                BoneKey& bone = key.bones[b];
                bone.word0 = int16_t(bone.word0 | (b % 2 ? 0x4000 : 0x8000));
            }
    }
    ASSERT_GT(marks, 0u);
    for (int way = 0; way < 2; ++way)
        EXPECT_EQ(ImportAndSaveTwice(sample, {ObjectFileKind::Moveable, moveable.Serialize()}, way),
                  Outcome::Saved);

    // A mesh whose texels can't be packed leaves the moveable as it was.
    CTrLstMsh outside(mesh);
    outside.height = 1;
    CTrMvb& target = *level.moveableList[0];
    const std::vector<uint8_t> before = target.Serialize();
    EXPECT_THROW(target.ReplaceMesh(outside, 0, 0), LevelError);
    EXPECT_TRUE(target.Serialize() == before);
}

// The decoded lines of a level but those of one object ("moveable 3 id 7 ...").
DecodedLevel Without(DecodedLevel level, const std::string& owner) {
    auto& l = level.lines;
    l.erase(std::remove_if(l.begin(), l.end(), [&](const std::string& line) { return line.rfind(owner, 0) == 0; }),
            l.end());
    return level;
}

// Every object of every real level exported as the tree does and imported back over its own
// node, one at a time: the saved level shows what it showed but for that object (its faces'
// texels, animations, the sound tables), and a load of the save saves to the same bytes.
// (The object itself may show otherwise: a file keeps neither the level's own pixels of its
// page nor one-word rotations.) A sprite list comes back with one frame more, and with one
// fewer: the room sprites show what they showed, or, when the frame dropped is one they show,
// the import is refused and the level stays as it was. Objects of the kinds in turn, each
// level within a few seconds, the sprite lists that rooms show all (LITHOSCOPE_WALK_ALL=1: all).
TEST(ObjectImport, AnObjectImportedOverItselfLeavesTheRestOfTheLevelAsItWas) {
    const std::vector<RealLevel> files = RealLevelFiles();
    if (files.empty()) GTEST_SKIP() << "no real levels";
    ScriptedMessageBackend quiet;
    ScopedMessageBackend scope(&quiet);
    ScopedConfigDir config;
    const bool all = std::getenv("LITHOSCOPE_WALK_ALL") != nullptr;
    const char* only = std::getenv("LITHOSCOPE_WALK_LEVEL");
    size_t objects = 0;
    for (const RealLevel& f : files) {
        if (f.unsupported || (only && f.path.find(only) == std::string::npos)) continue;
        SCOPED_TRACE(f.path);
        const Target target{f.path, ReadFileBytes(f.path)};
        CTrLevel untouched;
        LoadTarget(target, untouched);
        std::vector<ObjectImage> exports;
        for (ObjectImage& o : ExportEveryObject(untouched)) {
            if (o.kind != ObjectFileKind::Sprite) {
                exports.push_back(std::move(o));
                continue;
            }
            const CTrLstSpr& list = *untouched.spriteList[o.at];
            for (int change : {1, -1}) {
                ObjectImage variant{o.kind, WithFrameChange(list, change), o.way, o.at, list.objectId,
                                    list.sprites.size(), change};
                if (!variant.bytes.empty()) exports.push_back(std::move(variant));
            }
        }
        DecodeOptions decode;
        decode.tub = untouched.isTub;
        const DecodedLevel before = DecodeLevelFile(SaveImage(untouched), decode);
        // The kinds in turn: the first moveable, mesh, static mesh and sprite list, then the
        // second of each...
        std::map<ObjectFileKind, int> seen;
        std::vector<std::pair<int, size_t>> order;
        for (size_t i = 0; i < exports.size(); ++i) order.push_back({seen[exports[i].kind]++, i});
        std::stable_sort(order.begin(), order.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        const auto start = std::chrono::steady_clock::now();
        for (const auto& [rank, index] : order) {
            const ObjectImage& object = exports[index];
            const bool sprites = object.kind == ObjectFileKind::Sprite;
            if (!all && std::chrono::steady_clock::now() - start > std::chrono::seconds(3) &&
                !(sprites && RoomsShow(before, object.id)))
                continue;
            // The sprite lists' own lines are the room sprites': all compared.
            const std::string owner = sprites ? "sprites "
                                              : (object.kind == ObjectFileKind::StaticMesh ? "static " : "moveable ") +
                                                    std::to_string(object.at) + " ";
            SCOPED_TRACE(ObjectFileExtension(object.kind) + (" over " + owner) + "mesh " + std::to_string(object.way) +
                         " frames " + std::to_string(object.frameChange));
            CTrLevel level;
            LoadTarget(target, level);
            const std::string why = ImportObjectImage(level, object.kind, object.bytes, object.way, object.at);
            if (object.frameChange < 0 && RoomsShow(before, object.id, long(object.frames) - 1)) {
                // The frame dropped is one a room shows: refused here and by "Add resource".
                EXPECT_NE(why.find("Nothing has been changed"), std::string::npos) << why;
                EXPECT_NE(SpriteResourceRefusal(level, *level.spriteList[object.at], object.frames - 1, "LEVEL.PHD")
                              .find("from level LEVEL.PHD"),
                          std::string::npos);
                EXPECT_EQ(DiffDecoded(before, DecodeLevelFile(SaveImage(level), decode)), "");
                ++objects;
                continue;
            }
            ASSERT_EQ(why, "");
            const std::vector<uint8_t> first = SaveImage(level);
            EXPECT_EQ(DiffDecoded(Without(before, owner), Without(DecodeLevelFile(first, decode), owner)), "");
            CTrLevel again;
            LoadTarget({f.path, first}, again);
            EXPECT_TRUE(SaveImage(again) == first) << "the second save differs from the first";
            ++objects;
            if (HasFailure()) return;
        }
    }
    std::printf("objects imported over themselves: %zu\n", objects);
    EXPECT_GT(objects, 0u);
}

// The decoded lines of objects by their ids, not their places ("moveable id 7 ..."), but
// those of the kind and id given (with the room sprites that show a sprite list of that id)
// and the sound tables.
DecodedLevel OthersById(const DecodedLevel& level, const std::string& kind, int32_t id) {
    DecodedLevel others;
    std::vector<std::string>& out = others.lines;
    const std::string shown = " shows sprites id " + std::to_string(id) + " ";
    for (const std::string& line : level.lines) {
        if (line.rfind("sound ", 0) == 0 || line.rfind("sample ", 0) == 0) continue;
        if (kind == "sprites" && line.rfind("room ", 0) == 0 && line.find(shown) != std::string::npos) continue;
        const size_t space = line.find(' '), idAt = line.find(" id ");
        if (space == std::string::npos || idAt == std::string::npos || line.rfind("room ", 0) == 0) {
            out.push_back(line);
            continue;
        }
        const std::string owner = line.substr(0, space);
        std::string rest = line.substr(idAt + 4);
        if (owner == kind && std::stol(rest) == id) continue;
        out.push_back(owner + " id " + rest);
    }
    return others;
}

// Every moveable, static mesh and sprite list of every real level deleted as the tree does,
// one at a time: the others show what they showed (the sound tables aside: the deleted
// object's sounds may go; the room sprites that showed a deleted sprite list go with it, the
// others show what they showed), and a load of the save saves to the same bytes. Each level
// within a few seconds, the sprite lists that rooms show all (LITHOSCOPE_WALK_ALL=1: all).
TEST(ObjectImport, ADeletedObjectLeavesTheOthersAsTheyWere) {
    const std::vector<RealLevel> files = RealLevelFiles();
    if (files.empty()) GTEST_SKIP() << "no real levels";
    ScriptedMessageBackend quiet;
    ScopedMessageBackend scope(&quiet);
    ScopedConfigDir config;
    const bool all = std::getenv("LITHOSCOPE_WALK_ALL") != nullptr;
    const char* only = std::getenv("LITHOSCOPE_WALK_LEVEL");
    size_t deleted = 0;
    for (const RealLevel& f : files) {
        if (f.unsupported || (only && f.path.find(only) == std::string::npos)) continue;
        SCOPED_TRACE(f.path);
        const Target target{f.path, ReadFileBytes(f.path)};
        CTrLevel untouched;
        LoadTarget(target, untouched);
        const size_t counts[3] = {untouched.moveableList.size(), untouched.staticMeshList.size(),
                                  untouched.spriteList.size()};
        std::vector<int32_t> spriteIds;
        for (const auto& list : untouched.spriteList) spriteIds.push_back(list->objectId);
        DecodeOptions decode;
        decode.tub = untouched.isTub;
        const DecodedLevel before = DecodeLevelFile(SaveImage(untouched), decode);
        const auto start = std::chrono::steady_clock::now();
        for (size_t n = 0; n < 3 * std::max({counts[0], counts[1], counts[2]}); ++n) {
            // The kinds in turn.
            const int kind = int(n % 3);
            const size_t at = n / 3;
            if (at >= counts[kind]) continue;
            if (!all && std::chrono::steady_clock::now() - start > std::chrono::seconds(3) &&
                !(kind == 2 && RoomsShow(before, spriteIds[at])))
                continue;
            CTrLevel level;
            LoadTarget(target, level);
            int32_t id = 0;
            if (kind == 0) {
                CTrMvb& mvb = *level.moveableList[at];
                id = mvb.objectId;
                if (level.soundList && mvb.sounds) level.soundList->Merge(*mvb.sounds, true);
                level.moveableList.erase(level.moveableList.begin() + long(at));
                level.MergeMoveableSounds();
            } else if (kind == 1) {
                id = level.staticMeshList[at]->objectId;
                level.staticMeshList.erase(level.staticMeshList.begin() + long(at));
            } else {
                // Its room sprites go with it, as the tree deletes it once the user agrees to
                // the question that counts them.
                id = level.spriteList[at]->objectId;
                const std::string question = SpriteDeleteQuestion(level, *level.spriteList[at]);
                const size_t shown = RoomsShow(before, id);
                if (shown == 0) EXPECT_EQ(question, "Are you sure you want to delete this sprite ?");
                else EXPECT_NE(question.find("?\n\n" + std::to_string(shown) + " sprite"), std::string::npos) << question;
                EXPECT_EQ(DeleteRoomSpritesShowing(level, *level.spriteList[at]), shown);
                level.spriteList.erase(level.spriteList.begin() + long(at));
            }
            const std::string what = kind == 0 ? "moveable" : kind == 1 ? "static" : "sprites";
            SCOPED_TRACE(what + " " + std::to_string(at) + " id " + std::to_string(id));
            const std::vector<uint8_t> first = SaveImage(level);
            EXPECT_EQ(DiffDecoded(OthersById(before, what, id), OthersById(DecodeLevelFile(first, decode), what, id)), "");
            CTrLevel again;
            LoadTarget({f.path, first}, again);
            EXPECT_TRUE(SaveImage(again) == first) << "the second save differs from the first";
            ++deleted;
            if (HasFailure()) return;
        }
    }
    std::printf("objects deleted: %zu\n", deleted);
    EXPECT_GT(deleted, 0u);
}

// Every object file among the damaged inputs, imported each way into a real level of each
// edition: refused with a reason and the level as it was, or saved to a fixed point.
TEST(ObjectImport, DamagedObjectFilesAreRefusedOrSaveToAFixedPoint) {
    const std::vector<RealLevel> files = RealLevelFiles();
    if (files.empty() || DamagedInputsDir().empty()) GTEST_SKIP() << "no real levels or damaged inputs";
    ScriptedMessageBackend quiet;
    ScopedMessageBackend scope(&quiet);
    ScopedConfigDir config;
    const std::vector<Target> targets = OneLevelOfEachVersion(files);
    int objectFiles = 0;
    for (const std::string& path : DamagedInputFiles()) {
        const ObjectFileKind kind = KindOfExtension(path);
        if (int(kind) < 0) continue;
        ++objectFiles;
        const ObjectImage object{kind, ReadFileBytes(path)};
        for (const Target& target : targets) {
            CTrLevel untouched;
            LoadTarget(target, untouched);
            const std::vector<uint8_t> unchanged = SaveImage(untouched);
            for (int way = 0; way < 3; ++way) {
                SCOPED_TRACE(path + " into " + target.path + ", way " + std::to_string(way));
                ImportAndSaveTwice(target, object, way, &unchanged);
            }
        }
    }
    EXPECT_GT(objectFiles, 0);
}

// Mutants of every object of every real level (a byte of a texture record, or a few
// anywhere), imported into a real level of a random edition, are refused with a reason or
// save to a fixed point.
TEST(ObjectImport, MutatedExportsAreRefusedOrSaveToAFixedPoint) {
    const std::vector<RealLevel> files = RealLevelFiles();
    if (files.empty()) GTEST_SKIP() << "no real levels";
    ScriptedMessageBackend quiet;
    ScopedMessageBackend scope(&quiet);
    ScopedConfigDir config;
    const std::vector<Target> targets = OneLevelOfEachVersion(files);
    std::vector<ObjectImage> exports;
    for (const RealLevel& f : files) {
        if (f.unsupported) continue;
        CTrLevel level;
        ASSERT_TRUE(level.Load(f.path, false, false)) << f.path;
        for (ObjectImage& o : ExportEveryObject(level)) exports.push_back(std::move(o));
    }
    std::mt19937 rng(20261213);
    const auto start = std::chrono::steady_clock::now();
    std::map<Outcome, int> outcomes;
    for (int n = 0; n < 2000 && std::chrono::steady_clock::now() - start < std::chrono::seconds(25); ++n) {
        ObjectImage mutant = exports[rng() % exports.size()];
        std::vector<uint8_t>& b = mutant.bytes;
        const uint32_t textures = GetU32(&b[12]);
        if (n % 2 == 0 && textures > 0 && textures < 0x10000) {
            b[TextureAt(rng() % textures) + rng() % 38] = uint8_t(rng());
        } else {
            for (int k = 1 + int(rng() % 3); k-- > 0;) {
                const size_t at = rng() % 2 ? rng() % b.size() : rng() % std::min<size_t>(b.size(), 400);
                b[at] = uint8_t(rng() % 3 ? rng() : b[at] ^ (1u << (rng() % 8)));
            }
        }
        const Target& target = targets[rng() % targets.size()];
        SCOPED_TRACE("mutant " + std::to_string(n) + " into " + target.path);
        outcomes[ImportAndSaveTwice(target, mutant, int(rng() % 7))]++;
        if (HasFailure()) break;
    }
    std::printf("mutated object files: %d refused, %d saved to a fixed point\n",
                outcomes[Outcome::Refused], outcomes[Outcome::Saved]);
    EXPECT_GT(outcomes[Outcome::Saved], 0);
}
