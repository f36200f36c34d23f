// On-disk layout of a DBF table: the 32-byte header, the field descriptors
// and the fixed-length records. Pure functions over bytes; no file access.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "status.h"

namespace db {

constexpr uint8_t kDbfPlain = 0x03;    // version byte: no memo file
constexpr uint8_t kDbfWithFpt = 0xF5;  // version byte: FPT memo file
constexpr uint8_t kFlagStructuralCdx = 0x01;
constexpr uint8_t kCodePage1250 = 0xC8;  // code page mark of Windows ANSI 1250
constexpr char kLive = ' ', kDeleted = '*';
constexpr char kEndOfFile = 0x1A, kFieldsEnd = 0x0D;

// Offsets in the 32-byte header, and of the field descriptors after it.
constexpr size_t kCountAt = 4;          // u32le number of records
constexpr size_t kHeaderLengthAt = 8;   // u16le offset of record 1
constexpr size_t kRecordLengthAt = 10;  // u16le bytes per record
constexpr size_t kFlagsAt = 28;         // table flags (kFlagStructuralCdx)
constexpr size_t kCodePageAt = 29;
constexpr size_t kDescriptorsAt = 32, kDescriptorSize = 32;
constexpr size_t kBacklinkSize = 263;  // Visual FoxPro: after the fields' end mark

// A field as the program defines it.
struct FieldSpec {
  std::string name;  // up to 10 characters, stored upper case
  char type;         // 'C', 'N', 'F', 'D', 'L', 'M'
  int length;
  int decimals = 0;
};

// A field as it lies in a record.
struct FieldDesc {
  std::string name;
  char type;
  int length;  // bytes in the record
  int decimals;
  int offset;           // position in the record (the deletion flag is byte 0)
  bool binaryMemo;      // 4-byte little-endian memo pointer (Visual FoxPro tables)
  bool binary = false;  // stored as binary bytes, blank = zeros (VFP I B Y T, 4-byte memos)
};

// Memo file kinds: the FoxPro FPT, the dBASE III and dBASE IV DBT.
enum class MemoKind { None, Fpt, Dbt3, Dbt4 };

struct DbfHeader {
  uint8_t version = kDbfPlain;
  int year = 0, month = 0, day = 0;  // date of last update
  uint32_t recCount = 0;
  uint16_t headerLen = 0;
  uint16_t recordLen = 0;
  uint8_t flags = 0;
  uint8_t codePage = 0;
  std::vector<FieldDesc> fields;
  std::vector<std::pair<int, int>> hiddenAreas;  // (offset, length) of VFP null flags, zeros when blank

  bool HasMemo() const;
  bool VisualFoxPro() const { return version >= 0x30 && version <= 0x32; }
  MemoKind Memo() const;                        // kind of memo file the table uses
  int FieldIndex(std::string_view name) const;  // -1 when absent (case-insensitive)
};

// Parses header and descriptors from the first bytes of a file of fileSize
// bytes; checks every length and offset, and that the records fit the file.
Status ParseDbfHeader(std::string_view bytes, uint64_t fileSize, const std::string& fileName, DbfHeader& out);

// Checks the bytes that follow the records the header counts (tail: the
// first of them, up to a record and one byte) against a file of fileSize
// bytes. Accepted: nothing, or the end-of-file mark with anything after it,
// or one record more than counted (an append writes the record before the
// count); more uncounted records only while another user is appending
// (appending() tells, asked only then). Else the header disagrees with the
// file, and the error says how.
Status CheckDbfTail(const DbfHeader& h, uint64_t fileSize, std::string_view tail, const std::string& fileName,
                    const std::function<bool()>& appending);

// Builds the header bytes (32 + 32 n + 2) of a new table.
Status BuildDbfHeader(const std::vector<FieldSpec>& specs, const std::string& fileName, DbfHeader& out);
std::string EncodeDbfHeader(const DbfHeader& h);
// The 8 bytes 0..7 (version, date, count) after a change.
std::string EncodeHeaderPrefix(const DbfHeader& h);
void StampToday(DbfHeader& h);

// A record of blanks (every field empty, not deleted): spaces, and binary
// zeros where the field is binary (memo pointers and numbers of Visual FoxPro).
std::string BlankRecord(const DbfHeader& h);

// Memo block number of a memo field's bytes: 0 when empty, -1 when the
// bytes are not a number.
int64_t ParseMemoPointer(const FieldDesc& f, std::string_view bytes);
std::string EncodeMemoPointer(const FieldDesc& f, uint32_t block);

}  // namespace db
