/*
 * Serves one record from a cached aligned block, reading the whole block from the file when its
 * slot is empty, holds another block or is older than kMaxAge.
 */
#include "record_block.h"

#include <algorithm>

namespace db {

Status RecordBlocks::Read(const DbFile& file, const DbfHeader& h, uint32_t recno, std::string& out) {
  const uint32_t perBlock = uint32_t(std::max<size_t>(1, kBlockBytes / h.recordLen));
  // With recordLen 100, perBlock is 40; record 85 gives block (85 - 1) / 40 = 2, first 81, in slot
  // 2.
  const uint32_t number = (recno - 1) / perBlock;
  if (slots_.empty()) slots_.resize(kSlots);
  Block& b = slots_[number % kSlots];
  auto now = std::chrono::steady_clock::now();
  if (b.count == 0 || recno < b.first || recno - b.first >= b.count || now - b.readAt >= kMaxAge) {
    // Zeroed before reading, so a failed read leaves the slot empty rather than claiming stale
    // records.
    b.count = 0;
    uint32_t first = number * perBlock + 1;
    // The last block is shorter: with recCount 100, block 2 holds 81 to 100, count 20.
    uint32_t count = std::min<uint32_t>(perBlock, h.recCount - first + 1);
    b.bytes.resize(size_t(count) * h.recordLen);
    if (Status s = file.ReadAt(uint64_t(h.headerLen) + uint64_t(first - 1) * h.recordLen, b.bytes.data(),
                               b.bytes.size());
        !s.ok())
      return s;
    b.first = first;
    b.count = count;
    b.readAt = now;
  }
  out.assign(b.bytes, size_t(recno - b.first) * h.recordLen, h.recordLen);
  return Status::Ok();
}

}  // namespace db
