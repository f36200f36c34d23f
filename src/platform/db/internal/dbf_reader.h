// Reads a DBF table: header, field list and records.
#pragma once
#include <functional>
#include <string>

#include "platform/db/dbf_format.h"
#include "platform/db/file.h"

namespace db {

class DbfReader {
 public:
  explicit DbfReader(const DbFile& file) : file_(file) {}

  // Reads and checks header and fields, and that they agree with the
  // file's size and the bytes after the records (CheckDbfTail; appending
  // tells whether another user is appending). REQUIRES: file is open.
  Status ReadHeader(DbfHeader& out, const std::function<bool()>& appending) const;
  // Current record count as another user may have left it: the header's
  // count, checked against the file size.
  Status ReadCount(const DbfHeader& h, uint32_t& count) const;
  // Record recno (1-based), recordLen bytes.
  Status ReadRecord(const DbfHeader& h, uint32_t recno, std::string& out) const;

 private:
  const DbFile& file_;
};

}  // namespace db
