// Moveables written as 3D Studio files: a keyframer node per mesh placed by the mesh tree,
// the meshes at their places, and one animation as keys.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "interchange3ds/Errors3ds.h"
#include "interchange3ds/Keyframer3ds.h"
#include "interchange3ds/MeshConvert3ds.h"
#include "interchange3ds/MoveableConvert3ds.h"
#include "level/ByteIO.h"
#include "level/FairyExport.h"
#include "level/Pixels.h"
#include "level/TrLevel.h"
#include "level/TrMvb.h"

namespace lithoscope {

namespace {

// Mesh of the skin (object 8) that stands for a dummy mesh of objects 13 to 16.
int BodyMesh(int m) {
    // Indices outside 0 to 31 give 0, and so do the entries past the listed ones, since the rest
    // of the array is zero-initialised.
    static const int kTable[32] = {0, 1, 2, 3, 0, 4, 5, 6, 0, 7, 11, 12, 13, 14, 8, 9, 10};
    return m >= 0 && m < 32 ? kTable[m] : 0;
}

// The object ids the body rule covers; BodyDonor checks this before it looks for the skin.
bool TakesBody(int32_t id) {
    return (id >= 0 && id <= 20) || (id >= 25 && id <= 29) || id == 33 || id == 466 ||
           id == 468 || id == 469 || id == 493;
}

// Names are zero-padded to three digits, so mesh 7 gives "M007" or "dummy007". A parent reference
// is built with the same function and the same dummy test, so it matches the name written for that
// node.
std::string NodeName(int m, bool dummy) {
    char name[16];
    std::snprintf(name, sizeof name, dummy ? "dummy%.3d" : "M%.3d", m);
    return name;
}

// Keys written with every spline value present and 0.
KeyHeader3ds Key(int32_t frame) {
    KeyHeader3ds h{};
    h.frame = frame;
    h.flags = 31;
    return h;
}

// Axis and angle of a rotation, precise for the small turns between keys.
void AxisAngle(const CQuaternion& q, CVector3& axis, float& angle) {
    // The vector part's length is sin(angle/2), and atan2 against w gives the half angle without
    // the precision loss acos has near w = 1. Example: q = (0, 0, sin 0.05, cos 0.05) gives s ≈
    // 0.05, angle 0.1 and axis (0, 0, 1).
    const double s = std::sqrt(double(q.x) * q.x + double(q.y) * q.y + double(q.z) * q.z);
    // A rotation at or near identity has no defined axis, so it gets a zero axis and a zero angle.
    if (s < 1e-12) {
        axis.Set(0, 0, 0);
        angle = 0;
        return;
    }
    angle = float(2.0 * std::atan2(s, double(q.w)));
    axis.Set(float(q.x / s), float(q.y / s), float(q.z / s));
}

// The skin whose meshes stand for the dummies of this moveable (the Tomb Raider IV body
// rule), or null.
const CTrMvb* BodyDonor(const CTrMvb& mvb, const CTrLevel* level) {
    // Only a Tomb Raider IV level, an object the rule covers and a set showRealMeshes flag let the
    // skin stand in.
    if (!level || level->version != TrVersion4 || !TakesBody(mvb.objectId) || !mvb.showRealMeshes)
        return nullptr;
    const CTrMvb* skin = level->FindMoveable(8);
    // The skin is used only when the moveable has at least as many meshes as the skin; otherwise
    // no mesh is substituted.
    return skin && mvb.meshCount() >= skin->meshCount() ? skin : nullptr;
}

// A page as 32-bit B, G, R, A pixels; empty when it has none.
std::vector<uint8_t> PageBgra(const CTrObjGfx& page) {
    const size_t n = size_t(page.width) * page.height;
    // A buffer shorter than the page's size calls for gives no picture instead of a partial one.
    if (n == 0 || page.pixels.size() < page.PixelBytes()) return {};
    std::vector<uint8_t> out(n * 4);
    if (page.bitsPerPixel == 16) {
        std::vector<uint16_t> page16(n);
        for (size_t i = 0; i < n; ++i) page16[i] = GetU16(&page.pixels[2 * i]);
        ConvertPageToBgra(page16.data(), int(page.width), int(page.height), 16, nullptr, out.data(), false);
    } else if (page.bitsPerPixel == 32) {
        // A 32-bit page is taken as already being in B, G, R, A order and is copied byte for byte.
        out.assign(page.pixels.begin(), page.pixels.begin() + ptrdiff_t(n * 4));
    } else {
        // Other depths give an empty result, which StackPages treats as a page with no pixels.
        return {};
    }
    return out;
}

// The moveable's page with the skin's below it, as one 32-bit picture; the skin's rows start
// at the first band of 256 rows below the own page (*skinTop), so that its faces keep to
// their bands. False when either page has no pixels.
bool StackPages(const CTrObjGfx& own, const CTrObjGfx& skin, CTrObjGfx& out, uint32_t* skinTop) {
    const std::vector<uint8_t> top = PageBgra(own), bottom = PageBgra(skin);
    if (top.empty() || bottom.empty()) return false;
    *skinTop = (own.height + 255) / 256 * 256;
    // The picture is as wide as the wider page, and uncovered pixels stay zero bytes. Example: an
    // own page of 300 rows puts the skin's rows from row 512, so the height is 512 plus the skin's
    // height.
    out.width = std::max(own.width, skin.width);
    out.height = *skinTop + skin.height;
    out.bitsPerPixel = 32;
    out.pixels.assign(size_t(out.width) * out.height * 4, 0);
    // Copies h rows of w pixels into out from the given row on. Source rows are w*4 bytes apart,
    // and rows of out are out.width*4 bytes apart.
    auto put = [&](const std::vector<uint8_t>& from, uint32_t w, uint32_t h, uint32_t row) {
        for (uint32_t y = 0; y < h; ++y)
            std::copy_n(&from[size_t(y) * w * 4], size_t(w) * 4, &out.pixels[(size_t(row + y) * out.width) * 4]);
    };
    put(top, own.width, own.height, 0);
    put(bottom, skin.width, skin.height, *skinTop);
    return true;
}

// A place a child can attach to: the parent's mesh index, whether that mesh is a dummy (which
// decides its node name), and its absolute position.
struct TreeLevel {
    int parent;
    bool dummy;
    CVector3 base;
};

}  // namespace

ExportedMesh3ds ExportedMeshOf3ds(const CTrMvb& mvb, const CTrLevel* level, size_t m) {
    // An index past the meshes gives an empty pair, with both pointers null.
    if (m >= mvb.meshes.size()) return {};
    const CTrMvb* body = BodyDonor(mvb, level);
    if (body && mvb.meshes[m].dummy) {
        // Only objects 13 to 16 remap the index through BodyMesh. Other objects under the rule
        // take the skin's mesh at the same index.
        const size_t from = mvb.objectId >= 13 && mvb.objectId <= 16 ? size_t(BodyMesh(int(m))) : m;
        // When the skin has no such mesh, the dummy is written as itself.
        if (from < body->meshes.size()) return {body, &body->meshes[from]};
    }
    return {&mvb, &mvb.meshes[m]};
}

const char* const kNoMeshInMoveable3ds =
    "This moveable has nothing to draw (none of its meshes has a textured face): the 3DS file "
    "holds only its mesh tree and animation keys, and programs that need meshes may refuse it.";

bool ExportMoveableTo3ds(CTrMvb* mvb, const char* path, const char* textureName, CTrLevel* level,
                         int anim, std::string* error, bool* drawn) {
    // Cleared first, so every early return leaves it false.
    if (drawn) *drawn = false;
    if (!mvb || !path || !textureName) {
        if (error) *error = "there is no moveable to export";
        return false;
    }
    const size_t meshCount = mvb->meshes.size();
    const CTrMvb* body = BodyDonor(*mvb, level);
    // The picture shows the pages of the meshes with faces: the moveable's, the skin's, or
    // both, the skin's below. Each mesh's coordinates point into the picture its material
    // names; without a textured face there is no picture and the material has no map.
    std::vector<ExportedMesh3ds> sources(meshCount);
    bool ownDrawn = false, bodyDrawn = false;
    for (size_t m = 0; m < meshCount; ++m) {
        sources[m] = ExportedMeshOf3ds(*mvb, level, m);
        // Each mesh with faces marks its owner's page as needed, so the picture is settled before
        // any node is written.
        if (HasFacesToExport3ds(*sources[m].mesh)) (sources[m].owner == body ? bodyDrawn : ownDrawn) = true;
    }
    CTrObjGfx stacked;
    // With faces from one side only, that page is the picture and no frames are used. With faces
    // from both, the stacked picture replaces it.
    const CTrObjGfx* picture = bodyDrawn ? body : ownDrawn ? mvb : nullptr;
    PictureFrame3ds ownFrame, bodyFrame;
    if (ownDrawn && bodyDrawn) {
        uint32_t skinTop = 0;
        if (!StackPages(*mvb, *body, stacked, &skinTop)) {
            if (error) *error = "the pages of the moveable and of the skin (object 8) can't be put in one picture";
            return false;
        }
        picture = &stacked;
        // The frames carry the stacked picture's size and the first row of the owner's page: 0 for
        // the moveable, skinTop for the skin.
        ownFrame = {stacked.width, stacked.height, 0};
        bodyFrame = {stacked.width, stacked.height, skinTop};
    }
    Database3ds* db = nullptr;
    // When nothing is drawn, an empty texture name is passed, so the material gets no map.
    if (!BeginExport3ds(&db, picture ? textureName : "", error)) return false;
    // Reads the toolkit's pending error text before releasing the database. It returns false so
    // failure paths can end with return fail().
    auto fail = [&]() {
        std::string text = ErrorListText3ds();
        if (db) ReleaseDatabase3ds(&db);
        if (error) *error = text;
        return false;
    };

    int keyCount = 0, frameCount = 0, framesPerKey = 1, extractedMeshes = 0;
    std::vector<CVector3> roots;
    std::vector<CQuaternion> rotations;
    // Without keys (anim below 0, a failed extraction, or none extracted), each node gets one key
    // and the file carries only the tree.
    const bool animated =
        anim >= 0 && ExtractAnimationKeys(mvb, anim, &extractedMeshes, &frameCount, &keyCount,
                                          &framesPerKey, &roots, &rotations) &&
        keyCount > 0;
    if (animated) {
        KeyframeSettings3ds* settings = nullptr;
        GetKeyframeSettings3ds(db, &settings);
        if (settings && !IsErrorPending3ds()) {
            // Frames count from 0, so a 20-frame animation gets length 19 and a segment from 0 to
            // 19.
            settings->length = frameCount - 1;
            settings->segmentInUse = 1;
            settings->segmentBegin = 0;
            settings->segmentEnd = frameCount - 1;
            PutKeyframeSettings3ds(db, settings);
        }
        ReleaseKeyframeSettings3ds(&settings);
        if (IsErrorPending3ds()) return fail();
    }

    std::vector<CVector3> absolute(meshCount);
    std::vector<TreeLevel> stack;
    bool anyWritten = false;
    for (size_t m = 0; m < meshCount; ++m) {
        const bool dummy = mvb->meshes[m].dummy != 0;
        // Under the body rule, dummies carry the skin's meshes, so they are named like real
        // meshes.
        const std::string name = NodeName(int(m), dummy && !body);
        if (!CheckNameLength3ds(name, sizeof ObjectMotion3ds().name - 1, "node name")) return fail();
        ObjectMotion3ds* om = nullptr;
        // Only the root gets keyCount position keys; every other node keeps one, its offset from
        // the parent. When animated, every node gets keyCount rotation keys.
        InitObjectMotion3ds(&om, animated && m == 0 ? uint32_t(keyCount) : 1,
                            animated ? uint32_t(keyCount) : 1, 1, 0, 0);
        if (IsErrorPending3ds() || !om) {
            ReleaseObjectMotion3ds(&om);
            return fail();
        }
        std::snprintf(om->name, sizeof om->name, "%s", name.c_str());
        // Mesh m hangs off mesh m-1 by default, and tree entry m-1 holds its offset and flags. A
        // pop first takes the saved place (a pop on an empty stack keeps mesh m-1). A push then
        // saves the resulting parent, so later meshes can return to it.
        if (m >= 1) {
            const TrMeshTreeEntry e =
                m - 1 < mvb->meshTree.size() ? mvb->meshTree[m - 1] : TrMeshTreeEntry{};
            TreeLevel place{int(m) - 1, mvb->meshes[m - 1].dummy != 0, absolute[m - 1]};
            if ((e.flags & TrMeshTreeEntry::kPop) && !stack.empty()) {
                place = stack.back();
                stack.pop_back();
            }
            if (e.flags & TrMeshTreeEntry::kPush) stack.push_back(place);
            // Example: a parent at (0, -100, 0) with offset (10, -50, 0) puts the mesh at (10,
            // -150, 0).
            absolute[m].Set(place.base.x + float(e.dx), place.base.y + float(e.dy),
                            place.base.z + float(e.dz));
            std::snprintf(om->parent, sizeof om->parent, "%s",
                          NodeName(place.parent, place.dummy && !body).c_str());
            // The offset is put into 3DS axis order as (x, z, -y).
            om->position.values[0] = {float(e.dx), float(e.dz), -float(e.dy)};
        }
        if (animated) {
            const size_t keys = size_t(keyCount);
            if (m == 0) {
                for (size_t i = 0; i < keys; ++i) {
                    const CVector3& r = roots[i];
                    om->position.keys[i] = Key(int32_t(i) * framesPerKey);
                    // The root's positions go in as (x, -z, y).
                    om->position.values[i] = {r.x, -r.z, r.y};
                }
                // Keys fall every framesPerKey frames, but the last one moves to the final frame.
                // Example: four keys, 5 frames per key and 18 frames give keys at 0, 5, 10 and 17.
                om->position.keys[keys - 1].frame = frameCount - 1;
            }
            // Rotation keys are relative. Each holds the turn from the previous key's rotation (q
            // times the conjugate of the previous one), starting from identity, so the first key
            // holds the full rotation.
            CQuaternion previous;
            previous.Set(0, 0, 0, 1);
            for (size_t i = 0; i < keys; ++i) {
                // rotations holds one block of meshCount quaternions per key.
                const CQuaternion& q = rotations[i * meshCount + m];
                CQuaternion conjugate, delta;
                previous.Conjugate(conjugate);
                QuatMultiply(delta, q, conjugate);
                CVector3 axis;
                float angle = 0;
                AxisAngle(delta, axis, angle);
                om->rotation.keys[i] = Key(int32_t(i) * framesPerKey);
                // The angle is negated, and the axis goes into 3DS order as (x, -z, y).
                om->rotation.values[i] = {-angle, axis.x, -axis.z, axis.y};
                previous = q;
            }
            om->rotation.keys[keys - 1].frame = frameCount - 1;
        }
        PutObjectMotion3ds(db, om);
        ReleaseObjectMotion3ds(&om);
        if (IsErrorPending3ds()) return fail();

        const ExportedMesh3ds& source = sources[m];
        // Frames are used only with the stacked picture; a single page keeps the mesh's own
        // coordinates.
        const PictureFrame3ds* frame =
            picture != &stacked ? nullptr : source.owner == body ? &bodyFrame : &ownFrame;
        const CVector3& at = absolute[m];
        // The mesh is written at its absolute place from the tree. anyWritten records whether any
        // mesh had something to write.
        if (WriteMeshObjectTo3ds(db, name.c_str(), source.owner, source.mesh, at.x, at.y, at.z, frame))
            anyWritten = true;
        if (IsErrorPending3ds()) return fail();
    }

    std::vector<uint8_t> image;
    // The file's bytes are built in memory first. WriteExportFiles3ds then writes the .3ds file
    // and, when there is a picture, the page.
    if (!RenderExportDatabase3ds(&db, &image, error)) return false;
    if (!WriteExportFiles3ds(path, image, ExportTexturePath3ds(path, textureName), picture, error))
        return false;
    if (drawn) *drawn = anyWritten;
    return true;
}

}  // namespace lithoscope
