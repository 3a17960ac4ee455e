#pragma once
// Sprite lists (.trspr): one sprite sequence of a level with a page of its own, one object
// texture per sprite image and one 12-byte frame record per texture.
#include <memory>
#include <vector>

#include "level/TrObjects.h"

namespace lithoscope {

class CTrLevel;

// left, top, right, bottom (int16), textureIndex (int16), sourceX, sourceY (TR4 only).
struct TrSpriteFrameRecord : TrSlot<12> {
    int16_t left() const { return s16(0); }
    int16_t top() const { return s16(2); }
    int16_t right() const { return s16(4); }
    int16_t bottom() const { return s16(6); }
    int16_t textureIndex() const { return s16(8); }
    uint8_t sourceX() const { return u8(10); }
    uint8_t sourceY() const { return u8(11); }
};

class CTrLstSpr : public CTrObjGfx {
public:
    static constexpr uint8_t kFileFormat = 2;
    CTrLstSpr() { format = 2; kind = TrKindSprite; }
    // From an object-file image: rejected (RejectedObjectBuffer) unless its format is 2.
    explicit CTrLstSpr(const std::vector<uint8_t>& buffer);
    CTrLstSpr(const TrSpriteSequenceRecord& sequence, CTrLevel& level);
    // The given sprite textures of the level (indices checked by the caller), frame i from
    // the i-th: a list of no sequence (object id -1).
    CTrLstSpr(const std::vector<uint32_t>& spriteTextures, CTrLevel& level);

    static std::unique_ptr<CTrLstSpr> LoadFile(const std::string& path,
                                          ObjectFileFailure* failure = nullptr) {
        return LoadObjectFile<CTrLstSpr>(path, failure);
    }

    int GetSize() const override;
    void Clear(bool chain) override;
    void TakeOver(CTrLstSpr& donor);

    // One per object texture.
    std::vector<TrSpriteFrameRecord> sprites;

protected:
    void SerializeParts(ByteWriter& out) const override;

private:
    void BuildFromLevel(const std::vector<uint32_t>& spriteTextures, CTrLevel& level);
};

}  // namespace lithoscope
