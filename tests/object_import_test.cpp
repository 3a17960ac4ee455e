// Object files imported into levels the way the tree imports them: a damaged file is refused
// with its reason and leaves the level as it was; what a reader accepts saves, loads again
// and saves to the same bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <random>
#include <set>

#include "TestSupport.h"
#include "fixtures/LevelBuilder.h"
#include "fixtures/LevelDecode.h"
#include "fixtures/ObjectFields.h"
#include "fixtures/ObjectImport.h"
#include "fixtures/ObjectModelFixtures.h"
#include "level/ByteIO.h"
#include "level/Exchange.h"
#include "level/GameCatalog.h"
#include "level/LevelBounds.h"
#include "level/LevelLog.h"
#include "level/ObjectModel.h"
#include "level/ObjectIds.h"
#include "level/RoomSprites.h"
#include "level/SoundList.h"
#include "level/TrLevel.h"
#include "level/TrLstMsh.h"
#include "level/TrLstSpr.h"
#include "level/TrMvb.h"
#include "platform/Files.h"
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

// Imports the image into a fresh copy of the target: refused with a reason (into reason,
// when given) and the level saving as the untouched one does (checked when untouched is
// given), or saved, loaded again and saved to the same bytes.
Outcome ImportAndSaveTwice(const Target& target, const ObjectImage& object, int way,
                           const std::vector<uint8_t>* untouched = nullptr, std::string* reason = nullptr) {
    CTrLevel level;
    LoadTarget(target, level);
    const std::string why = ImportObjectImage(level, object.kind, object.bytes, way);
    if (reason) *reason = why;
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

// An animation of one key: its state changes, by their numbers of ranges, and its number of
// commands of code 3 (a word each).
struct TrackShape {
    std::vector<int> ranges;
    int commands = 0;
};

// A moveable on the page of `base` (one mesh, animated): its mesh and `meshes` - 1 dummies,
// or its mesh and animations of those shapes.
std::vector<uint8_t> MoveableImage(const CTrMvb& base, size_t meshes, const std::vector<TrackShape>& tracks) {
    EXPECT_TRUE(meshes == 1 || tracks.empty()) << "keys of one bone";
    CTrMvb m(base.Serialize());
    TrMeshRecord dummy;
    dummy.dummy = 1;
    m.meshes.resize(meshes, dummy);
    m.meshTree.resize(meshes - 1);
    const CAnimKey key = base.GetTrack(0)->keys.at(0);
    m.animations = std::make_unique<CAnimMgr>();
    for (const TrackShape& shape : tracks) {
        auto track = std::make_unique<CTRAnimTrack>(1, 1, 1, 30.0f);
        track->AddKey(key);
        for (int ranges : shape.ranges) {
            track->stateChanges.emplace_back(int(track->stateChanges.size()));
            for (int r = 0; r < ranges; ++r) track->stateChanges.back().AddRange(0, 0, 0, 0);
        }
        TrAnimCommand command;
        command.SetCode(3);
        track->commands.assign(size_t(shape.commands), command);
        m.animations->AddTrack(std::move(track));
    }
    return m.Serialize();
}

// A sprite list of `count` sprites of the first of `base`, each a pixel of a colour of its
// own on a page 256 pixels wide.
std::vector<uint8_t> SpriteImage(const CTrLstSpr& base, size_t count) {
    CTrLstSpr s(base.Serialize());
    s.width = 256;
    s.height = uint32_t(count + 255) / 256;
    s.bitsPerPixel = 16;
    s.pixels.assign(2 * 256 * size_t(s.height), 0);
    s.filePixels.clear();
    TrObjectTextureRecord pixel = s.textures.at(0);
    s.textures.clear();
    s.sprites.assign(count, s.sprites.at(0));
    for (size_t i = 0; i < count; ++i) {
        PutU16(&s.pixels[2 * i], uint16_t(0x8000 | i));
        for (int k = 0; k < 4; ++k) pixel.corner(k)[1] = uint8_t(i), pixel.corner(k)[3] = uint8_t(i / 256);
        pixel.setU16(2, uint16_t(i / 0x10000));
        s.textures.push_back(pixel);
        s.sprites[i].setS16(8, int16_t(i));
    }
    return s.Serialize();
}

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
    // A Tomb Raider III load gives the horizon's coloured triangles from the seventeenth on
    // the darkest colour: a horizon whose file gives them another saves to a fixed point.
    {
        FixtureOptions three;
        three.version = 3;
        three.moveable355Triangles = 20;
        const Target horizon{"fixture.tr2", BuildFixtureLevel(three).file};
        CTrLevel sky;
        LoadTarget(horizon, sky);
        ASSERT_NE(sky.FindMoveable(355), nullptr);
        CTrMvb lighter(sky.FindMoveable(355)->Serialize());
        uint16_t colours[256];
        PaletteTileColours(sky, colours);
        for (size_t p = 0; p + 1 < lighter.pixels.size(); p += 2) PutU16(&lighter.pixels[p], colours[5]);
        lighter.filePixels.clear();
        for (TrObjectTextureRecord& t : lighter.textures) t.setU8(24, 5);  // the swatch of entry 5
        EXPECT_EQ(ImportAndSaveTwice(horizon, {ObjectFileKind::Moveable, lighter.Serialize()}, 0), Outcome::Saved);
    }
    // A Tomb Raider IV file holds a coordinate byte of 0 as 1: a texture that the bounds rule
    // settles otherwise from a 1 than from the 0 of its file saves to a fixed point there.
    {
        FixtureOptions four;
        four.version = 4;
        CTrMvb odd(level.moveableList[0]->Serialize());
        const uint8_t corners[4][4] = {{127, 0, 127, 0}, {127, 17, 0, 16}, {127, 17, 127, 17}, {127, 0, 127, 17}};
        for (int k = 0; k < 4; ++k) std::memcpy(odd.textures.at(0).corner(k), corners[k], 4);
        const Target tr4{"fixture.tr4", BuildFixtureLevel(four).file};
        EXPECT_EQ(ImportAndSaveTwice(tr4, {ObjectFileKind::Moveable, odd.Serialize()}, 0), Outcome::Saved);
        // A triangle of another edition (no fourth corner, no mark in its page word) too.
        const uint8_t three[4][4] = {{1, 32, 1, 0}, {1, 32, 255, 23}, {255, 31, 1, 0}, {0, 0, 0, 0}};
        for (int k = 0; k < 4; ++k) std::memcpy(odd.textures[0].corner(k), three[k], 4);
        TrMeshTriangle face;
        for (int k = 0; k < 3; ++k) face.setVertex(k, uint16_t(k));
        odd.meshes.at(0).texturedTriangles.assign(1, face);
        odd.meshes[0].texturedRectangles.clear();
        EXPECT_EQ(ImportAndSaveTwice(tr4, {ObjectFileKind::Moveable, odd.Serialize()}, 0), Outcome::Saved);
    }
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

    // What a save narrows of a moveable, each refused with what does not fit, on the sample's
    // moveable with a command and a sound; values at the edges of the fields save to a fixed
    // point. A next frame one before the next animation's first saves to a fixed point and
    // stays so.
    {
        CTrMvb full(level.moveableList[0]->Serialize());
        ASSERT_GT(full.animationCount(), 0);
        TrAnimCommand play;
        play.SetCode(5);
        play.operands[1] = 7;
        full.GetTrack(0)->commands.push_back(play);
        auto sound = std::make_unique<TrSoundRecord>();
        sound->internalIndex = 7;
        sound->flags = 1 << 2;  // one sample
        sound->sampleCount = 1;
        ASSERT_TRUE(full.sounds->Insert(std::move(sound)));
        const std::vector<uint8_t> image = full.Serialize();
        const std::vector<ObjectField> fields = ObjectFieldsOf(ObjectFileKind::Moveable, image);
        auto with = [&](const char* role, uint32_t value, int place) {
            std::vector<uint8_t> b = image;
            for (const ObjectField& f : fields)
                if (f.role == role && place-- == 0) {
                    for (int i = 0; i < f.width; ++i) b[f.offset + size_t(i)] = uint8_t(value >> (8 * i));
                    return b;
                }
            return std::vector<uint8_t>();
        };
        // Floats: 0x47000000 is 32768, 0xC7000000 -32768. A key's root offset y is saved negated.
        const struct {
            const char* role;
            int place;
            uint32_t value;
            const char* why;  // "": saved
        } narrowed[] = {{"animation frames", 0, 0xFFFF, "animation 0 ends at frame 65534, past the 32768"},
                        {"animation speed high", 0, 0x8000, "animation 0 has the speed 32768, outside its 16 bits"},
                        {"animation speed high", 0, 0xFFFF8000, ""},
                        {"animation acceleration", 0, 0x47000000, "animation 0 has the acceleration 32768, outside"},
                        {"animation acceleration", 0, 0xC7000000, ""},
                        {"animation command count word", 0, 0x10000, "animation 0 counts 65536 commands"},
                        {"animation key count", 0, 0, "animation 0 has no key"},
                        {"key box", 0, 0x47000000, "a key of animation 0 has the coordinate 32768, outside"},
                        {"key box", 0, 0xC7000000, ""},
                        {"key root offset", 1, 0xC7000000, "a key of animation 0 has the coordinate 32768, outside"},
                        {"key root offset", 1, 0x47000000, ""},
                        {"command code", 0, 0x7FFF, "animation 0 has the command code 32767, none of 1 to 6"},
                        {"command operand count", 0, 0, "a command 5 of animation 0 has 0 operands, not the 2"},
                        {"sound volume", 0, 0x8000, "sound 7 has the volume 32768, outside its 16 bits"},
                        {"sound sample count", 0, 0x3F, "sound 7 has 63 samples, its flags 1"}};
        // A level loads the commands of an animation of fewer than 256, and numbers the
        // textures of an object in 14 bits (the last taken: LevelsTakeWhatTheirSaveCanNumber).
        EXPECT_PRED2(refusedWith, Refusal<CTrMvb>(MoveableImage(full, 1, {{{}, 256}})),
                     "animation 0 has 256 commands, more than a level loads (255)");
        EXPECT_PRED2(refusedWith, Refusal<CTrLstSpr>(SpriteImage(*level.spriteList[0], 0x4001)),
                     "it has 16385 textures, more than an object of a level numbers (16384)");
        for (const auto& n : narrowed) {
            SCOPED_TRACE(StrFormat("%s %d set to 0x%X", n.role, n.place, unsigned(n.value)));
            const std::vector<uint8_t> bad = with(n.role, n.value, n.place);
            ASSERT_FALSE(bad.empty()) << "the moveable has no such field";
            if (*n.why)
                EXPECT_PRED2(refusedWith, Refusal<CTrMvb>(bad), n.why);
            else
                EXPECT_EQ(ImportAndSaveTwice(sample, {ObjectFileKind::Moveable, bad}, 0), Outcome::Saved);
        }
        // Its animations twice over, the first going on to the second (whose first frame is
        // not 0) one frame before its first.
        auto offsetOf = [&](const char* role) {
            for (const ObjectField& f : fields)
                if (f.role == role) return f.offset;
            return size_t(0);
        };
        const size_t blocks = offsetOf("animation frames"), end = offsetOf("sound count");
        ASSERT_GT(end, blocks);
        std::vector<uint8_t> before = image;
        before.insert(before.begin() + long(end), image.begin() + long(blocks), image.begin() + long(end));
        const uint32_t count = GetU32(&image[blocks - 4]);
        PutU32(&before[blocks - 4], 2 * count);
        PutU16(&before[blocks + 4], uint16_t(count));  // next animation
        PutU16(&before[blocks + 6], 0xFFFF);           // next frame
        const int linked = 0;
        EXPECT_EQ(ImportAndSaveTwice(sample, {ObjectFileKind::Moveable, before}, 0), Outcome::Saved);
        CTrLevel imported;
        LoadTarget(sample, imported);
        ASSERT_EQ(ImportObjectImage(imported, ObjectFileKind::Moveable, before, 0), "");
        std::vector<uint8_t> saved = SaveImage(imported);
        CTrLevel again;
        LoadTarget({sample.path, saved}, again);
        EXPECT_EQ(uint16_t(again.moveableList.back()->animations->entries[size_t(linked)].nextFrame), 0xFFFF);
    }

    // A mesh whose texels can't be packed leaves the moveable as it was.
    CTrLstMsh outside(mesh);
    outside.height = 1;
    CTrMvb& target = *level.moveableList[0];
    const std::vector<uint8_t> before = target.Serialize();
    EXPECT_THROW(target.ReplaceMesh(outside, 0, 0), LevelError);
    EXPECT_TRUE(target.Serialize() == before);
}

// What a save numbers level-wide, each at its limit on the bundled sample: an import that
// takes the last number left is taken and saves to a fixed point; one that takes one more is
// refused with what does not fit and leaves the level as it was, and put in without the
// check, the level would not save or not load again. An import over a node counts only the
// parts it takes.
TEST(ObjectImport, LevelsTakeWhatTheirSaveCanNumber) {
    ScriptedMessageBackend quiet;
    ScopedMessageBackend scope(&quiet);
    ScopedConfigDir config;
    const std::string path = std::string(LITHOSCOPE_SOURCE_DIR) + "/resources/samples/sample.tr2";
    const Target sample{path, ReadFileBytes(path)};
    CTrLevel level;
    LoadTarget(sample, level);
    // One moveable of one mesh and one animation without state changes or commands, one
    // static mesh, one sprite.
    ASSERT_TRUE(level.moveableList.size() == 1 && level.staticMeshList.size() == 1 && level.spriteList.size() == 1);
    const CTrMvb& base = *level.moveableList[0];
    ASSERT_TRUE(base.meshCount() == 1 && base.animationCount() == 1 && base.GetTrack(0)->stateChanges.empty() &&
                base.GetTrack(0)->commands.empty() && level.spriteList[0]->sprites.size() == 1);
    auto moveable = [&](size_t meshes, std::vector<TrackShape> tracks) {
        return ObjectImage{ObjectFileKind::Moveable, MoveableImage(base, meshes, tracks)};
    };
    const std::vector<TrackShape> none;
    auto times = [](size_t n, TrackShape shape) { return std::vector<TrackShape>(n, shape); };
    auto sprites = [&](size_t n) { return ObjectImage{ObjectFileKind::Sprite, SpriteImage(*level.spriteList[0], n)}; };
    const ObjectImage staticMesh{ObjectFileKind::StaticMesh, level.staticMeshList[0]->Serialize()};
    std::vector<ObjectImage> sequences(31, sprites(1024));
    sequences.push_back(sprites(1021));
    const struct {
        const char* limit;
        std::vector<ObjectImage> fillers;  // then one number is left
        ObjectImage fits, over;
        const char* why;
    } limits[] = {
        {"animations", {moveable(1, times(32766, {})), moveable(1, times(32766, {}))}, moveable(1, {{}}),
         moveable(1, {{}, {}}), "the level would hold 65535 animations, more than a level numbers (65534)"},
        // One number left, and one more: past it, an animation that takes none.
        {"state changes", {moveable(1, times(255, {std::vector<int>(257, 0)}))}, moveable(1, {{{0}}}),
         moveable(1, {{{0}}, {}}), "an animation would begin at state change 65536 of the level"},
        {"ranges", {moveable(1, {{std::vector<int>(255, 257)}})}, moveable(1, {{{1}}}), moveable(1, {{{1, 0}}}),
         "a state change would begin at range 65536 of the level"},
        {"command words", {moveable(1, times(257, {{}, 255}))}, moveable(1, {{{}, 1}}),
         moveable(1, {{{}, 1}, {}}), "an animation would begin at command word 65536 of the level"},
        {"mesh pointers", {moveable(65533, none)}, staticMesh, moveable(2, none),
         "a static mesh would begin at mesh pointer 65536 of the level"},
        {"sprites", sequences, sprites(1), sprites(2),
         "the level would hold 32768 sprites in sequences, more than a level numbers (32767)"}};
    std::map<std::string, Target> atLimit;
    for (const auto& l : limits) {
        SCOPED_TRACE(l.limit);
        CTrLevel filled;
        LoadTarget(sample, filled);
        for (const ObjectImage& f : l.fillers) ASSERT_EQ(ImportObjectImage(filled, f.kind, f.bytes, 0), "");
        const Target& full = atLimit[l.limit] = {path, SaveImage(filled)};
        EXPECT_EQ(ImportAndSaveTwice(full, l.fits, 0), Outcome::Saved);

        CTrLevel untouched, forced;
        LoadTarget(full, untouched);
        const std::vector<uint8_t> unchanged = SaveImage(untouched);
        std::string why;
        EXPECT_EQ(ImportAndSaveTwice(full, l.over, 0, &unchanged, &why), Outcome::Refused);
        EXPECT_NE(why.find(l.why), std::string::npos) << why;
        LoadTarget(full, forced);
        if (l.over.kind == ObjectFileKind::Sprite)
            forced.spriteList.push_back(ObjPtr<CTrLstSpr>(new CTrLstSpr(l.over.bytes)));
        else
            forced.moveableList.push_back(ObjPtr<CTrMvb>(new CTrMvb(l.over.bytes)));
        bool loads = false;
        try {
            const std::vector<uint8_t> saved = SaveImage(forced);
            CTrLevel again;
            again.rebuildAfterSave = false;
            loads = again.ReadFileImage(saved.data(), saved.size(), path, false, false);
        } catch (const OverflowError&) {
        }
        EXPECT_FALSE(loads) << "the level could hold it";
    }
    {
        // The sprites only rooms show are numbered after the sequences': with two of them, the
        // last number the sequences leave is past the sprite textures a level numbers.
        SCOPED_TRACE("sprite textures");
        CTrLevel filled;
        LoadTarget(atLimit["sprites"], filled);
        filled.roomOnlySprites = ObjPtr<CTrLstSpr>(new CTrLstSpr(sprites(2).bytes));
        CTrLevel forced;
        LoadTarget(atLimit["sprites"], forced);
        forced.roomOnlySprites = ObjPtr<CTrLstSpr>(new CTrLstSpr(sprites(2).bytes));
        forced.spriteList.push_back(ObjPtr<CTrLstSpr>(new CTrLstSpr(sprites(1).bytes)));
        EXPECT_THROW(SaveImage(forced), OverflowError) << "the level could hold it";
        const size_t lists = filled.spriteList.size();
        EXPECT_NE(ImportObjectImage(filled, ObjectFileKind::Sprite, sprites(1).bytes, 0)
                      .find("the level would hold 32769 sprite textures, more than a level numbers (32768)"),
                  std::string::npos);
        EXPECT_EQ(filled.spriteList.size(), lists);
    }

    // Over the sample's moveable: a file whose animations would pass the limit, taken for its
    // meshes only, and one whose meshes would, for its animations only.
    for (const char* limit : {"animations", "mesh pointers"}) {
        SCOPED_TRACE(limit);
        const bool meshLimit = limit == std::string("mesh pointers");
        auto import = [&](bool meshes, bool animations) {
            CTrLevel full;
            LoadTarget(atLimit[limit], full);
            CTrMvb file(meshLimit ? MoveableImage(base, 3, {}) : MoveableImage(base, 1, {{}, {}, {}}));
            return ImportMoveable(full, *full.moveableList[0], file, MoveableParts{meshes, animations}).error;
        };
        EXPECT_NE(import(true, true), "");
        EXPECT_EQ(import(!meshLimit, meshLimit), "");
    }
    // The last mesh pointer taken by a static mesh, a second is refused.
    CTrLevel statics;
    LoadTarget(atLimit["mesh pointers"], statics);
    EXPECT_EQ(ImportObjectImage(statics, staticMesh.kind, staticMesh.bytes, 0), "");
    const std::string second = ImportObjectImage(statics, staticMesh.kind, staticMesh.bytes, 0);
    EXPECT_NE(second.find("a static mesh would begin at mesh pointer 65536"), std::string::npos) << second;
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
        // No real level holds two objects of a kind with one id: a save never asks.
        EXPECT_TRUE(SharedObjectIds(untouched).empty());
        EXPECT_EQ(SharedIdsSaveQuestion(untouched, nullptr), "");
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
            const ObjectIdSnapshot ids(level);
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
            EXPECT_EQ(ids.Message(level, nullptr), "") << "an object over itself shares no id";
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

// Every moveable, static mesh and sprite list of every real level deleted through the level's
// exchange the tree calls, one at a time: the others show what they showed (the sound tables
// aside: the deleted object's sounds may go; the room sprites that showed a deleted sprite list
// go with it, the others show what they showed), and a load of the save saves to the same
// bytes. Each level within a few seconds, the sprite lists that rooms show all
// (LITHOSCOPE_WALK_ALL=1: all).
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
                id = level.moveableList[at]->objectId;
                ASSERT_TRUE(DeleteMoveable(level, *level.moveableList[at]).changed);
            } else if (kind == 1) {
                id = level.staticMeshList[at]->objectId;
                ASSERT_TRUE(DeleteStaticMesh(level, *level.staticMeshList[at]).changed);
            } else {
                // Its room sprites go with it, as the tree deletes it once the user agrees to
                // the question that counts them.
                id = level.spriteList[at]->objectId;
                const std::string question = SpriteDeleteQuestion(level, *level.spriteList[at]);
                const size_t shown = RoomsShow(before, id);
                if (shown == 0) EXPECT_EQ(question, "Are you sure you want to delete this sprite ?");
                else EXPECT_NE(question.find("?\n\n" + std::to_string(shown) + " sprite"), std::string::npos) << question;
                EXPECT_EQ(RoomSpritesShowing(level, *level.spriteList[at]).sprites, shown);
                ASSERT_TRUE(DeleteSpriteList(level, *level.spriteList[at]).changed);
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

// Each object of every real level taken in again as a new object of its kind: the command's
// message names the two as the tree does, with their places, and counts the items placing the
// id. A save of such a level asks first: No writes nothing; Yes writes both, and the saved
// level, built or not, asks the same. Kinds in turn, each level within a few seconds
// (LITHOSCOPE_WALK_ALL=1: every object).
TEST(ObjectImport, TwoObjectsOfAKindWithOneIdAreNamedAndTheSaveAsksFirst) {
    const std::vector<RealLevel> files = RealLevelFiles();
    if (files.empty()) GTEST_SKIP() << "no real levels";
    ScriptedMessageBackend quiet;
    ScopedMessageBackend scope(&quiet);
    ScopedConfigDir config;
    TempDir dir;
    CGameCatalog catalog;
    catalog.Load(std::string(LITHOSCOPE_SOURCE_DIR) + "/resources/catalog");
    const ObjectFileKind files3[3] = {ObjectFileKind::Moveable, ObjectFileKind::StaticMesh, ObjectFileKind::Sprite};
    const char* words[3] = {"moveable", "static mesh", "sprite"};
    size_t pairs = 0;
    for (const RealLevel& f : files) {
        if (f.unsupported) continue;
        SCOPED_TRACE(f.path);
        const Target target{f.path, ReadFileBytes(f.path)};
        CTrLevel untouched;
        LoadTarget(target, untouched);
        const int game = CGameCatalog::GameIndexFromVersion(untouched.version);
        std::vector<CTrObjGfx*> objects[3];
        for (auto& m : untouched.moveableList) objects[0].push_back(m.get());
        for (auto& m : untouched.staticMeshList) objects[1].push_back(m.get());
        for (auto& m : untouched.spriteList) objects[2].push_back(m.get());
        bool saved[3] = {false, false, false}, moved = false;
        const auto start = std::chrono::steady_clock::now();
        for (size_t n = 0; n < 3 * 1000; ++n) {
            const int k = int(n % 3);
            const size_t at = n / 3, count = objects[k].size();
            if (at >= count) continue;
            if (std::getenv("LITHOSCOPE_WALK_ALL") == nullptr && std::chrono::steady_clock::now() - start > std::chrono::seconds(3)) break;
            const int32_t id = objects[k][at]->objectId;
            const std::string name = k == 0 ? catalog.GetMoveableEntry(game, untouched.name, id)->name
                                     : k == 1 ? catalog.GetStaticMeshEntry(game, untouched.name, id).name
                                              : catalog.GetSpriteEntry(game, untouched.name, id).name;
            auto place = [&](size_t i) {
                return "\"" + name + "\" (" + words[k] + " " + std::to_string(i + 1) + " of " + std::to_string(count + 1) + ")";
            };
            SCOPED_TRACE(std::string(words[k]) + " " + std::to_string(at));
            CTrLevel level;
            LoadTarget(target, level);
            const ObjectIdSnapshot before(level);
            ASSERT_EQ(ImportObjectImage(level, files3[k], objects[k][at]->Serialize(), 0), "");
            const std::vector<SharedObjectId> news = before.NewlyShared(level);
            ASSERT_EQ(news.size(), 1u);
            EXPECT_EQ(news[0].positions, (std::vector<size_t>{at, count}));
            const std::string message = before.Message(level, &catalog);
            EXPECT_NE(message.find(place(at) + " and " + place(count) + "."), std::string::npos) << message;
            const long items = k == 1 ? 0 : std::count_if(level.itemList.begin(), level.itemList.end(),
                                                          [&](const TrItemRecord& i) { return i.objectId() == id; });
            EXPECT_EQ(message.find(std::to_string(items) + " item") != std::string::npos, items > 0) << message;
            ++pairs;
            // Over a moveable of another id that items place, as the tree takes it: the items
            // take the file's id, and the message says which id they placed before.
            for (size_t b = 0; k == 0 && !moved && b < count; ++b) {
                const int32_t old = objects[0][b]->objectId;
                auto placing = [old](const TrItemRecord& i) { return i.objectId() == old; };
                if (old == id || std::none_of(level.itemList.begin(), level.itemList.end(), placing)) continue;
                moved = true;
                CTrLevel over;
                LoadTarget(target, over);
                const ObjectIdSnapshot was(over);
                ASSERT_EQ(ImportObjectImage(over, files3[0], objects[0][at]->Serialize(), 1, b), "");
                for (TrItemRecord& i : over.itemList)
                    if (placing(i)) i.setS16(0, int16_t(id));
                EXPECT_NE(was.Message(over, &catalog).find("placed object id " + std::to_string(old)), std::string::npos);
            }
            if (saved[k]) continue;
            saved[k] = true;
            const std::string out = dir.file("twins" + f.path.substr(f.path.rfind('.')));
            const std::string question = SharedIdsSaveQuestion(level, &catalog);
            EXPECT_NE(question.find(place(at) + " and " + place(count) + "."), std::string::npos) << question;
            quiet.clear();
            quiet.Answer(MsgAnswer::No);
            EXPECT_FALSE(level.Save(out, 1, false, false, &catalog));
            EXPECT_FALSE(FileExists(out));
            EXPECT_EQ(quiet.shown().at(0).text, question);
            ASSERT_TRUE(level.Save(out, 1, false, false, &catalog));  // the answer that loses nothing
            for (const bool noBuild : {true, false}) {
                CTrLevel back;
                ASSERT_TRUE(back.Load(out, noBuild, false, &catalog));
                EXPECT_EQ(SharedIdsSaveQuestion(back, &catalog), question) << "built: " << !noBuild;
            }
            std::remove(out.c_str());
            if (HasFailure()) return;
        }
    }
    std::printf("objects sharing an id with the one they came from: %zu\n", pairs);
    EXPECT_GT(pairs, 0u);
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

// The object an image reads as: "" when its reader takes it, else why not (a refusal must
// say why).
std::string ReaderRefusal(const ObjectImage& object) {
    try {
        switch (object.kind) {
        case ObjectFileKind::MeshList: CTrLstMsh{object.bytes}; break;
        case ObjectFileKind::StaticMesh: CTrStatMsh{object.bytes}; break;
        case ObjectFileKind::Sprite: CTrLstSpr{object.bytes}; break;
        case ObjectFileKind::Moveable: CTrMvb{object.bytes}; break;
        }
    } catch (const LevelError& e) {
        EXPECT_STRNE(e.what(), "") << "refused without a reason";
        return std::string(e.what()).empty() ? "?" : e.what();
    }
    return "";
}

// A field of an export set to a value: of export `object`, the field at `offset`.
struct FieldMutant {
    size_t object;
    ObjectField field;
    uint32_t value;
};

// Every kind of field of every export set to the values at the edges of its width, at its
// first, middle and last place in the file: of exports alike, the first; of the values, those
// the field does not hold.
std::vector<FieldMutant> FieldMutants(const std::vector<ObjectImage>& exports) {
    static const uint32_t wide[] = {0xFFFFFFFFu, 0x80000000u, 0x7FFFFFFFu, 0x10000u, 0x8000u, 0u};
    static const uint32_t narrow[] = {0xFFFFu, 0x8000u, 0x7FFFu, 0u};
    std::vector<FieldMutant> out;
    std::set<std::vector<uint8_t>> seen;
    for (size_t e = 0; e < exports.size(); ++e) {
        if (!seen.insert(exports[e].bytes).second) continue;
        std::map<std::string, std::vector<ObjectField>> byRole;
        for (ObjectField& f : ObjectFieldsOf(exports[e].kind, exports[e].bytes)) byRole[f.role].push_back(f);
        for (const auto& [role, fields] : byRole) {
            std::vector<size_t> places = {0, fields.size() / 2, fields.size() - 1};
            places.erase(std::unique(places.begin(), places.end()), places.end());
            for (size_t p : places) {
                const ObjectField& f = fields[p];
                const uint8_t* at = &exports[e].bytes[f.offset];
                const uint32_t held = f.width == 4 ? GetU32(at) : GetU16(at);
                for (uint32_t v : f.width == 4 ? std::vector<uint32_t>(std::begin(wide), std::end(wide))
                                               : std::vector<uint32_t>(std::begin(narrow), std::end(narrow)))
                    if (v != held) out.push_back({e, f, v});
            }
        }
    }
    return out;
}

// The first level of each edition's folder.
std::vector<Target> OneLevelOfEachEdition(const std::vector<RealLevel>& files) {
    std::map<std::string, Target> byFolder;
    for (const RealLevel& f : files) {
        if (f.unsupported) continue;
        const std::string folder = f.path.substr(0, f.path.rfind('/'));
        if (byFolder.count(folder)) continue;
        CTrLevel level;
        if (level.Load(f.path, true, false)) byFolder[folder] = {f.path, ReadFileBytes(f.path)};
    }
    std::vector<Target> out;
    for (auto& t : byFolder) out.push_back(t.second);
    return out;
}

// Mutants of every object of every real level, imported into a real level of every edition
// as a new object and over a node: refused with a reason, or saved, loaded again and saved
// to the same bytes. Two kinds: every kind of field set in turn to the edges of its width
// (0xFFFFFFFF, 0x8000, 0...), and a byte of a texture record or a few anywhere changed at
// random. A rotating part within a time budget (LITHOSCOPE_WALK_ALL=1: every field mutant
// into every edition both ways, going on past failures; LITHOSCOPE_WALK_KIND=.trmvb: of one
// kind; LITHOSCOPE_WALK_PART=i/n: the mutants i, i + n, i + 2n... of the shuffled list).
TEST(ObjectImport, MutatedExportsAreRefusedOrSaveToAFixedPoint) {
    const std::vector<RealLevel> files = RealLevelFiles();
    if (files.empty()) GTEST_SKIP() << "no real levels";
    ScriptedMessageBackend quiet;
    ScopedMessageBackend scope(&quiet);
    ScopedConfigDir config;
    const bool all = std::getenv("LITHOSCOPE_WALK_ALL") != nullptr;
    const char* kind = std::getenv("LITHOSCOPE_WALK_KIND");
    unsigned part = 0, parts = 1;
    const char* share = std::getenv("LITHOSCOPE_WALK_PART");
    if (share && (std::sscanf(share, "%u/%u", &part, &parts) != 2 || part >= parts)) part = 0, parts = 1;
    const std::vector<Target> targets = OneLevelOfEachEdition(files);
    std::vector<ObjectImage> exports;
    for (const RealLevel& f : files) {
        if (f.unsupported) continue;
        CTrLevel level;
        ASSERT_TRUE(level.Load(f.path, false, false)) << f.path;
        for (ObjectImage& o : ExportEveryObject(level))
            if (!kind || kind == std::string(ObjectFileExtension(o.kind))) exports.push_back(std::move(o));
    }
    // What the levels hold, every reader takes.
    for (const ObjectImage& e : exports) {
        const std::string why = ReaderRefusal(e);
        ASSERT_EQ(why, "") << ObjectFileExtension(e.kind) << " " << e.at << " of a real level";
    }
    std::vector<FieldMutant> fields = FieldMutants(exports);
    ASSERT_FALSE(fields.empty());
    // A different part each day in CI.
    std::mt19937 rng(all ? 20261213u : uint32_t(std::time(nullptr) / 86400));
    std::shuffle(fields.begin(), fields.end(), rng);
    const auto start = std::chrono::steady_clock::now();
    auto inBudget = [&](int seconds) {
        return all || std::chrono::steady_clock::now() - start < std::chrono::seconds(seconds);
    };
    std::map<Outcome, int> outcomes;
    std::map<std::string, int> refusedRoles;
    for (size_t n = part; n < fields.size() && inBudget(15); n += parts) {
        const FieldMutant& m = fields[n];
        ObjectImage mutant = exports[m.object];
        for (int i = 0; i < m.field.width; ++i) mutant.bytes[m.field.offset + size_t(i)] = uint8_t(m.value >> (8 * i));
        SCOPED_TRACE(StrFormat("%s %zu: %s at %zu set to 0x%X", ObjectFileExtension(mutant.kind), m.object,
                               m.field.role.c_str(), m.field.offset, unsigned(m.value)));
        if (!ReaderRefusal(mutant).empty()) {
            outcomes[Outcome::Refused]++;
            refusedRoles[m.field.role]++;
            continue;
        }
        // Every edition both ways, or in CI one of them in turn.
        for (size_t k = 0; k < 2 * targets.size(); ++k) {
            if (!all && k != n % (2 * targets.size())) continue;
            const Target& target = targets[k / 2];
            SCOPED_TRACE("into " + target.path + (k % 2 ? " over a node" : " as a new object"));
            outcomes[ImportAndSaveTwice(target, mutant, int(k % 2))]++;
        }
        if (all && n / parts % 1000 == 0)
            std::printf("field mutant %zu of %zu\n", n, fields.size()), std::fflush(stdout);
        if (HasFailure() && !all) break;
    }
    std::printf("field mutants: %d refused, %d saved to a fixed point\n", outcomes[Outcome::Refused],
                outcomes[Outcome::Saved]);
    if (HasFailure()) return;

    std::map<Outcome, int> random;
    const auto second = std::chrono::steady_clock::now();
    for (int n = 0; n < 2000 && std::chrono::steady_clock::now() - second < std::chrono::seconds(all ? 120 : 8); ++n) {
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
        random[ImportAndSaveTwice(target, mutant, int(rng() % 7))]++;
        if (HasFailure()) break;
    }
    std::printf("mutated object files: %d refused, %d saved to a fixed point\n",
                random[Outcome::Refused], random[Outcome::Saved]);
    EXPECT_GT(outcomes[Outcome::Saved] + random[Outcome::Saved], 0);
}

namespace {

// A moveable of a real level that plays sounds, as its object file.
struct NoisyMoveable {
    std::string level;
    int version = 0;
    int32_t id = 0;
    std::vector<uint8_t> image;
    std::set<int32_t> ids;  // the sounds it plays or has a record of
};

// The sound of each MAIN.SFX sample in the catalog's list of an edition (-1: none known).
std::vector<int32_t> SampleOwners(const CGameCatalog& catalog, int edition) {
    std::vector<int32_t> owner;
    const std::vector<SoundNameEntry>& sounds = catalog.SoundNames(edition);
    for (size_t id = 0; id < sounds.size(); ++id)
        for (int32_t j = 0; j < sounds[id].sampleCount; ++j) {
            const size_t line = size_t(sounds[id].firstSample + j);
            if (owner.size() <= line) owner.resize(line + 1, -1);
            // Samples the list keeps under a sound without knowing whose they are.
            owner[line] = sounds[id].name.rfind("Unidentified", 0) == 0 ? -1 : int32_t(id);
        }
    return owner;
}

// The MAIN.SFX numbers slot k of a saved Tomb Raider II or III level plays.
std::vector<uint32_t> SlotSamples(const CTrLevel& level, int32_t k) {
    const TrSoundDetailRecord& d = level.soundDetails.at(size_t(level.soundMap[k]));
    std::vector<uint32_t> out;
    for (uint32_t j = 0; j < ((d.u16(6) >> 2) & 0x3Fu); ++j) out.push_back(level.sampleIndices.at(d.sample() + j));
    return out;
}

bool Named(const std::string& text, int32_t id) {
    const std::string at = "#" + std::to_string(id);
    return text.find(at + ",") != std::string::npos || text.find(at + ".") != std::string::npos;
}

// Tallies of the walk.
struct SoundTally {
    size_t imports = 0, kept = 0, verified = 0, translated = 0, leftOut = 0, silent = 0, waves = 0;
    void Add(const SoundTally& o) {
        imports += o.imports, kept += o.kept, verified += o.verified, translated += o.translated;
        leftOut += o.leftOut, silent += o.silent, waves += o.waves;
    }
};

// The waves a Tomb Raider I level's sample data is made of, one after the other from byte from.
std::vector<std::string> WavesOf(const CTrLevel& level, size_t from = 0) {
    std::vector<std::string> waves;
    for (size_t at = from, size; at < level.sampleData.size() && (size = SampleWaveSize(level, uint32_t(at))) != 0;
         at += size)
        waves.emplace_back(reinterpret_cast<const char*>(&level.sampleData[at]), size);
    return waves;
}

// The decoded lines of a saved level but its sounds and the moveables of those ids.
std::vector<std::string> LinesBut(const DecodedLevel& decoded, const std::set<int32_t>& moveables) {
    std::vector<std::string> out;
    for (const std::string& line : decoded.lines) {
        if (line.rfind("sound ", 0) == 0 || line.rfind("sample index ", 0) == 0) continue;
        if (line.rfind("moveable ", 0) == 0) {
            const size_t id = line.find(" id ");
            if (id != std::string::npos && moveables.count(std::stoi(line.substr(id + 4)))) continue;
        }
        out.push_back(line);
    }
    return out;
}

// A target level as a file reads it (tables only), and what its sounds are.
struct SoundTarget {
    Target file;
    CTrLevel saved;                   // the untouched level saved
    std::set<int32_t> held;           // its sound ids
    std::set<std::string> waves;      // Tomb Raider I: the waves of its sample data
    std::vector<std::vector<int32_t>> owners;  // Tomb Raider II/III: the lists of the editions all its sounds fit
};

void ReadSaved(const std::vector<uint8_t>& image, const std::string& path, CTrLevel& level) {
    std::vector<uint8_t> copy = image;
    ASSERT_TRUE(level.ReadFileImage(copy, path, true, false)) << path;
}

// Saves the target after moveables came in whose sounds are ids (records: those they had) and
// reads the file back: each id the level held plays as it did, each other one is absent and
// named by the import, or plays the samples of that sound in the level's set.
// From a level (source): Tomb Raider I sounds the level lacked play the source's waves, copied
// after the level's own sample data, none twice and none the level held; the saved image goes to
// image.
void CheckSounds(const SoundTarget& target, CTrLevel& level, const std::set<int32_t>& ids, const CTrSoundList& records,
                 const ExchangeResult& result, SoundTally& tally, const CTrLevel* source = nullptr,
                 std::vector<uint8_t>* image = nullptr) {
    CTrLevel after;
    const std::vector<uint8_t> saved = SaveImage(level);
    ReadSaved(saved, target.file.path, after);
    if (image) *image = saved;
    const std::string text = result.Texts();
    tally.imports += 1;
    tally.waves += result.sounds.wavesCopied;
    for (int32_t k : result.sounds.leftOut)
        if (result.sounds.leftOutWhy.count(k)) {
            EXPECT_NE(text.find(result.sounds.leftOutWhy.at(k)), std::string::npos);
        }
    if (after.version == TrVersion1) {
        // The level's sample data as it was, the waves copied after it.
        const std::vector<uint8_t>& was = target.saved.sampleData;
        ASSERT_GE(after.sampleData.size(), was.size());
        EXPECT_TRUE(std::equal(was.begin(), was.end(), after.sampleData.begin()));
        EXPECT_EQ(after.sampleData.size() - was.size(), result.sounds.waveBytes);
        const std::vector<std::string> added = WavesOf(after, was.size());
        EXPECT_EQ(added.size(), result.sounds.wavesCopied);
        std::set<std::string> seen;
        for (const std::string& wave : added) {
            EXPECT_TRUE(seen.insert(wave).second) << "a wave copied twice";
            EXPECT_EQ(target.waves.count(wave), 0u) << "a wave the level held copied";
        }
    }
    tally.translated += result.sounds.translated.size();
    tally.leftOut += result.sounds.leftOut.size();
    const int slots = CTrSoundList::MapSlots(after);
    // No sound the level had plays otherwise.
    for (int k = 0; k < slots; ++k) {
        const std::vector<uint8_t> now = SlotSound(after, k);
        // Every entry of the map is a sound with all its samples.
        EXPECT_EQ(now.empty(), after.soundMap[k] < 0) << "sound " << k;
        if (now.empty()) continue;
        if (target.held.count(k)) {
            EXPECT_EQ(now, SlotSound(target.saved, k)) << "sound " << k;
        } else {
            EXPECT_TRUE(ids.count(k)) << "sound " << k;
        }
    }
    for (int32_t k : ids) {
        SCOPED_TRACE("sound " + std::to_string(k));
        if (target.held.count(k)) {
            EXPECT_FALSE(SlotSound(after, k).empty()) << "the level's sound went";
            ++tally.kept;
            continue;
        }
        if (k >= slots || after.soundMap[k] < 0) {
            EXPECT_TRUE(Named(text, k)) << text;
            ++tally.silent;
            continue;
        }
        ++tally.verified;
        switch (after.version) {
        case TrVersion1:
            // Only from a level, with its waves: as the source plays it.
            ASSERT_NE(source, nullptr) << "another level's wave offsets came in";
            EXPECT_EQ(SlotSound(after, k), SlotSound(*source, k));
            break;
        case TrVersion4: {
            // The entries of the moveable's record at positions the level holds and no sound
            // of its own plays.
            const TrSoundDetailRecord& d = after.soundDetails.at(size_t(after.soundMap[k]));
            const TrSoundRecord* r = records.Find(k);
            ASSERT_NE(r, nullptr);
            for (uint32_t j = 0; j < ((d.u16(6) >> 2) & 0x3Fu); ++j) {
                ASSERT_LT(d.sample() + j, after.samples.size());
                EXPECT_EQ(after.sampleIndices.at(d.sample() + j), r->firstSample + j);
                for (int32_t own : target.held) {
                    const TrSoundDetailRecord& o = target.saved.soundDetails.at(size_t(target.saved.soundMap[own]));
                    EXPECT_FALSE(d.sample() + j >= o.sample() && d.sample() + j < o.sample() + ((o.u16(6) >> 2) & 0x3Fu));
                }
            }
            break;
        }
        default:
            for (uint32_t sample : SlotSamples(after, k)) {
                for (const std::vector<int32_t>& owner : target.owners)
                    EXPECT_TRUE(sample < owner.size() && owner[sample] == k) << "sample " << sample;
                // Without an edition: at least no sample another sound of the level plays.
                for (int32_t own : target.held) {
                    const std::vector<uint32_t> its = SlotSamples(target.saved, own);
                    EXPECT_EQ(std::count(its.begin(), its.end(), sample), 0) << "sample " << sample;
                }
            }
        }
    }
    CTrLevel again;
    again.rebuildAfterSave = false;
    ASSERT_TRUE(again.ReadFileImage(saved.data(), saved.size(), target.file.path, false, false));
    EXPECT_TRUE(SaveImage(again) == saved) << "the second save differs from the first";
}

// "Add resource" from other into the Tomb Raider I target filled up with sample data (bytes that
// no sound plays) until a load of it leaves room, beside the save's work, for half the waveBytes
// that other's sounds brought into it: the sounds whose waves don't fit are left out and named
// with that reason, the others come in as the source plays them, and the saved level loads again.
void CheckWavesPastTheLimits(const SoundTarget& target, const std::string& other, const ResourceMenuItem& item,
                             const std::set<int32_t>& ids, uint64_t waveBytes, CGameCatalog& catalog) {
    SCOPED_TRACE("filled up");
    // A load takes the file and the sample data, and a little more: filled again by what the
    // fill before missed.
    std::vector<uint8_t> full;
    CTrLevel level, source;
    int64_t pad = 0;
    for (int fill = 0; fill < 3; ++fill) {
        CTrLevel filled;
        LoadTarget(target.file, filled);
        const int64_t fileRoom = int64_t(kMaxLevelBytes - SaveImage(filled).size() - 65536);
        filled.sampleData.resize(filled.sampleData.size() + size_t(pad), 0);
        full = SaveImage(filled);
        level.Free();
        level.rebuildAfterSave = false;
        ASSERT_TRUE(level.ReadFileImage(full.data(), full.size(), target.file.path, false, false)) << "the filled level";
        const int64_t room = int64_t(kMaxLevelMemory - kSaveWorkingMemory) - int64_t(level.memory.held());
        pad = std::max<int64_t>(0, std::min<int64_t>(pad + room / 2 - int64_t(waveBytes) / 2, fileRoom));
    }
    ASSERT_TRUE(source.Load(other, false, false));
    const ExchangeResult result = AddResources(level, source, item, &catalog);
    const std::string text = result.Texts();
    size_t past = 0;
    for (const auto& [k, why] : result.sounds.leftOutWhy) {
        EXPECT_TRUE(Named(text, k)) << text;
        past += why.find("would take the level past") != std::string::npos;
    }
    EXPECT_GT(past, 0u) << text;
    CTrLevel after;
    std::vector<uint8_t> saved = SaveImage(level);
    ASSERT_TRUE(after.ReadFileImage(saved, target.file.path, true, false)) << "the saved level loads";
    for (int32_t k : ids) {
        if (target.held.count(k)) continue;
        SCOPED_TRACE("sound " + std::to_string(k));
        if (k < 256 && after.soundMap[k] >= 0) EXPECT_EQ(SlotSound(after, k), SlotSound(source, k));
        else EXPECT_TRUE(Named(text, k)) << text;
    }
}

}  // namespace

// Every moveable that plays sounds, of every real level, as an object file over the moveable of
// its id and as a new one, into every real level, and through "Add resource" from each level of
// the target's version: the saved file's sound map, details and samples read back show each
// sound the level held as it was, and each other sound of the moveable absent and named by the
// import, or at the samples of that sound in the level's set (Tomb Raider II and III: as the
// catalog's list of the level's edition has them; IV: the level's own samples that no sound of
// its own plays; I: never another level's). Lara of each level first, then the others from a
// place that moves each day, each target within a few seconds (LITHOSCOPE_WALK_ALL=1: all).
TEST(ObjectImport, AMoveablesSoundsKeepTheLevelsAndComeInOnlyAsTheLevelPlaysThem) {
    const std::vector<RealLevel> files = RealLevelFiles();
    if (files.empty()) GTEST_SKIP() << "no real levels";
    ScriptedMessageBackend quiet;
    ScopedMessageBackend scope(&quiet);
    ScopedConfigDir config;
    CGameCatalog catalog;
    catalog.Load(std::string(LITHOSCOPE_SOURCE_DIR) + "/resources/catalog/");
    const bool all = std::getenv("LITHOSCOPE_WALK_ALL") != nullptr;

    std::vector<NoisyMoveable> laras, others;
    std::vector<std::string> levels;
    for (const RealLevel& f : files) {
        if (f.unsupported) continue;
        levels.push_back(f.path);
        CTrLevel level;
        ASSERT_TRUE(level.Load(f.path, false, false)) << f.path;
        for (const auto& m : level.moveableList) {
            NoisyMoveable noisy{f.path, level.version, m->objectId, m->Serialize(), {}};
            for (int32_t k : m->PlayedSounds()) noisy.ids.insert(k);
            for (const auto& entry : *m->sounds) noisy.ids.insert(entry.first);
            if (!noisy.ids.empty()) (m->objectId == 0 ? laras : others).push_back(std::move(noisy));
        }
    }
    // The versions in turn, Laras first; the others from a place that moves each day.
    const size_t turn = size_t(std::time(nullptr) / 86400);
    std::vector<const NoisyMoveable*> sources;
    for (std::vector<NoisyMoveable>* group : {&laras, &others}) {
        std::map<int, std::vector<const NoisyMoveable*>> byVersion;
        for (const NoisyMoveable& m : *group) byVersion[-m.version].push_back(&m);
        for (size_t n = 0, added = 1; added; ++n) {
            added = 0;
            for (auto& [version, list] : byVersion)
                if (n < list.size()) {
                    sources.push_back(list[(n + (group == &others ? turn : 0)) % list.size()]);
                    ++added;
                }
        }
    }
    std::printf("%zu moveables that play sounds (the others turned by %zu)\n", sources.size(), turn);

    std::map<std::pair<int, int>, SoundTally> byVersions;
    bool pastLimits = false;
    for (const std::string& path : levels) {
        SCOPED_TRACE("into " + path);
        SoundTarget target;
        target.file = {path, ReadFileBytes(path)};
        std::vector<uint8_t> untouchedImage;
        {
            CTrLevel untouched;
            LoadTarget(target.file, untouched);
            untouchedImage = SaveImage(untouched);
            ReadSaved(untouchedImage, path, target.saved);
        }
        for (int k = 0; k < CTrSoundList::MapSlots(target.saved); ++k)
            if (!SlotSound(target.saved, k).empty()) target.held.insert(k);
        for (std::string& wave : WavesOf(target.saved)) target.waves.insert(std::move(wave));
        for (uint32_t offset : target.saved.sampleIndices)
            if (size_t size = SampleWaveSize(target.saved, offset))
                target.waves.emplace(reinterpret_cast<const char*>(&target.saved.sampleData[offset]), size);
        // The editions whose lists every sound of the level fits.
        for (int e : SampleSetEditions(target.saved.version)) {
            std::vector<int32_t> owner = SampleOwners(catalog, e);
            bool fits = true;
            for (int32_t k : target.held)
                for (uint32_t sample : SlotSamples(target.saved, k)) fits = fits && sample < owner.size() && owner[sample] == k;
            if (fits) target.owners.push_back(std::move(owner));
        }
        // The rest of the level as it was: its decoded lines but the sounds and the moveables of ids.
        DecodeOptions options;
        options.tub = ReadsAsTub(path);
        const DecodedLevel untouched = DecodeLevelFile(untouchedImage, options);
        auto restAsItWas = [&](const std::vector<uint8_t>& image, const std::set<int32_t>& ids) {
            EXPECT_EQ(LinesBut(DecodeLevelFile(image, options), ids), LinesBut(untouched, ids));
        };
        const auto start = std::chrono::steady_clock::now();
        for (const NoisyMoveable* source : sources) {
            if (!all && std::chrono::steady_clock::now() - start > std::chrono::milliseconds(1500)) break;
            for (int way = 0; way < 2; ++way) {
                SCOPED_TRACE(std::string(way ? "over" : "as new") + ": moveable " + std::to_string(source->id) +
                             " of " + source->level);
                CTrLevel level;
                LoadTarget(target.file, level);
                size_t at = 0;
                while (at < level.moveableList.size() && level.moveableList[at]->objectId != source->id) ++at;
                if (way == 1 && at == level.moveableList.size()) continue;
                ExchangeResult result;
                ASSERT_EQ(ImportObjectImage(level, ObjectFileKind::Moveable, source->image, way, at, &catalog, &result), "");
                std::vector<uint8_t> image;
                CheckSounds(target, level, source->ids, *CTrMvb(source->image).sounds, result,
                            byVersions[{source->version, level.version}], nullptr, &image);
                restAsItWas(image, {source->id});
                if (HasFailure()) return;
            }
        }
        // "Add resource": every moveable of another level of the version that plays sounds, the
        // levels from a place that moves each day.
        if (target.saved.version == TrVersion4) continue;
        for (size_t n = 0; n < levels.size(); ++n) {
            const std::string& other = levels[(n + turn) % levels.size()];
            if (!all && std::chrono::steady_clock::now() - start > std::chrono::milliseconds(2500)) break;
            SCOPED_TRACE("Add resource from " + other);
            CTrLevel source, level;
            if (!source.Load(other, false, false) || source.version != target.saved.version) continue;
            ResourceMenuItem item;
            item.file = other;
            std::set<int32_t> ids, moveables;
            CTrSoundList records;
            for (const auto& m : source.moveableList) {
                const std::vector<int32_t> played = m->PlayedSounds();
                if (played.empty()) continue;
                item.resources.push_back({CatalogKindMoveable, m->objectId});
                moveables.insert(m->objectId);
                ids.insert(played.begin(), played.end());
                for (const auto& entry : *m->sounds) ids.insert(entry.first);
                records.Merge(*m->sounds, false);
            }
            if (item.resources.empty()) continue;
            LoadTarget(target.file, level);
            const ExchangeResult result = AddResources(level, source, item, &catalog);
            ASSERT_TRUE(result.changed);
            std::vector<uint8_t> image;
            CheckSounds(target, level, ids, records, result, byVersions[{0, level.version}], &source, &image);
            restAsItWas(image, moveables);
            if (HasFailure()) return;
            // Once: the same into the level filled up to what it can hold.
            if (!pastLimits && result.sounds.wavesCopied > 0) {
                pastLimits = true;
                CheckWavesPastTheLimits(target, other, item, ids, result.sounds.waveBytes, catalog);
                if (HasFailure()) return;
            }
        }
    }
    // By the versions of source and target (source 0: "Add resource" from a level of the target's).
    SoundTally tally;
    for (const auto& [versions, t] : byVersions) {
        std::printf("  %d into %d: %zu imports; held and kept %zu, came in %zu (%zu numbered anew, %zu waves copied), "
                    "left out %zu, absent and named %zu\n",
                    versions.first, versions.second, t.imports, t.kept, t.verified, t.translated, t.waves, t.leftOut,
                    t.silent);
        tally.Add(t);
    }
    std::printf("sound walk: %zu imports; sounds the level held kept %zu, came in %zu (%zu numbered anew for "
                "the level's edition), left out %zu, absent and named %zu\n",
                tally.imports, tally.kept, tally.verified, tally.translated, tally.leftOut, tally.silent);
    EXPECT_GT(tally.kept, 0u);
    EXPECT_GT(tally.verified, 0u);
    if (const auto tr1 = byVersions.find({0, TrVersion1}); tr1 != byVersions.end()) {
        EXPECT_GT(tr1->second.waves, 0u);
        EXPECT_TRUE(pastLimits);
    }
}
