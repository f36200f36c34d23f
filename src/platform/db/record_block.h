// Records read ahead for walks through a table: one read brings a block of
// neighbouring records, and the steps that follow take theirs from memory.
// Blocks are aligned (block k holds records k n + 1 to (k + 1) n), and the
// most recently used kMaxBlocks of them are kept, so a walk in an order
// that jumps about the records (an index) still finds some of its records
// in blocks read before.
//
// A block is used for a short while only (kMaxAge): a walk that lingers
// reads the records anew and so sees what other users wrote meanwhile.
#pragma once
#include <chrono>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "dbf_format.h"
#include "file.h"

namespace db {

class RecordBlocks {
 public:
  static constexpr std::chrono::milliseconds kMaxAge{100};
  static constexpr size_t kBlockBytes = 16384;   // records per block: as many as fit, at least 1
  static constexpr size_t kMaxBlocks = 64;

  // Record recno (1 to h.recCount) into out, from a fresh block or from the
  // file with the rest of its block.
  Status Read(const DbFile& file, const DbfHeader& h, uint32_t recno, std::string& out);
  // Forgets every block (this user wrote, or a walk starts over).
  void Drop() { blocks_.clear(); }

 private:
  struct Block {
    std::string bytes;
    uint32_t first = 0, count = 0;   // records first .. first + count - 1
    std::chrono::steady_clock::time_point readAt;
    uint64_t used = 0;               // last use, for dropping the least recent
  };
  std::unordered_map<uint32_t, Block> blocks_;   // by block number
  uint64_t uses_ = 0;
};

}  // namespace db
