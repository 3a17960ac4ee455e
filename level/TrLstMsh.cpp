/*
 * Holds the mesh lists and static meshes of the object model: reading them from an object buffer
 * with checks on textures and boxes, writing them back, building them from level meshes, and
 * swapping one mesh in from another list. Every texture change collects face fragments, packs a
 * new page with BuildFromFragments, and carries any file pixels along as a plane keyed by the
 * 16-bit page. ReplaceMesh works on copies, so a failed packing leaves the list unchanged.
 * CTrStatMsh adds two boxes and flags after the mesh part, converting level boxes by negating y
 * and z.
 */
#include "level/TrLstMsh.h"

#include "level/Fragment.h"
#include "level/LevelLog.h"
#include "level/ObjectLimits.h"
#include "level/TrLevel.h"
#include "platform/Messages.h"

namespace lithoscope {

namespace {
// The smallest object-file mesh: 24 bytes.
constexpr uint64_t kMinObjectMesh = 24;

// Resets m to an empty mesh marked dummy, with its centre and radius computed from that empty
// state.
void MakeDummy(TrMeshRecord& m) {
    m.Init(0, 0, 0, false, true);
    m.ComputeCentreAndRadius();
    m.dummy = 1;
}

// The list's file pixels under its page as 16-bit pixels, when it has them.
void AddFilePlane(const CTrLstMsh& list, const std::vector<uint16_t>& page,
                  FilePixelPlanes& planes) {
    // A plane is added only when the file pixels cover exactly as many texels as the page. The key
    // is the caller's page vector, so the plane is good only while that vector lives.
    if (!page.empty() && list.filePixels.size() == page.size())
        planes[page.data()] = list.filePixels.data();
}

// The pointers point into meshes, so they hold only while that vector is not resized.
std::vector<const TrMeshRecord*> PointersTo(const std::vector<TrMeshRecord>& meshes) {
    std::vector<const TrMeshRecord*> out;
    out.reserve(meshes.size());
    for (const TrMeshRecord& m : meshes) out.push_back(&m);
    return out;
}
}  // namespace

const TrMeshRecord* CTrLevel::MeshForPointer(uint32_t p) const {
    // A pointer past the table maps to meshes.size(), so one test covers both that case and a null
    // entry. With 10 pointers, p = 12 logs an error and gives null. A zero pointer gives null
    // without logging.
    const size_t index = p < meshPointers.size() ? meshPointers[p] : meshes.size();
    if (index >= meshes.size() || !meshes[index]) {
        AppendLogLine(StrFormat("ERROR: mesh pointer %u past the %u mesh pointers", p,
                                unsigned(meshPointers.size())),
                      true);
        return nullptr;
    }
    return IsZeroPointer(p) ? nullptr : meshes[index].get();
}

std::vector<uint16_t> CTrLstMsh::Page16() const {
    const size_t count = size_t(width) * height;
    // The page starts at 0xFFFF, so an unknown depth or a short pixel buffer yields a page of
    // 0xFFFF.
    std::vector<uint16_t> page(count, 0xFFFF);
    if (bitsPerPixel == 16 && pixels.size() >= count * 2) {
        for (size_t i = 0; i < count; ++i) page[i] = GetU16(&pixels[2 * i]);
    } else if (bitsPerPixel == 32 && pixels.size() >= count * 4) {
        for (size_t i = 0; i < count; ++i) {
            const uint8_t* p = &pixels[4 * i];  // B, G, R, A
            // The top 5 bits of each channel; alpha of 128 or more sets bit 15. B 0xFF, G 0x80, R
            // 0x08, A 200 give 0x8000 | 0x400 | 0x200 | 0x1F = 0x861F.
            page[i] = uint16_t(((p[2] >> 3) << 10) | ((p[1] >> 3) << 5) | (p[0] >> 3) |
                               (p[3] >= 128 ? 0x8000 : 0));
        }
    }
    return page;
}

CTrLstMsh::CTrLstMsh(const CTrLstMsh& source) : CTrObjGfx(static_cast<const CTrObjGfx&>(source)) {
    // SetMeshes clears every dummy flag, so a copy has none; ReplaceMesh copies them back.
    SetMeshes(PointersTo(source.meshes));
}

CTrLstMsh::CTrLstMsh(const CTrLstMsh& source, int meshIndex, int pageWidth, int pageHeight) {
    // An index out of range leaves the default-constructed list. Otherwise only that mesh's faces
    // are packed into a new page of the given size, and that one mesh is copied in afterwards.
    if (meshIndex < 0 || size_t(meshIndex) >= source.meshes.size()) return;
    CTrLstMsh temp(source);
    std::vector<uint16_t> page = temp.Page16();
    std::vector<CFragment> fragments;
    CFragment::AddObjectMeshFaces(temp, page, fragments, meshIndex, false);
    FilePixelPlanes planes;
    AddFilePlane(temp, page, planes);
    BuildFromFragments(fragments, pageWidth, pageHeight, true, planes.empty() ? nullptr : &planes);
    SetMeshes({&temp.meshes[size_t(meshIndex)]});
}

CTrLstMsh::CTrLstMsh(const std::vector<uint8_t>& buffer)
    : CTrLstMsh(ByteReader(buffer, "mesh list")) {}

// Binds the temporary reader to the lvalue constructor, which does the reading.
CTrLstMsh::CTrLstMsh(ByteReader&& in) : CTrLstMsh(in) {}

CTrLstMsh::CTrLstMsh(ByteReader& in) : CTrObjGfx(in) {
    ReadMeshPart(in);
    CheckPage();
    // Face words number the textures in 15 bits.
    if (textures.size() > kMaxObjectTextures)
        throw DamagedObjectBuffer(StrFormat("it has %zu textures, more than faces can number (%llu)",
                                            textures.size(),
                                            static_cast<unsigned long long>(kMaxObjectTextures)));
    // Only the low 15 bits of a face word number the texture. With 40 textures, the word 0x8028
    // names texture 40 and throws. Dummy meshes are not checked.
    for (size_t i = 0; i < meshes.size(); ++i) {
        if (meshes[i].dummy) continue;
        auto check = [&](uint16_t word) {
            if ((word & 0x7FFFu) >= textures.size())
                throw DamagedObjectBuffer(StrFormat("a face of mesh %u uses texture %u of %u",
                                                    unsigned(i), unsigned(word & 0x7FFF),
                                                    unsigned(textures.size())));
        };
        for (const TrMeshRectangle& q : meshes[i].texturedRectangles) check(q.texture());
        for (const TrMeshTriangle& t : meshes[i].texturedTriangles) check(t.texture());
    }
}

void CTrLstMsh::ReadMeshPart(ByteReader& in) {
    in.setSection("object meshes");
    uint32_t n = in.u32();
    // The count is checked against the 24-byte smallest mesh before meshes is resized to it. Mesh
    // offsets count from base, the position after the count.
    in.need(n, kMinObjectMesh);
    meshes.resize(n);
    const size_t base = in.pos();
    for (TrMeshRecord& m : meshes) {
        m.Parse(in, base, true);
        m.ComputeBoundingBox();
    }
}

int CTrLstMsh::GetSize() const {
    size_t size = size_t(CTrObjGfx::GetSize()) + 4;
    size_t offset = 0;
    // Each mesh's size is taken at its running offset, as Write lays them out from base, so this
    // matches SerializeParts byte for byte.
    for (const TrMeshRecord& m : meshes) offset += m.GetFileSize(offset, true);
    return int(size + offset);
}

void CTrLstMsh::SerializeParts(ByteWriter& out) const {
    CTrObjGfx::SerializeParts(out);
    out.u32(meshCount());
    const size_t base = out.pos();
    for (const TrMeshRecord& m : meshes) m.Write(out, base, true);
}

// With chain the graphics part is cleared too; without it only the meshes go.
void CTrLstMsh::Clear(bool chain) {
    std::vector<TrMeshRecord>().swap(meshes);
    if (chain) CTrObjGfx::Clear(true);
}

void CTrLstMsh::SetMeshes(const std::vector<const TrMeshRecord*>& sources) {
    // The new meshes are built aside and moved in at the end, so sources may point into the
    // current meshes. A null source becomes a dummy; any other loses its dummy flag.
    std::vector<TrMeshRecord> fresh(sources.size());
    for (size_t i = 0; i < sources.size(); ++i) {
        if (sources[i]) {
            TrMeshRecord::Copy(*sources[i], fresh[i]);
            fresh[i].ComputeBoundingBox();
            fresh[i].dummy = 0;
        } else {
            MakeDummy(fresh[i]);
        }
    }
    meshes = std::move(fresh);
}

void CTrLstMsh::SetMeshesFromLevel(CTrLevel& level,
                                   const std::vector<const TrMeshRecord*>& levelMeshes,
                                   int pageWidth, int pageHeight) {
    SetMeshes(levelMeshes);
    // The copied meshes, not the level's, are handed to the fragment collection, and the page is
    // packed with the level's file planes.
    std::vector<TrMeshRecord*> own;
    for (TrMeshRecord& m : meshes) own.push_back(&m);
    std::vector<CFragment> fragments = CFragment::CollectMeshFragments(level, own);
    const FilePixelPlanes planes = level.FilePlanes();
    BuildFromFragments(fragments, pageWidth, pageHeight, true, &planes);
    // Before Tomb Raider III, meshes without normals get InvertLights after the packing.
    if (gameVersion < TrVersion3)
        for (TrMeshRecord& m : meshes)
            if (!m.hasNormals) m.InvertLights();
}

bool CTrLstMsh::ReplaceMesh(const CTrLstMsh& source, int sourceIndex, unsigned targetIndex) {
    // Either index out of range returns false with the list untouched.
    if (targetIndex >= meshes.size()) return false;
    if (sourceIndex < 0 || size_t(sourceIndex) >= source.meshes.size()) return false;
    CTrLstMsh temp(source);
    temp.meshes[size_t(sourceIndex)].dummy = 0;
    // The work is done on a copy: a packing that fails leaves the list as it was.
    CTrLstMsh work(*this);
    // Copying cleared the dummy flags, so they are restored on the working copy.
    for (size_t j = 0; j < meshes.size(); ++j) work.meshes[j].dummy = meshes[j].dummy;
    // The target is freed first so its old faces do not take texture space. The source mesh's
    // faces are collected before the list's own.
    work.meshes[targetIndex].Free();
    std::vector<uint16_t> sourcePage = temp.Page16();
    std::vector<uint16_t> ownPage = work.Page16();
    std::vector<CFragment> fragments;
    fragments.reserve(temp.textures.size() + work.textures.size());
    CFragment::AddObjectMeshFaces(temp, sourcePage, fragments, sourceIndex, false);
    CFragment::AddObjectMeshFaces(work, ownPage, fragments, int(targetIndex), true);
    // The pixels as the level file held them go with the texels of either page that has them.
    FilePixelPlanes planes;
    AddFilePlane(temp, sourcePage, planes);
    AddFilePlane(work, ownPage, planes);
    CTrObjGfx built;
    built.BuildFromFragments(fragments, 0, 0, true, planes.empty() ? nullptr : &planes);
    TrMeshRecord::Copy(temp.meshes[size_t(sourceIndex)], work.meshes[targetIndex]);
    work.meshes[targetIndex].ComputeBoundingBox();
    // Only the page, the textures and the meshes change: the list keeps its header and id.
    textures = std::move(built.textures);
    pixels = std::move(built.pixels);
    filePixels = std::move(built.filePixels);
    width = built.width;
    height = built.height;
    bitsPerPixel = built.bitsPerPixel;
    // The kept meshes' faces now number the new textures.
    for (size_t j = 0; j < meshes.size(); ++j) {
        if (j == targetIndex) {
            // The target takes the whole replaced mesh, while the other meshes take only their
            // face lists from the working copy.
            std::swap(meshes[j], work.meshes[j]);
            continue;
        }
        meshes[j].texturedRectangles.swap(work.meshes[j].texturedRectangles);
        meshes[j].texturedTriangles.swap(work.meshes[j].texturedTriangles);
    }
    return true;
}

void CTrLstMsh::CopyDummyMeshes(const CTrLstMsh& other) {
    // Only indices present in both lists are looked at. A slot that is dummy in other becomes
    // dummy here, and the others are left as they are.
    for (size_t j = 0; j < meshes.size() && j < other.meshes.size(); ++j) {
        if (!other.meshes[j].dummy) continue;
        meshes[j].Free();
        MakeDummy(meshes[j]);
    }
}

void CTrLstMsh::ClearMesh(unsigned index) {
    if (index >= meshes.size()) return;
    TrMeshRecord& m = meshes[index];
    // The dummy flag outlives Free; centre and radius become 0.
    uint8_t dummy = m.dummy;
    m.Free();
    m.centre[0] = m.centre[1] = m.centre[2] = 0;
    m.radius = 0;
    m.dummy = dummy;
}

void CTrLstMsh::TakeOver(CTrLstMsh& donor) {
    TakeOverGfx(donor);
    meshes = std::move(donor.meshes);
    // The clear after the move leaves the donor with no meshes for certain.
    donor.meshes.clear();
}

void CTrLstMsh::ComputeBoundingBox(int meshIndex, BoundingBox* out,
                                   const CMatrix4* transform) const {
    // The box starts inverted so the first point sets both ends. An index out of range returns it
    // still inverted (min above max). -1 takes every mesh.
    out->min.Set(1e20f, 1e20f, 1e20f);
    out->max.Set(-1e20f, -1e20f, -1e20f);
    if (meshIndex != -1 && (meshIndex < 0 || size_t(meshIndex) >= meshes.size())) return;
    auto addPoint = [&](float px, float py, float pz) {
        if (transform) {
            CQuaternion v, r;
            v.Set(px, py, pz, -1.0f);
            MatTransformVec4(r, *transform, v);
            px = r.x;
            py = r.y;
            pz = r.z;
        }
        if (px < out->min.x) out->min.x = px;
        if (px > out->max.x) out->max.x = px;
        if (py < out->min.y) out->min.y = py;
        if (py > out->max.y) out->max.y = py;
        if (pz < out->min.z) out->min.z = pz;
        if (pz > out->max.z) out->max.z = pz;
    };
    size_t first = meshIndex == -1 ? 0 : size_t(meshIndex);
    size_t last = meshIndex == -1 ? meshes.size() : first + 1;
    for (size_t i = first; i < last; ++i) {
        const TrMeshRecord& m = meshes[i];
        // A dummy mesh adds the origin.
        if (m.dummy) {
            addPoint(0, 0, 0);
            continue;
        }
        // Vertices enter with y and z negated, as the static mesh boxes are.
        for (const TrMeshVertex& v : m.vertices) addPoint(v.x, -float(v.y), -float(v.z));
    }
}

// Static meshes.

namespace {
// Reads six int16 from offset at. Negating y and z swaps their ends so min stays below max: min y
// -100 and max y 20 give min.y -20 and max.y 100.
BoundingBox BoxFromRecord(const TrStaticMeshRecord& r, size_t at) {
    // min x, max x, min y, max y, min z, max z as int16
    float minX = r.s16(at), maxX = r.s16(at + 2), minY = r.s16(at + 4), maxY = r.s16(at + 6),
          minZ = r.s16(at + 8), maxZ = r.s16(at + 10);
    BoundingBox b;
    b.min.Set(minX, -maxY, -maxZ);
    b.max.Set(maxX, -minY, -minZ);
    return b;
}

}  // namespace

// Reads min x, y, z then max x, y, z as floats, in WriteBox's order.
void ReadBox(ByteReader& in, BoundingBox& b) {
    b.min.x = in.f32();
    b.min.y = in.f32();
    b.min.z = in.f32();
    b.max.x = in.f32();
    b.max.y = in.f32();
    b.max.z = in.f32();
}

void WriteBox(ByteWriter& out, const BoundingBox& b) {
    out.f32(b.min.x);
    out.f32(b.min.y);
    out.f32(b.min.z);
    out.f32(b.max.x);
    out.f32(b.max.y);
    out.f32(b.max.z);
}

CTrStatMsh::CTrStatMsh(const TrStaticMeshRecord& record, CTrLevel& level) {
    format = 2;
    kind = TrKindStaticMesh;
    gameVersion = level.version;
    // A null pointer or a zero pointer from MeshForPointer becomes a single dummy mesh.
    SetMeshesFromLevel(level, {level.MeshForPointer(record.meshIndex())}, 0, 0);
    objectId = record.objectId();
    // The visibility box is at byte 6 of the record and the collision box at byte 18, 12 bytes
    // each.
    visibilityBox = BoxFromRecord(record, 6);
    collisionBox = BoxFromRecord(record, 18);
    flags = record.flags();
}

CTrStatMsh::CTrStatMsh(const std::vector<uint8_t>& buffer)
    : CTrLstMsh(RequireFormat(buffer, 2, "static mesh")) {
    ByteReader in(buffer, "static mesh boxes");
    // The boxes follow the mesh part, so reading starts at its size.
    in.seek(size_t(CTrLstMsh::GetSize()));
    ReadBox(in, visibilityBox);
    ReadBox(in, collisionBox);
    flags = in.u16();
    // A level holds one mesh of a static mesh, and its boxes in 16 bits.
    if (meshes.size() > 1)
        throw DamagedObjectBuffer(StrFormat("it has %zu meshes; a static mesh has one", meshes.size()));
    for (const BoundingBox* box : {&visibilityBox, &collisionBox}) {
        // Undoing the negation gives the values a level would store. Each must fit 16 bits, or the
        // save could not write the box.
        const float values[6] = {box->min.x,  box->max.x,  -box->max.y,
                                 -box->min.y, -box->max.z, -box->min.z};
        for (float v : values)
            if (!FitsCoordinate(v))
                throw DamagedObjectBuffer(StrFormat("a box has the coordinate %g, outside its 16 bits",
                                                    double(v)));
    }
}

// 50 bytes: two boxes of six floats (48) and the 16-bit flags.
int CTrStatMsh::GetSize() const { return CTrLstMsh::GetSize() + 50; }

void CTrStatMsh::SerializeParts(ByteWriter& out) const {
    const size_t start = out.pos();
    CTrLstMsh::SerializeParts(out);
    // A static mesh made without a header of its own still writes one that reads back.
    if (format == 0) {
        // Overwrites the first two bytes the mesh part wrote with format 2 and the static-mesh
        // kind.
        out.data()[start] = 2;
        out.data()[start + 1] = uint8_t(TrKindStaticMesh);
    }
    WriteBox(out, visibilityBox);
    WriteBox(out, collisionBox);
    out.u16(flags);
}

void CTrStatMsh::Clear(bool chain) {
    visibilityBox = BoundingBox();
    collisionBox = BoundingBox();
    flags = 0;
    // With chain the mesh part is cleared too.
    if (chain) CTrLstMsh::Clear(true);
}

void CTrStatMsh::TakeOver(CTrStatMsh& donor) {
    CTrLstMsh::TakeOver(donor);
    visibilityBox = donor.visibilityBox;
    collisionBox = donor.collisionBox;
    flags = donor.flags;
    // The donor's boxes and flags are reset after being taken, like its meshes.
    donor.visibilityBox = BoundingBox();
    donor.collisionBox = BoundingBox();
    donor.flags = 0;
}

}  // namespace lithoscope
