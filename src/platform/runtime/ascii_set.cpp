#include "platform/runtime/ascii_set.h"

#include <cstddef>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define RT_ASCII_SET_SSSE3 1
#endif

namespace rt {

namespace {

#ifdef RT_ASCII_SET_SSSE3
// Each byte looks up its row by its low nibble and its bit in the row by its
// high nibble: two shuffles a block of sixteen. High nibbles 8 to 15 select
// no bit, so no byte from 0x80 up is ever in the set.
// One byte of the mask for each byte of `bytes` that is not in the set.
__attribute__((target("ssse3"))) inline int Missing(const uint8_t* rows, __m128i bytes) {
  const __m128i table = _mm_load_si128(reinterpret_cast<const __m128i*>(rows));
  const __m128i bitOfHigh = _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, char(128), 0, 0, 0, 0, 0, 0, 0, 0);
  const __m128i lowNibble = _mm_set1_epi8(0x0F);
  const __m128i row = _mm_shuffle_epi8(table, _mm_and_si128(bytes, lowNibble));
  const __m128i bit = _mm_shuffle_epi8(bitOfHigh, _mm_and_si128(_mm_srli_epi16(bytes, 4), lowNibble));
  return _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(row, bit), _mm_setzero_si128()));
}

__attribute__((target("ssse3"))) bool HasAllBlocks(const uint8_t* rows, const char* p, size_t size) {
  int missing = 0;
  for (size_t i = 0; i + 16 <= size; i += 16)
    missing |= Missing(rows, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)));
  // The last block ends with the text and may overlap the one before.
  missing |= Missing(rows, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + size - 16)));
  return missing == 0;
}

// A text shorter than a block, read as the block that starts with it when
// that block lies in one page (readable as a whole when its first byte is):
// the bytes after the text are not looked at.
__attribute__((target("ssse3"), no_sanitize_address)) bool HasAllShort(const uint8_t* rows, const char* p,
                                                                       size_t size) {
  if ((reinterpret_cast<uintptr_t>(p) & 4095) > 4096 - 16) return false;
  const int missing = Missing(rows, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  return (missing & ((1 << size) - 1)) == 0;
}

bool HasSsse3() {
  static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("ssse3"));
  return has;
}
#endif

}  // namespace

bool AsciiSet::HasAll(std::string_view text) const {
#ifdef RT_ASCII_SET_SSSE3
  if (HasSsse3()) {
    if (text.size() >= 16) return HasAllBlocks(rows_.data(), text.data(), text.size());
    if (text.empty()) return true;
    if (HasAllShort(rows_.data(), text.data(), text.size())) return true;
    // A missing byte, or the block would cross into the next page: byte by byte.
  }
#endif
  for (size_t i = 0; i < text.size(); ++i)
    if (!Has(static_cast<unsigned char>(text[i]))) return false;
  return true;
}

}  // namespace rt
