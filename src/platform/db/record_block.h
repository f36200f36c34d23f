// Records read ahead for a walk through a table: one read brings a block of
// neighbouring records, and the following steps take theirs from memory.
//
// A block is used for a short while only (kMaxAge): a walk that lingers on
// a record reads the next ones anew and so sees what other users wrote
// meanwhile. The block grows while the walk goes on in record order and
// starts small again when it jumps, so a walk in an order unrelated to the
// records' (an index) reads little more than the records it visits.
#pragma once
#include <chrono>
#include <cstdint>
#include <string>

#include "dbf_format.h"
#include "file.h"

namespace db {

class RecordBlock {
 public:
  static constexpr std::chrono::milliseconds kMaxAge{100};
  static constexpr size_t kMinBytes = 4096, kMaxBytes = 65536;

  // Record recno (1 to h.recCount) into out: from the block when it holds
  // the record and is fresh, else read with the records that follow it
  // (forward) or precede it.
  Status Read(const DbFile& file, const DbfHeader& h, uint32_t recno, bool forward, std::string& out);
  // Forgets the block (this user wrote, or the walk starts over).
  void Drop() { count_ = 0; }

 private:
  std::string bytes_;
  uint32_t first_ = 0, count_ = 0;   // records first_ .. first_ + count_ - 1
  size_t span_ = kMinBytes;          // bytes the next read asks for
  std::chrono::steady_clock::time_point readAt_;
};

}  // namespace db
