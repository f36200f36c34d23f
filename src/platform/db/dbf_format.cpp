/*
 * Reads, checks and writes the header of a dBASE-style table file, and the memo pointers stored in
 * its records. ParseDbfHeader turns the 32-byte prefix and the field descriptors into a DbfHeader.
 * It rejects any header whose lengths, field list or padding disagree with one another or with the
 * file size. CheckDbfTail then judges the bytes after the counted records. BuildDbfHeader makes a
 * header from field specs for a new table, and EncodeDbfHeader turns a header back into bytes; all
 * multi-byte numbers are little-endian.
 */
#include "dbf_format.h"

#include <chrono>
#include <cstring>
#include <ctime>

#include "platform/runtime/strings.h"

namespace db {

namespace {
// Little-endian reads: the bytes 0x34 0x12 read as 0x1234, and U32 joins two such halves.
uint16_t U16(std::string_view b, size_t at) { return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8); }
uint32_t U32(std::string_view b, size_t at) { return U16(b, at) | uint32_t(U16(b, at + 2)) << 16; }
void Put16(std::string& b, size_t at, uint16_t v) {
  b[at] = char(v);
  b[at + 1] = char(v >> 8);
}
void Put32(std::string& b, size_t at, uint32_t v) {
  Put16(b, at, uint16_t(v));
  Put16(b, at + 2, uint16_t(v >> 16));
}

// A field name must have 1 to 10 characters, start with a letter and hold only letters, digits and
// underscores.
bool ValidName(std::string_view n) {
  if (n.empty() || n.size() > 10 || !std::isalpha(uint8_t(n[0]))) return false;
  for (char c : n)
    if (!std::isalnum(uint8_t(c)) && c != '_') return false;
  return true;
}
}  // namespace

bool DbfHeader::HasMemo() const {
  for (const auto& f : fields)
    if (f.type == 'M' || f.type == 'G' || f.type == 'P') return true;
  return false;
}

// The version byte picks the memo file format, and any version other than the three named ones
// gives Fpt when a memo field exists.
MemoKind DbfHeader::Memo() const {
  if (!HasMemo()) return MemoKind::None;
  if (version == 0x83) return MemoKind::Dbt3;
  if (version == 0x8B || version == 0xCB) return MemoKind::Dbt4;
  return MemoKind::Fpt;
}

// The match ignores case, and the name is trimmed first; the first match wins.
int DbfHeader::FieldIndex(std::string_view name) const {
  for (size_t i = 0; i < fields.size(); ++i)
    if (rt::EqualsNoCase(fields[i].name, rt::Trim(name))) return int(i);
  return -1;
}

Status ParseDbfHeader(std::string_view b, uint64_t fileSize, const std::string& file, DbfHeader& h) {
  if (b.size() < 32 || fileSize < 32) return Status::Corrupt(file, "file is shorter than a table header");
  h = DbfHeader{};
  h.version = uint8_t(b[0]);
  switch (h.version) {
    case 0x03:
    case 0x83:
    case 0x8B:
    case 0xF5:
    case 0x30:
    case 0x31:
    case 0x32:
    case 0x07:
    case 0x87:
    case 0xFB:
      break;
    default:
      return Status::Corrupt(file, "unknown table version byte " + std::to_string(h.version));
  }
  h.year = uint8_t(b[1]);
  // A year byte of 100 or more counts from 1900 (123 gives 2023), one below 80 means 2000s (5
  // gives 2005), and 80 to 99 means 1900s.
  h.year += h.year >= 100 ? 1900 : h.year < 80 ? 2000 : 1900;
  h.month = uint8_t(b[2]);
  h.day = uint8_t(b[3]);
  h.recCount = U32(b, kCountAt);
  h.headerLen = U16(b, kHeaderLengthAt);
  h.recordLen = U16(b, kRecordLengthAt);
  h.flags = uint8_t(b[kFlagsAt]);
  h.codePage = uint8_t(b[kCodePageAt]);
  // The whole header must lie in b, because the descriptors are read from it by offset.
  if (h.headerLen < 65 || h.headerLen > b.size() || h.headerLen > fileSize)
    return Status::Corrupt(file, "header length " + std::to_string(h.headerLen) + " is impossible");
  if (h.recordLen < 2)
    return Status::Corrupt(file, "record length " + std::to_string(h.recordLen) + " is impossible");
  bool vfp = h.version >= 0x30 && h.version <= 0x32;
  // Field offsets start at 1, because byte 0 of a record holds its live or deleted mark
  // (CheckDbfTail tests it on the tail).
  int offset = 1;
  size_t at = kDescriptorsAt;
  for (; at + kDescriptorSize <= h.headerLen; at += kDescriptorSize) {
    if (b[at] == kFieldsEnd) break;
    FieldDesc f;
    size_t nameLen = 0;
    while (nameLen < 11 && b[at + nameLen] != 0) ++nameLen;
    f.name = std::string(b.substr(at, nameLen));
    f.type = char(std::toupper(uint8_t(b[at + 11])));
    f.length = uint8_t(b[at + 16]);
    f.decimals = uint8_t(b[at + 17]);
    // A character field keeps the high byte of its length in the decimals byte: length 10 with
    // decimals 1 gives 266. EncodeDbfHeader writes it back the same way.
    if (f.type == 'C') {
      f.length += f.decimals * 256;
      f.decimals = 0;
    }
    f.offset = offset;
    // A 4-byte memo field of a Visual FoxPro table holds its block number as a binary integer,
    // which ParseMemoPointer reads with U32.
    f.binaryMemo = vfp && f.length == 4 && (f.type == 'M' || f.type == 'G' || f.type == 'P');
    f.binary = f.binaryMemo || (vfp && (f.type == 'I' || f.type == 'B' || f.type == 'Y' || f.type == 'T'));
    // A hidden field takes room in the record but is not added to fields and is not checked;
    // BlankRecord zeroes its area.
    if (f.type == '0') {  // hidden null-flag field of VFP tables
      h.hiddenAreas.push_back({offset, f.length});
      offset += f.length;
      continue;
    }
    if (f.name.empty() || f.length == 0)
      return Status::Corrupt(
          file,
          "field descriptor " + std::to_string((at - kDescriptorsAt) / kDescriptorSize + 1) + " is damaged");
    if (std::string("CNFDLMGPIBYT").find(f.type) == std::string::npos)
      return Status::Corrupt(file, "field " + f.name + " has unknown type '" + std::string(1, f.type) + "'");
    if ((f.type == 'D' && f.length != 8) || (f.type == 'L' && f.length != 1) ||
        ((f.type == 'N' || f.type == 'F') && (f.length > 20 || f.decimals >= f.length)) ||
        ((f.type == 'M' || f.type == 'G' || f.type == 'P') && f.length != 10 && !f.binaryMemo) ||
        (f.type == 'I' && f.length != 4) || ((f.type == 'Y' || f.type == 'T') && f.length != 8) ||
        (f.type == 'B' && f.length != (vfp ? 8 : 10)))
      return Status::Corrupt(file, "field " + f.name + " has an impossible length");
    offset += f.length;
    h.fields.push_back(std::move(f));
  }
  if (h.fields.empty()) return Status::Corrupt(file, "table has no fields");
  // Record 1 starts at the header length: right after the fields' end mark,
  // after zero padding, or after the backlink of Visual FoxPro. Anything
  // else there means the header length does not fit the field list.
  auto misplaced = [&](const std::string& why) {
    return Status::Corrupt(file, "header length " + std::to_string(h.headerLen) + " does not match the " +
                                     std::to_string((at - kDescriptorsAt) / kDescriptorSize) +
                                     " field descriptors (" + why + ")");
  };
  // The loop stops at the end mark or when no further descriptor fits, so the end mark has to be
  // found here, inside the header.
  if (at >= h.headerLen || b[at] != kFieldsEnd)
    return misplaced("the field list's end mark is not before record 1");
  // Visual FoxPro tables keep a backlink after the end mark, and every byte after that, up to the
  // header length, must be zero.
  size_t gapFrom = at + 1 + (vfp ? kBacklinkSize : 0);
  if (gapFrom > h.headerLen) return misplaced("no room for the backlink");
  for (size_t i = gapFrom; i < h.headerLen; ++i)
    if (b[i] != 0)
      return misplaced("byte " + std::to_string(i) +
                       ", between the field list's end mark and record 1, is not padding");
  // offset is 1 plus every field length, hidden ones included, so C(10) and N(5,2) need a record
  // length of 16.
  if (offset != h.recordLen)
    return Status::Corrupt(file, "record length " + std::to_string(h.recordLen) +
                                     " does not match the fields (" + std::to_string(offset) + ")");
  // The product is computed in 64 bits, since 2^32-1 records of up to 65535 bytes each would
  // overflow 32 bits.
  uint64_t need = uint64_t(h.headerLen) + uint64_t(h.recCount) * h.recordLen;
  if (need > fileSize)
    return Status::Corrupt(file, "file is truncated: the header counts " + std::to_string(h.recCount) +
                                     " records, the file holds " +
                                     std::to_string((fileSize - h.headerLen) / h.recordLen));
  return Status::Ok();
}

// Returns Ok when no bytes follow the counted records, or when the tail starts with the end mark.
// Suppose the record length is 16. Then 16 extra bytes, or 17 with an end mark at tail[16], count
// as one record not yet counted. With 40 extra bytes that start with a record mark, the result is
// Ok only if appending() says so; otherwise the error reports recCount + 2 records.
Status CheckDbfTail(const DbfHeader& h, uint64_t fileSize, std::string_view tail, const std::string& file,
                    const std::function<bool()>& appending) {
  uint64_t counted = uint64_t(h.headerLen) + uint64_t(h.recCount) * h.recordLen;
  if (fileSize <= counted || tail.empty() || tail[0] == kEndOfFile) return Status::Ok();
  uint64_t extra = fileSize - counted;
  uint64_t whole = extra / h.recordLen;
  bool records = tail[0] == kLive || tail[0] == kDeleted;
  if (records && whole == 1 &&
      (extra == h.recordLen || (tail.size() > h.recordLen && tail[h.recordLen] == kEndOfFile)))
    return Status::Ok();
  if (records && appending()) return Status::Ok();
  if (records && whole >= 1)
    return Status::Corrupt(file, "the header counts " + std::to_string(h.recCount) +
                                     " records, the file holds " + std::to_string(h.recCount + whole));
  return Status::Corrupt(file, "header length " + std::to_string(h.headerLen) + ", record length " +
                                   std::to_string(h.recordLen) + " and " + std::to_string(h.recCount) +
                                   " records do not match the file size " + std::to_string(fileSize) + " (" +
                                   std::to_string(extra) +
                                   " bytes follow the last record, not the end mark)");
}

// Names are trimmed and upper-cased, and each is checked against the fields accepted so far, so a
// duplicate name fails. Only the types C, N, F, D, L and M pass, and D, L and M get their fixed
// lengths whatever the spec says.
Status BuildDbfHeader(const std::vector<FieldSpec>& specs, const std::string& file, DbfHeader& h) {
  h = DbfHeader{};
  if (specs.empty() || specs.size() > 255)
    return Status::Error(rt::EG_CREATE, file + ": a table needs 1 to 255 fields");
  int offset = 1;
  for (const auto& s : specs) {
    FieldDesc f{rt::Upper(rt::Trim(s.name)),
                char(std::toupper(uint8_t(s.type))),
                s.length,
                s.decimals,
                offset,
                false};
    bool ok = ValidName(f.name) && h.FieldIndex(f.name) < 0;
    switch (f.type) {
      case 'C':
        ok = ok && f.length >= 1 && f.length <= 254;
        f.decimals = 0;
        break;
      case 'N':
      case 'F':
        // A numeric field with decimals needs a length of at least decimals + 2: N(5,3) is
        // accepted, N(5,4) is rejected.
        ok = ok && f.length >= 1 && f.length <= 20 && f.decimals >= 0 &&
             (f.decimals == 0 || f.decimals <= f.length - 2);
        break;
      case 'D':
        f.length = 8;
        f.decimals = 0;
        break;
      case 'L':
        f.length = 1;
        f.decimals = 0;
        break;
      case 'M':
        f.length = 10;
        f.decimals = 0;
        break;
      default:
        ok = false;
    }
    if (!ok)
      return Status::Error(rt::EG_CREATE, file + ": field " + s.name + " (" + std::string(1, s.type) + ", " +
                                              std::to_string(s.length) + ", " + std::to_string(s.decimals) +
                                              ") cannot be created");
    offset += f.length;
    h.fields.push_back(f);
  }
  if (offset > 65535) return Status::Error(rt::EG_CREATE, file + ": record is longer than 65535 bytes");
  h.version = h.HasMemo() ? kDbfWithFpt : kDbfPlain;
  // The header length is 32 bytes per field plus 34, so three fields give 130; EncodeDbfHeader
  // puts the end mark right after the last descriptor.
  h.headerLen = uint16_t(32 + 32 * specs.size() + 2);
  h.recordLen = uint16_t(offset);
  h.codePage = kCodePage1250;
  StampToday(h);
  return Status::Ok();
}

// The date is local time. EncodeHeaderPrefix stores year - 1900 (2024 becomes 124), which
// ParseDbfHeader reads back through its rule for values of 100 or more.
void StampToday(DbfHeader& h) {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  h.year = tm.tm_year + 1900;
  h.month = tm.tm_mon + 1;
  h.day = tm.tm_mday;
}

// Only the first 8 bytes are built here: version, date and record count. Any DbfHeader field not
// set there stays zero.
std::string EncodeHeaderPrefix(const DbfHeader& h) {
  std::string b(8, '\0');
  b[0] = char(h.version);
  b[1] = char(h.year - 1900);
  b[2] = char(h.month);
  b[3] = char(h.day);
  Put32(b, kCountAt, h.recCount);
  return b;
}

std::string EncodeDbfHeader(const DbfHeader& h) {
  // The buffer starts as zeros, so unused descriptor bytes and the padding after the end mark are
  // zero, as ParseDbfHeader demands. Names are cut to 10 bytes, which leaves byte 10 a NUL.
  std::string b(h.headerLen, '\0');
  b.replace(0, 8, EncodeHeaderPrefix(h));
  Put16(b, kHeaderLengthAt, h.headerLen);
  Put16(b, kRecordLengthAt, h.recordLen);
  b[kFlagsAt] = char(h.flags);
  b[kCodePageAt] = char(h.codePage);
  size_t at = kDescriptorsAt;
  for (const auto& f : h.fields) {
    std::memcpy(&b[at], f.name.data(), std::min<size_t>(f.name.size(), 10));
    b[at + 11] = f.type;
    b[at + 16] = char(f.length & 0xFF);
    b[at + 17] = char(f.type == 'C' ? f.length >> 8 : f.decimals);
    at += kDescriptorSize;
  }
  b[at] = kFieldsEnd;
  return b;
}

// Every byte starts as a space, the live or deleted byte at 0 included. Binary fields and hidden
// areas are then zeroed, because spaces there would read as nonzero numbers.
std::string BlankRecord(const DbfHeader& h) {
  std::string record(h.recordLen, ' ');
  for (const auto& f : h.fields)
    if (f.binary) record.replace(size_t(f.offset), size_t(f.length), size_t(f.length), '\0');
  for (const auto& [offset, length] : h.hiddenAreas)
    record.replace(size_t(offset), size_t(length), size_t(length), '\0');
  return record;
}

// Text pointers may have leading spaces or NULs. A blank after a digit, any other character, or a
// value above 32 bits gives -1. So "       123" gives 123, " 12 3" gives -1, and an all-blank
// field gives 0.
int64_t ParseMemoPointer(const FieldDesc& f, std::string_view bytes) {
  if (f.binaryMemo) return U32(bytes, 0);
  int64_t n = 0;
  bool any = false;
  for (char c : bytes) {
    if (c == ' ' || c == '\0') {
      if (any) return -1;
      continue;
    }
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
    if (n > 0xFFFFFFFFll) return -1;
    any = true;
  }
  return n;
}

std::string EncodeMemoPointer(const FieldDesc& f, uint32_t block) {
  if (f.binaryMemo) {
    std::string b(4, '\0');
    Put32(b, 0, block);
    return b;
  }
  // Block 0 is written as all spaces, which ParseMemoPointer reads back as 0.
  if (block == 0) return std::string(size_t(f.length), ' ');
  // Other blocks are written as decimal digits fitted by rt::PadL to the field's length.
  return rt::PadL(std::to_string(block), size_t(f.length));
}

}  // namespace db
