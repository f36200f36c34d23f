// Records read ahead for walks through a table: one read brings a block of
// neighbouring records, and the steps that follow take theirs from memory.
// Blocks are aligned (block k holds records k n + 1 to (k + 1) n) and kept
// in kSlots slots (block k in slot k mod kSlots), so a walk in an order
// that jumps about the records (an index) still finds some of its records
// in blocks read before.
//
// A block is used for a short while only (kMaxAge): a walk that lingers
// reads the records anew and so sees what other users wrote meanwhile.
#pragma once
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "dbf_format.h"
#include "file.h"

namespace db {

class RecordBlocks {
 public:
  static constexpr std::chrono::milliseconds kMaxAge{100};
  static constexpr size_t kBlockBytes = 4096;  // records per block: as many as fit, at least 1
  static constexpr size_t kSlots = 256;

  // Record recno (1 to h.recCount) into out, from a fresh block or from the
  // file with the rest of its block.
  Status Read(const DbFile& file, const DbfHeader& h, uint32_t recno, std::string& out);
  // Forgets every block (this user wrote, or a walk starts over).
  void Drop() { slots_.clear(); }

 private:
  struct Block {
    std::string bytes;
    uint32_t first = 0, count = 0;  // records first .. first + count - 1; 0 = empty
    std::chrono::steady_clock::time_point readAt;
  };
  std::vector<Block> slots_;  // kSlots once a block was read
};

}  // namespace db
