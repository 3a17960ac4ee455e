/*
 * Builds, reads and writes sprite lists: the graphics part inherited from CTrObjGfx (page and
 * object textures), followed by one 12-byte frame record per texture. Both level constructors end
 * in BuildFromLevel, which turns each chosen level sprite texture into a fragment cut from the
 * level's pages, lets BuildFromFragments pack them into textures, and then fills the frame
 * records. The buffer constructor reads the graphics part first, then the frames, and rejects
 * frames that could not have been saved. SerializeParts writes the same layout back, and GetSize
 * counts it.
 */
#include "level/TrLstSpr.h"

#include "level/Fragment.h"
#include "level/LevelLog.h"
#include "level/ObjectLimits.h"
#include "level/ObjectModel.h"
#include "level/TrLevel.h"
#include "platform/Messages.h"

namespace lithoscope {

namespace {
// Fills corner k of an object texture: bytes 1 and 3 take the low byte of the pixel x and y, and
// bytes 0 and 2 take xc and yc. BuildFromLevel passes 1 or 255 for xc and yc, depending on which
// side of the rectangle the corner lies on.
void SetCorner(TrObjectTextureRecord& t, int k, int x, int y, uint8_t xc, uint8_t yc) {
    uint8_t* c = t.corner(k);
    c[0] = xc;
    c[1] = uint8_t(x);
    c[2] = yc;
    c[3] = uint8_t(y);
}
}  // namespace

// RequireFormat runs before the base reads anything, so a buffer of another format is refused
// before any of it is parsed.
CTrLstSpr::CTrLstSpr(const std::vector<uint8_t>& buffer)
    : CTrObjGfx(RequireFormat(buffer, 2, "sprite list")) {
    ByteReader in(buffer, "sprite frames");
    in.seek(size_t(CTrObjGfx::GetSize()));
    // Checks that 12 bytes remain for each texture before the frames are sized, so a short buffer
    // fails here instead of partway through reading.
    in.need(textures.size(), 12);
    sprites.resize(textures.size());
    for (TrSpriteFrameRecord& s : sprites) in.bytes(s.b.data(), s.b.size());
    CheckPage();
    // A save writes each frame from its texture, an upright rectangle on a page of its
    // own list: every texture serves exactly one frame.
    std::vector<bool> used(textures.size(), false);
    // With as many frames as textures and no texture used twice, the frames' texture indices must
    // form a permutation of 0 to count-1.
    for (size_t i = 0; i < sprites.size(); ++i) {
        const int g = sprites[i].textureIndex();
        if (g < 0 || size_t(g) >= textures.size() || used[size_t(g)])
            throw DamagedObjectBuffer(StrFormat("sprite %u uses texture %d, %s", unsigned(i), g,
                                                g < 0 || size_t(g) >= textures.size()
                                                    ? "which the list does not hold"
                                                    : "which another sprite uses"));
        used[size_t(g)] = true;
        const TrObjectTextureRecord& t = textures[i];
        const uint8_t *c0 = t.corner(0), *c1 = t.corner(1), *c2 = t.corner(2), *c3 = t.corner(3);
        // Rejects a texture whose page word has bit 15 set, or whose corners don't form an
        // axis-aligned rectangle. Corners 0 and 3 must share x, as must 1 and 2. Corners 0 and 1
        // must share y, as must 2 and 3. Corner 0 may not lie right of corner 1 or below corner 2.
        if ((t.page() & 0x8000) || c0[1] != c3[1] || c1[1] != c2[1] || c0[3] != c1[3] ||
            c2[3] != c3[3] || c0[1] > c1[1] || c0[3] > c2[3])
            throw DamagedObjectBuffer(StrFormat("sprite texture %u is no upright rectangle", unsigned(i)));
    }
}

// Logs a sequence that reaches outside the level's sprite textures and keeps only the part that
// lies inside them.
CTrLstSpr::CTrLstSpr(const TrSpriteSequenceRecord& sequence, CTrLevel& level) {
    objectId = sequence.objectId();

    // The sequence's sprites, kept inside the level's sprite textures.
    const size_t available = level.spriteTextures.size();
    // The record stores the length negated, so it is negated back here.
    int count = -int(sequence.negativeLength());
    int first = sequence.offset();
    if (count < 0 || first < 0 || size_t(first) + size_t(count) > available) {
        AppendLogLine(StrFormat("ERROR: sprite sequence %d uses sprites %d to %d of %u", objectId,
                                first, first + count - 1, unsigned(available)),
                      true);
        // A start outside the table leaves nothing to take. Otherwise the count is clamped to what
        // remains: with 10 textures, first 8 and count 5, the count becomes min(5, 2) = 2. A
        // negative count becomes 0.
        if (first < 0 || size_t(first) > available) first = 0, count = 0;
        count = std::max(0, std::min(count, int(available - size_t(first))));
    }
    std::vector<uint32_t> indices(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) indices[size_t(i)] = uint32_t(first + i);
    BuildFromLevel(indices, level);
}

CTrLstSpr::CTrLstSpr(const std::vector<uint32_t>& spriteTextures, CTrLevel& level) {
    objectId = -1;
    BuildFromLevel(spriteTextures, level);
}

// Takes the indices unchecked; every one must be below the size of level.spriteTextures.
void CTrLstSpr::BuildFromLevel(const std::vector<uint32_t>& indices, CTrLevel& level) {
    format = 2;
    kind = TrKindSprite;
    gameVersion = level.version;
    extra = 0;
    // A save numbers the sprites of all sequences with 15 bits.
    TallyForSave(level.objectTally.sprites, uint64_t(indices.size()), kMaxSequenceSprites, "sprites in sequences");
    // Fragments keep pointers into copies as their owners. The second loop recovers each sprite's
    // position from those pointers, so copies must stay unchanged until it ends.
    std::vector<TrSpriteTextureRecord> copies;
    copies.reserve(indices.size());
    for (uint32_t i : indices) copies.push_back(level.spriteTextures[i]);
    std::vector<CFragment> fragments;
    fragments.reserve(copies.size());
    for (TrSpriteTextureRecord& s : copies) {
        unsigned tile = s.u16(0);
        const int x = s.u8(2), y = s.u8(3);
        const int w = s.u16(4), h = s.u16(6);
        const int left = s.s16(8), top = s.s16(10), right = s.s16(12), bottom = s.s16(14);
        int x0, y0, x1, y1;
        // TR4 takes the rectangle from the signed fields at offsets 8 to 14, treating right and
        // bottom as exclusive. Other versions add the size in 1/256 pixel units to x and y: with w
        // = 8447, (8447 - 255) / 256 = 32, so x1 = x + 32.
        if (level.version == TrVersion4) {
            x0 = left & 0xFF;
            y0 = top & 0xFF;
            x1 = (right - 1) & 0xFF;
            y1 = (bottom - 1) & 0xFF;
        } else {
            x0 = x;
            y0 = y;
            x1 = (x + (w - 255) / 256) & 0xFF;
            y1 = (y + (h - 255) / 256) & 0xFF;
        }
        // A tile past the level's pages falls back to page 0.
        if (tile >= level.pages.size()) tile = 0;
        TrObjectTextureRecord t;
        t.setU16(2, uint16_t(tile));
        SetCorner(t, 0, x0, y0, 1, 1);
        SetCorner(t, 1, x1, y0, 255, 1);
        SetCorner(t, 2, x1, y1, 255, 255);
        SetCorner(t, 3, x0, y1, 1, 255);
        // With no pages, no fragment is made, so this sprite gets no texture and no frame is
        // filled for it.
        if (level.pages.empty()) continue;
        // No joining: every sprite keeps a texture and a frame record of its own.
        CFragment::Add(fragments, t, 4, FragSprite, &s, true, level.pages[tile].data(), 256, 256,
                       false);
    }
    // Packs the fragments into this list's page and textures, converting pixels by the level's
    // plane layout.
    const FilePixelPlanes planes = level.FilePlanes();
    BuildFromFragments(fragments, 0, 0, false, &planes);

    // Frame record g belongs to the sprite whose fragment became texture g.
    sprites.assign(textures.size(), TrSpriteFrameRecord());
    // g counts the fragments that have references, in the same order as the textures built from
    // them. Each one's owner pointer, taken relative to copies, gives the sprite position i whose
    // frame record is filled.
    size_t g = 0;
    for (const CFragment& f : fragments) {
        if (f.references.empty() || g >= sprites.size()) continue;
        const auto* s = static_cast<const TrSpriteTextureRecord*>(f.references.front().owner);
        const size_t i = size_t(s - copies.data());
        // An owner outside the sprite range still uses up a texture number, so g stays in step
        // with the fragment order.
        if (i >= sprites.size()) {
            ++g;
            continue;
        }
        const TrSpriteTextureRecord& src = level.spriteTextures[indices[i]];
        TrSpriteFrameRecord& r = sprites[i];
        // TR4 frames get a box centred on the origin with even half-sizes: a width of 63 gives -62
        // to 62. They also keep the source x and y bytes at offsets 10 and 11. Other versions copy
        // the level's bounds unchanged.
        if (level.version == TrVersion4) {
            const int w = src.s16(12) - src.s16(8), h = src.s16(14) - src.s16(10);
            r.setS16(0, int16_t(-2 * (w / 2)));
            r.setS16(2, int16_t(-2 * (h / 2)));
            r.setS16(4, int16_t(2 * (w / 2)));
            r.setS16(6, int16_t(2 * (h / 2)));
            r.setU8(10, src.u8(2));
            r.setU8(11, src.u8(3));
        } else {
            r.setS16(0, src.s16(8));
            r.setS16(2, src.s16(10));
            r.setS16(4, src.s16(12));
            r.setS16(6, src.s16(14));
        }
        r.setS16(8, int16_t(g));
        ++g;
    }
}

// This must match SerializeParts, which always writes 12 bytes per texture even when there are
// fewer frames.
int CTrLstSpr::GetSize() const { return CTrObjGfx::GetSize() + 12 * int(textures.size()); }

void CTrLstSpr::SerializeParts(ByteWriter& out) const {
    const size_t start = out.pos();
    CTrObjGfx::SerializeParts(out);
    if (format == 0) {  // made without a header of its own: still readable as a sprite list
        out.data()[start] = 2;
        out.data()[start + 1] = uint8_t(TrKindSprite);
    }
    // Writes one record per texture, zeros where no frame exists, so a read gets back exactly
    // textures.size() frames.
    for (size_t i = 0; i < textures.size(); ++i) {
        if (i < sprites.size())
            out.bytes(sprites[i].b.data(), sprites[i].b.size());
        else
            out.zeros(12);
    }
}

void CTrLstSpr::Clear(bool chain) {
    // Swapping with an empty vector also releases the memory; chain decides whether the graphics
    // part is cleared too.
    std::vector<TrSpriteFrameRecord>().swap(sprites);
    if (chain) CTrObjGfx::Clear(true);
}

void CTrLstSpr::TakeOver(CTrLstSpr& donor) {
    TakeOverGfx(donor);
    sprites = std::move(donor.sprites);
    donor.sprites.clear();
}

}  // namespace lithoscope
