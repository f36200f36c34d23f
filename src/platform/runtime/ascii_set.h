// A set of ASCII bytes, asked whether it holds every byte of a text. Fonts
// keep one of the characters whose glyphs and advances they know: report
// texts are checked against it once a text, sixteen bytes at a time where
// the processor can.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

namespace rt {

class AsciiSet {
 public:
  void Add(unsigned char c) {
    if (c < 0x80) rows_[c & 0x0F] |= uint8_t(1u << (c >> 4));
  }
  bool Has(unsigned char c) const { return c < 0x80 && (rows_[c & 0x0F] >> (c >> 4) & 1) != 0; }
  // False for a text with any byte outside the set, bytes from 0x80 up included.
  bool HasAll(std::string_view text) const;

 private:
  // By low nibble: one bit for each high nibble (0 to 7) whose byte is in the set.
  alignas(16) std::array<uint8_t, 16> rows_{};
};

}  // namespace rt
