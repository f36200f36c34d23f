#include "platform/db/internal/dbf_reader.h"

#include <chrono>
#include <thread>

namespace db {

Status DbfReader::ReadHeader(DbfHeader& out, const std::function<bool()>& appending) const {
  // Another user's appends may land between the reads of the header, the
  // size and the records after the count: a file that does not add up is
  // read again a few times before it is taken for damaged.
  constexpr int kLooks = 25;
  constexpr auto kPause = std::chrono::milliseconds(4);
  Status result = Status::Ok();
  for (int look = 0; look < kLooks; ++look) {
    if (look > 0) std::this_thread::sleep_for(kPause);
    // The size is taken after the header: another user appends the record
    // before the count, so a count read earlier always fits a size read later.
    std::string bytes(65536, '\0');
    bytes.resize(file_.ReadSome(0, bytes.data(), bytes.size()));
    uint64_t size = file_.Size();
    if (Status s = ParseDbfHeader(bytes, size, file_.name(), out); !s.ok()) return s;
    std::string tail(size_t(out.recordLen) + 1, '\0');
    tail.resize(file_.ReadSome(uint64_t(out.headerLen) + uint64_t(out.recCount) * out.recordLen, tail.data(),
                               tail.size()));
    result = CheckDbfTail(out, size, tail, file_.name(), appending);
    // Only a table others may be appending to is worth a second look.
    if (result.ok() || !appending) return result;
  }
  return result;
}

Status DbfReader::ReadCount(const DbfHeader& h, uint32_t& count) const {
  unsigned char b[4];
  if (Status s = file_.ReadAt(kCountAt, b, 4); !s.ok()) return s;
  count = b[0] | b[1] << 8 | b[2] << 16 | uint32_t(b[3]) << 24;
  uint64_t size = file_.Size();
  if (uint64_t(h.headerLen) + uint64_t(count) * h.recordLen > size)
    return Status::Corrupt(file_.name(),
                           "file is truncated: the header counts " + std::to_string(count) + " records");
  return Status::Ok();
}

Status DbfReader::ReadRecord(const DbfHeader& h, uint32_t recno, std::string& out) const {
  out.resize(h.recordLen);
  return file_.ReadAt(uint64_t(h.headerLen) + uint64_t(recno - 1) * h.recordLen, out.data(), h.recordLen);
}

}  // namespace db
