/*
 * Builds, reads and writes the fixed-size settings record. Text slots are converted to and from
 * CP1250, and 32-bit fields are put together byte by byte, so neither alignment nor the host's
 * byte order matters. The whole record is read from or written to the settings file of the work
 * directory.
 */
#include "settings_file.h"

#include <algorithm>
#include <cstring>

#include "platform/runtime/codepage.h"
#include "platform/runtime/files.h"

void PParPutStr(uint8_t* slot, const std::string& text) {
  std::memset(slot, 0, kParamsSlotSize);
  std::string bytes = rt::ToCodePage(text, rt::CodePage::Ansi1250);
  std::memcpy(slot, bytes.data(), std::min(bytes.size(), kParamsSlotSize - 1));
}

std::string PParGetStr(const uint8_t* slot) {
  size_t n = 0;
  while (n < kParamsSlotSize && slot[n] != 0) ++n;
  return rt::FromCodePage(std::string(reinterpret_cast<const char*>(slot), n), rt::CodePage::Ansi1250);
}

int32_t ParamsGetLong(const ParamsRecord& rec, size_t offset) {
  // Byte 0 is the least significant: the bytes 05 4A 3E 5F at PAR_MAGIC give 0x5F3E4A05.
  uint32_t v = uint32_t(rec[offset]) | uint32_t(rec[offset + 1]) << 8 | uint32_t(rec[offset + 2]) << 16 |
               uint32_t(rec[offset + 3]) << 24;
  // A value with the top bit set comes back negative, so a negative value stored by ParamsPutLong
  // reads back unchanged.
  return int32_t(v);
}

void ParamsPutLong(ParamsRecord& rec, size_t offset, int32_t value) {
  uint32_t v = uint32_t(value);
  for (int i = 0; i < 4; ++i) rec[offset + i] = uint8_t(v >> (8 * i));
}

uint32_t ParamsMagic(const ParamsRecord& rec) { return uint32_t(ParamsGetLong(rec, PAR_MAGIC)); }

void ParamsSetDefaults(ParamsRecord& rec) {
  rec.fill(0);
  PParPutStr(&rec[PAR_FOLDER], "");
  ParamsPutLong(rec, PAR_FONTSIZE, 10);
  ParamsPutLong(rec, PAR_TOP, 10000);
  ParamsPutLong(rec, PAR_LEFT, 20000);
  ParamsPutLong(rec, PAR_BOTTOM, 10000);
  ParamsPutLong(rec, PAR_RIGHT, 10000);
  ParamsPutLong(rec, PAR_LINEINTERVAL, 100);
  PParPutStr(&rec[PAR_PRINTER], "");
  PParPutStr(&rec[PAR_PRNTYPE], " ");
}

ParamsRead ReadParamsFile(const std::string& path, ParamsRecord& rec) {
  if (!rt::Exists(path)) return ParamsRead::Missing;
  // A FIFO or device under the name never holds up the start.
  rt::FileHandle file = rt::OpenRegular(path);
  if (!file) return ParamsRead::OpenFailed;
  ParamsRecord buffer{};
  // A short file leaves the rest of the zeroed buffer as zeros. Only a read error counts as
  // OpenFailed, and a file of under four bytes fails the magic check as Invalid.
  if (rt::ReadFull(file.fd(), buffer.data(), kParamsSize) < 0) return ParamsRead::OpenFailed;
  if (ParamsMagic(buffer) != kParamsMagic) return ParamsRead::Invalid;
  rec = buffer;
  return ParamsRead::Ok;
}

bool WriteParamsFile(const std::string& path, const ParamsRecord& rec) {
  return rt::ReplaceFile(path, std::string_view(reinterpret_cast<const char*>(rec.data()), rec.size()));
}

std::string ParamsFilePath() { return rt::WorkDir() + rt::NameOnDisk(rt::WorkDir(), kParamsFileName); }
