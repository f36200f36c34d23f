/*
 * Converts text between UTF-8 and two 8-bit code pages. Decoding looks each byte up in a 256-entry
 * table per page, which iconv fills once on first use, while encoding opens an iconv converter for
 * each call. std::call_once keeps the one-time build correct when several threads decode at once.
 */
#include "codepage.h"

#include <iconv.h>
#include <array>
#include <mutex>

#include "platform/runtime/strings.h"

namespace rt {

namespace {
const char* IconvName(CodePage cp) { return cp == CodePage::Ansi1250 ? "CP1250" : "CP852"; }

// Byte -> code point table per code page, built once with iconv.
const std::array<char32_t, 256>& DecodeTable(CodePage cp) {
  // Index 0 holds CP1250 and index 1 CP852, matching k below, and each once_flag guards only its
  // own table.
  static std::array<char32_t, 256> tables[2];
  static std::once_flag once[2];
  int k = cp == CodePage::Ansi1250 ? 0 : 1;
  std::call_once(once[k], [&] {
    iconv_t cd = iconv_open("UTF-32LE", IconvName(cp));
    for (int b = 0; b < 256; ++b) {
      char in = char(b);
      char32_t out = 0;
      char* ip = &in;
      size_t il = 1;
      char* op = reinterpret_cast<char*>(&out);
      size_t ol = sizeof out;
      // Resets the converter's shift state so that each byte is converted on its own.
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      // A byte that fails or is only partly consumed becomes U+FFFD, and so does every byte when
      // the converter could not be opened.
      tables[k][b] =
          (cd != iconv_t(-1) && iconv(cd, &ip, &il, &op, &ol) != size_t(-1) && il == 0) ? out : 0xFFFD;
    }
    if (cd != iconv_t(-1)) iconv_close(cd);
  });
  return tables[k];
}

// Encodes one code point as 1 to 4 bytes; for example U+00E1 gives 0xC0|3 = 0xC3, then 0x80|0x21 =
// 0xA1.
void AppendUtf8(std::string& s, char32_t c) {
  if (c < 0x80) {
    s += char(c);
  } else if (c < 0x800) {
    s += char(0xC0 | (c >> 6));
    s += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += char(0xE0 | (c >> 12));
    s += char(0x80 | ((c >> 6) & 0x3F));
    s += char(0x80 | (c & 0x3F));
  } else {
    s += char(0xF0 | (c >> 18));
    s += char(0x80 | ((c >> 12) & 0x3F));
    s += char(0x80 | ((c >> 6) & 0x3F));
    s += char(0x80 | (c & 0x3F));
  }
}
}  // namespace

std::string FromCodePage(std::string_view bytes, CodePage cp) {
  std::string out;
  FromCodePage(bytes, cp, out);
  return out;
}

void FromCodePage(std::string_view bytes, CodePage cp, std::string& out) {
  const auto& table = DecodeTable(cp);
  out.clear();
  out.reserve(bytes.size() + bytes.size() / 4);
  // Runs of ASCII bytes, most of a text, are copied as they are.
  for (size_t i = 0; i < bytes.size();) {
    const size_t ascii = i + AsciiPrefix(bytes.substr(i));
    out.append(bytes.data() + i, ascii - i);
    if (ascii == bytes.size()) break;
    AppendUtf8(out, table[static_cast<unsigned char>(bytes[ascii])]);
    i = ascii + 1;
  }
}

std::string ToCodePage(std::string_view utf8, CodePage cp) {
  // With //TRANSLIT, iconv writes a close substitute where the page lacks a character. When the
  // converter cannot be opened, the UTF-8 text comes back unchanged.
  iconv_t cd = iconv_open(cp == CodePage::Ansi1250 ? "CP1250//TRANSLIT" : "CP852//TRANSLIT", "UTF-8");
  if (cd == iconv_t(-1)) return std::string(utf8);
  std::string out;
  out.resize(utf8.size() * 2 + 8);
  char* ip = const_cast<char*>(utf8.data());
  size_t il = utf8.size();
  char* op = out.data();
  size_t ol = out.size();
  while (il > 0) {
    if (iconv(cd, &ip, &il, &op, &ol) == size_t(-1)) {
      if (ol == 0) break;
      // Skip one undecodable or unconvertible character.
      *op++ = '?';
      --ol;
      ++ip;
      --il;
      // One '?' stands for the whole character, because the continuation bytes (10xxxxxx) after
      // its lead byte are skipped as well.
      while (il > 0 && (static_cast<unsigned char>(*ip) & 0xC0) == 0x80) {
        ++ip;
        --il;
      }
    }
  }
  iconv_close(cd);
  // ol is the room left unused, so this keeps only the bytes that were written.
  out.resize(out.size() - ol);
  return out;
}

}  // namespace rt
