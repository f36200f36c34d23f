// Field values of one record: decoding the bytes of a field to a run-time
// value, encoding a value into them, and the field's display text.
// Character and memo text is ANSI (CP1250) or OEM on disk, UTF-8 in memory.
#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "dbf_format.h"
#include "platform/runtime/codepage.h"
#include "platform/runtime/value.h"

namespace db {

// Reads the memo starting at a block number; used for memo fields.
using MemoLoader = std::function<Status(uint32_t block, std::string& text)>;

class RecordView {
 public:
  RecordView(const DbfHeader& h, const std::string& bytes, rt::CodePage cp, MemoLoader memo = {})
      : header_(h), bytes_(bytes), cp_(cp), memo_(std::move(memo)) {}

  const DbfHeader& header() const { return header_; }
  const std::string& bytes() const { return bytes_; }
  bool Deleted() const { return !bytes_.empty() && bytes_[0] == kDeleted; }

  // Value of field i (0-based): string, number, date, logical or memo text.
  // A memo that cannot be read gives its status in *memoStatus (when given).
  rt::Value FieldGet(size_t i, Status* memoStatus = nullptr) const;
  rt::Value FieldGet(std::string_view name) const;  // NIL for an unknown field

 private:
  const DbfHeader& header_;
  const std::string& bytes_;
  rt::CodePage cp_;
  MemoLoader memo_;
};

// UTF-8 text in the table's code page. Plain ASCII, the common case, is
// the same in every code page and is taken as it is.
std::string TableText(std::string_view utf8, rt::CodePage cp);

// Encodes value into the field's bytes (not memo fields). Errors: a value
// of the wrong type (EG_DATATYPE) or a number too wide (EG_DATAWIDTH).
Status EncodeField(const FieldDesc& f, const rt::Value& value, rt::CodePage cp, std::string& fieldBytes);

// Display text of a field's value: character text, numbers right-aligned
// in the field width, dates in the run time's date format, logicals T/F,
// memo text; Visual FoxPro numbers right-aligned, datetimes as date and
// time (from the field's stored bytes, raw), OLE and picture fields as a note.
std::string FormatField(const FieldDesc& f, const rt::Value& value, std::string_view raw = {});
// True when FormatField shows a numeric field's value as its stored text:
// right-aligned digits, the field's decimals, no leading zeros and few
// enough digits to be read back exactly.
bool NumberShownAsStored(std::string_view raw, int decimals);
// FormatField's text of a date ("YYYYMMDD") or logical field straight from
// its stored bytes; false for any other field or date, which then go
// through the value.
bool FormatStoredDateOrLogic(const FieldDesc& f, std::string_view raw, std::string& out);

}  // namespace db
