/*
 * Reads, checks, rebuilds and writes exchangeable level objects: an 8-byte header and, for a
 * graphic object, 38-byte texture records followed by one texture page. The ByteReader
 * constructors read fields in file order, and SerializeParts writes them back in that same order,
 * each subclass appending its part after its base's. Serialize sizes the image by the virtual
 * GetSize, so a subclass must keep GetSize and SerializeParts in step. A page comes from a file,
 * packed fragments, another object or a replacement picture, and CheckPage validates it before an
 * import or a save uses it.
 */
#include "level/TrObjects.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "level/Fragment.h"
#include "level/LevelBounds.h"
#include "level/ObjectLimits.h"
#include "level/Pixels.h"
#include "platform/Files.h"
#include "platform/Messages.h"
#include "platform/System.h"

namespace lithoscope {

CTrObjBase::CTrObjBase(ByteReader& in) {
    in.setSection("object header");
    format = in.u8();
    kind = in.u8();
    gameVersion = in.u8();
    // The fourth header byte is read and dropped; SerializeParts always writes 0 there, so
    // reserved never carries the file's value.
    in.u8();
    reserved = 0;
    extra = in.s32();
}

// Subclasses add their own part's size to these 8 bytes.
int CTrObjBase::GetSize() const { return int(TrObjectFileHeader::kSize); }

void CTrObjBase::Clear(bool) {
    format = 0;
    kind = 0;
    gameVersion = 0;
    reserved = 0;
    extra = 0;
}

void CTrObjBase::SerializeParts(ByteWriter& out) const {
    out.u8(format);
    out.u8(uint8_t(kind));
    out.u8(uint8_t(gameVersion));
    out.u8(0);
    out.s32(extra);
}

std::vector<uint8_t> CTrObjBase::Serialize(int* size) const {
    std::vector<uint8_t> image(static_cast<size_t>(GetSize()));
    ByteWriter out(image);
    SerializeParts(out);
    // The image is zero-filled to GetSize, so a SerializeParts that writes less would leave a
    // padded file; throwing keeps the two from drifting apart.
    if (out.pos() != image.size()) throw LevelError("object image shorter than its size");
    if (size) *size = int(image.size());
    return image;
}

bool CTrObjBase::SaveFile(const std::string& path, std::string* error) const {
    std::vector<uint8_t> image = Serialize();
    return WriteFileSafely(path, image.data(), image.size(), error);
}

// Unlike the reading constructor, this copies reserved as it stands.
void CTrObjBase::CopyHeader(const CTrObjBase& other) {
    format = other.format;
    kind = other.kind;
    gameVersion = other.gameVersion;
    reserved = other.reserved;
    extra = other.extra;
}

CTrObjGfx::CTrObjGfx(ByteReader& in) : CTrObjBase(in) {
    in.setSection("object textures");
    objectId = in.s32();
    uint32_t n = in.u32();
    // The count comes from the file, so it is checked against the bytes left at 38 per record
    // before the resize allocates anything.
    in.need(n, 38);
    textures.resize(n);
    for (TrObjectTextureRecord& t : textures) {
        in.bytes(t.b.data(), t.b.size());
        // The top flag marks a level's room textures: it means nothing outside that level.
        t.setU16(4, uint16_t(t.flags() & 0x7FFF));
    }
    in.setSection("object page");
    width = in.u32();
    height = in.u32();
    bitsPerPixel = in.u32();
    // Checked in 64 bits against what is left before anything is allocated.
    in.need(uint64_t(bitsPerPixel / 8) * height, width);
    pixels = in.take(PixelBytes());
}

void CTrObjGfx::CheckPage() const {
    if (width > uint32_t(kMaxPictureWidth) || height > uint32_t(kMaxPictureRows))
        throw DamagedObjectBuffer(StrFormat("its texture page is %u x %u pixels, more than an object's "
                                            "page holds (%d x %d)",
                                            unsigned(width), unsigned(height), kMaxPictureWidth,
                                            kMaxPictureRows));
    // A load of a level that holds the object numbers its textures in 14 bits (a sprite
    // keeps a texture of its own).
    if (textures.size() > kMaxObjectTextures)
        throw DamagedObjectBuffer(StrFormat("it has %zu textures, more than an object of a level numbers (%llu)",
                                            textures.size(),
                                            static_cast<unsigned long long>(kMaxObjectTextures)));
    // A cleared or never-built object (no page, no textures) passes whatever its depth, even 0.
    const bool empty = width == 0 || height == 0;
    if (!(empty && textures.empty()) && bitsPerPixel != 16 && bitsPerPixel != 32)
        throw DamagedObjectBuffer(StrFormat("its texture page has %u bits per pixel (16 or 32 expected)",
                                            unsigned(bitsPerPixel)));
    // Height rounded up to whole 256-row bands: a height of 300 gives (300 + 255) / 256 = 2 bands.
    const unsigned bands = unsigned((height + 255) / 256);
    for (size_t i = 0; i < textures.size(); ++i) {
        const TrObjectTextureRecord& t = textures[i];
        // The top bit of the page word is Tomb Raider IV's mark of a triangle.
        const unsigned band = t.page() & 0x7FFF;
        if (band >= bands)
            throw DamagedObjectBuffer(StrFormat("texture %u lies on page %u of a texture page of %u",
                                                unsigned(i), band, bands));
        for (int k = 0; k < 4; ++k) {
            const uint8_t* c = t.corner(k);
            // With height 300, a corner on band 1 must have 256 + c[3] < 300, so c[3] at most 43.
            if (c[1] >= width || band * 256 + c[3] >= height)
                throw DamagedObjectBuffer(StrFormat("corner %d of texture %u (%u, %u) lies outside its "
                                                    "%u x %u texture page",
                                                    k + 1, unsigned(i), unsigned(c[1]),
                                                    band * 256 + c[3], unsigned(width),
                                                    unsigned(height)));
        }
    }
}

// Packs with a page width of 0 and merges duplicates; the header keeps its zero defaults.
CTrObjGfx::CTrObjGfx(std::vector<CFragment>& fragments) { BuildFromFragments(fragments, 0, 0, true); }

int CTrObjGfx::GetSize() const {
    // 20 bytes are objectId, the texture count, width, height and depth, 4 bytes each. Ten
    // textures on a 256 x 256 16-bit page give 8 + 20 + 380 + 131072 = 131480.
    return CTrObjBase::GetSize() + 20 + 38 * int(textures.size()) + int(PixelBytes());
}

void CTrObjGfx::SerializeParts(ByteWriter& out) const {
    CTrObjBase::SerializeParts(out);
    out.s32(objectId);
    out.u32(textureCount());
    for (const TrObjectTextureRecord& t : textures) out.bytes(t.b.data(), t.b.size());
    out.u32(width);
    out.u32(height);
    out.u32(bitsPerPixel);
    // A page holds exactly its computed size, whatever its vector says.
    size_t bytes = PixelBytes();
    // A shorter pixel vector is padded with zeros and a longer one cut, so the image always
    // matches GetSize and passes Serialize's check.
    size_t have = std::min(bytes, pixels.size());
    out.bytes(pixels.data(), have);
    out.zeros(bytes - have);
}

void CTrObjGfx::Clear(bool chain) {
    objectId = 0;
    // Swapping with an empty vector frees the capacity as well; chain false leaves the header as
    // it is.
    std::vector<TrObjectTextureRecord>().swap(textures);
    std::vector<uint8_t>().swap(pixels);
    std::vector<uint32_t>().swap(filePixels);
    width = height = bitsPerPixel = 0;
    if (chain) CTrObjBase::Clear(true);
}

void CTrObjGfx::BuildFromFragments(std::vector<CFragment>& fragments, int pageWidth, int,
                                   bool mergeDuplicates, const FilePixelPlanes* planes) {
    // Sorting comes before merging, and both come before packing, since the representatives are
    // taken from the final fragment order.
    if (fragments.size() > 1) CFragment::SortBySize(fragments, 0, int(fragments.size()) - 1);
    if (mergeDuplicates) CFragment::MergeDuplicates(fragments, planes);
    // w carries the requested page width in and the packed width out; h carries only the packed
    // height out.
    int w = pageWidth, h = 0;
    CFragment::BuildBytesFromFragments(fragments, pixels, &w, &h, planes, &filePixels);
    textures = CFragment::Representatives(fragments);
    width = uint32_t(w);
    height = uint32_t(h);
    bitsPerPixel = 16;
}

// Serves the copy constructor; assignment is deleted, so copying goes through here.
void CTrObjGfx::CopyFrom(const CTrObjGfx& other) {
    CopyHeader(other);
    objectId = other.objectId;
    textures = other.textures;
    width = other.width;
    height = other.height;
    bitsPerPixel = other.bitsPerPixel;
    pixels = other.pixels;
    filePixels = other.filePixels;
}

void CTrObjGfx::TakeOverGfx(CTrObjGfx& donor) {
    CopyHeader(donor);
    objectId = donor.objectId;
    textures = std::move(donor.textures);
    width = donor.width;
    height = donor.height;
    bitsPerPixel = donor.bitsPerPixel;
    pixels = std::move(donor.pixels);
    filePixels = std::move(donor.filePixels);
    // Moved-from vectors are valid but unspecified, so the donor's members are cleared explicitly
    // and its header zeroed through the base Clear only.
    donor.filePixels.clear();
    donor.CTrObjBase::Clear(true);
    donor.objectId = 0;
    donor.textures.clear();
    donor.pixels.clear();
    donor.width = donor.height = donor.bitsPerPixel = 0;
}

bool CTrObjGfx::ReplaceTexture(const std::string& path, std::string* error) {
    if (error) error->clear();
    // An object without a page returns false without setting an error.
    if (pixels.empty() || width == 0 || height == 0) return false;
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
    // No picture larger than the page is decoded.
    const uint64_t pagePixels = std::min<uint64_t>(uint64_t(width) * height, kMaxPicturePixels);
    if (LoadPictureRGBA(path, &w, &h, &rgba, PictureFileBound(pagePixels), pagePixels, error) != 0)
        return false;
    if (uint32_t(w) != width || uint32_t(h) != height) {
        if (error) *error = StrFormat("the picture %s is %d x %d pixels, not %u x %u", path.c_str(), w, h,
                                      unsigned(width), unsigned(height));
        return false;
    }
    try {
        // The page is converted into temporaries and swapped in only on success, so a failed
        // allocation leaves the old pixels untouched.
        std::vector<uint16_t> page(size_t(w) * size_t(h));
        ConvertRgbaPixels(page.data(), w, h, false, rgba.data());
        std::vector<uint8_t> bytes(page.size() * 2);
        for (size_t i = 0; i < page.size(); ++i) PutU16(&bytes[2 * i], page[i]);
        pixels.swap(bytes);
    } catch (const std::bad_alloc&) {
        if (error) *error = "not enough memory to replace the texture";
        return false;
    }
    std::vector<uint32_t>().swap(filePixels);  // a picture of its own now
    // A 32-bit page becomes 16-bit here, and its pixel bytes halve to match.
    bitsPerPixel = 16;
    return true;
}

bool CTrObjGfx::ExportTga(const std::string& path, bool pad, std::string* error) const {
    if (width == 0 || height == 0 || pixels.size() < PixelBytes()) {
        if (error) *error = "the object has no page to export";
        return false;
    }
    const int w = int(width), h = int(height);
    std::vector<uint16_t> page16;
    // The 16-bit words are unpacked before the depth check; only the 16 and 32-bit paths below use
    // them.
    if (bitsPerPixel == 16) {
        page16.resize(size_t(w) * h);
        for (size_t i = 0; i < page16.size(); ++i) page16[i] = GetU16(&pixels[2 * i]);
    }
    // A page of another depth is written as 32-bit pixels only when it holds that many.
    if (bitsPerPixel != 16 && bitsPerPixel != 32) {
        if (error) *error = "the page has an unsupported pixel depth";
        return false;
    }
    std::vector<uint8_t> image;
    int outW = w, outH = h;
    if (!pad) {
        if (bitsPerPixel == 16) {
            image.resize(size_t(w) * h * 4);
            ConvertPageToBgra(page16.data(), w, h, 16, nullptr, image.data(), false);
        } else {
            // A 32-bit page is copied as stored, w * h * 4 bytes.
            image.assign(pixels.begin(), pixels.begin() + ptrdiff_t(size_t(w) * h * 4));
        }
    } else {
        outW = std::max(256, w);
        // Height rounds up to a multiple of 256: h = 300 gives (299 / 256 + 1) * 256 = 512, and h
        // = 256 stays 256; width becomes at least 256.
        outH = ((h - 1) / 256 + 1) * 256;
        if (bitsPerPixel == 16) {
            image.assign(size_t(outW) * outH * 4, 0);
            ConvertPageToBgra(page16.data(), outW, outH, 16, nullptr, image.data(), false, w, h);
        } else {
            image = CopyImageToCanvas(pixels.data(), w, h, outW, outH);
        }
    }
    return WriteTga32(path, image.data(), outW, outH, 4, true, error);
}

ByteReader RequireFormat(const std::vector<uint8_t>& buffer, uint8_t format, const char* what) {
    // Only the first byte is checked, and the RejectedObjectBuffer thrown lets LoadObjectFile
    // report the file as another format rather than damaged.
    if (buffer.empty() || buffer[0] != format)
        throw RejectedObjectBuffer(std::string(what) + " file of another format");
    return ByteReader(buffer, what);
}

bool ReadObjectFile(const std::string& path, std::vector<uint8_t>& out) {
    return ReadWholeFile(path, out);
}

}  // namespace lithoscope
