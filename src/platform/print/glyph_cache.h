// The glyph of each character of the basic plane in one face, asked of the
// face once per character. Blocks of 256 characters are made as texts reach
// them: most documents touch one or two.
#pragma once
#include <QRawFont>
#include <array>
#include <cstdint>
#include <memory>

namespace print {

class GlyphCache {
 public:
  // The glyph index of `ch` in `face` (0 when the face has none).
  quint32 Of(const QRawFont& face, char16_t ch) {
    std::unique_ptr<Block>& block = blocks_[ch >> 8];
    if (!block) {
      block = std::make_unique<Block>();
      block->fill(-1);
    }
    int32_t& glyph = (*block)[ch & 0xFF];
    if (glyph < 0) {
      const QChar q(ch);
      quint32 index = 0;
      int n = 1;
      glyph = face.glyphIndexesForChars(&q, 1, &index, &n) && n == 1 ? int32_t(index) : 0;
    }
    return quint32(glyph);
  }

 private:
  using Block = std::array<int32_t, 256>;  // -1 while not asked
  std::array<std::unique_ptr<Block>, 256> blocks_;
};

}  // namespace print
