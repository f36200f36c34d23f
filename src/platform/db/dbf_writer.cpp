/*
 * Creates a new DBF table from field specs, and writes records and the flags byte into an open
 * table. A record's place is always derived from the header's headerLen and recordLen, with recno
 * counted from 1. AppendRecord and WriteFlags update the caller's DbfHeader only after every write
 * has succeeded, so on failure it still matches what was last known.
 */
#include "platform/db/internal/dbf_writer.h"

namespace db {

Status CreateDbf(const std::string& path, const std::vector<FieldSpec>& fields, DbfHeader* out) {
  DbfHeader h;
  DbFile file;
  // Keeps the part after the last slash for BuildDbfHeader's messages: "data/cust.dbf" gives
  // "cust.dbf"; a path without a slash is used whole.
  std::string name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
  if (Status s = BuildDbfHeader(fields, name, h); !s.ok()) return s;
  if (Status s = file.Create(path); !s.ok()) return s;
  // A new table has no records, so the end-of-file mark follows the header at once.
  std::string bytes = EncodeDbfHeader(h) + kEndOfFile;
  if (Status s = file.WriteAt(0, bytes.data(), bytes.size()); !s.ok()) return s;
  if (out) *out = h;
  return Status::Ok();
}

Status DbfWriter::WriteRecord(const DbfHeader& h, uint32_t recno, const std::string& bytes) {
  // Writes exactly recordLen bytes, so bytes must hold a whole record; with headerLen 98 and
  // recordLen 20, record 3 starts at byte 138.
  return file_.WriteAt(uint64_t(h.headerLen) + uint64_t(recno - 1) * h.recordLen, bytes.data(), h.recordLen);
}

Status DbfWriter::AppendRecord(DbfHeader& h, const std::string& bytes) {
  // Record and end mark first, the count last: a reader never counts a
  // record that is not there.
  std::string data = bytes + kEndOfFile;
  uint64_t at = uint64_t(h.headerLen) + uint64_t(h.recCount) * h.recordLen;
  if (Status s = file_.WriteAt(at, data.data(), data.size()); !s.ok()) return s;
  // Count and date change on a copy, so h keeps the old count if the prefix write fails.
  DbfHeader next = h;
  ++next.recCount;
  StampToday(next);
  std::string prefix = EncodeHeaderPrefix(next);
  if (Status s = file_.WriteAt(0, prefix.data(), prefix.size()); !s.ok()) return s;
  h = next;
  return Status::Ok();
}

Status DbfWriter::WriteFlags(DbfHeader& h, uint8_t flags) {
  char b = char(flags);
  if (Status s = file_.WriteAt(kFlagsAt, &b, 1); !s.ok()) return s;
  h.flags = flags;
  return Status::Ok();
}

}  // namespace db
