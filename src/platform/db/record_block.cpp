#include "record_block.h"

#include <algorithm>

namespace db {

Status RecordBlocks::Read(const DbFile& file, const DbfHeader& h, uint32_t recno, std::string& out) {
  const uint32_t perBlock = uint32_t(std::max<size_t>(1, kBlockBytes / h.recordLen));
  const uint32_t number = (recno - 1) / perBlock;
  auto now = std::chrono::steady_clock::now();
  auto it = blocks_.find(number);
  bool usable = it != blocks_.end() && now - it->second.readAt < kMaxAge && recno - it->second.first < it->second.count;
  if (!usable) {
    if (it == blocks_.end() && blocks_.size() >= kMaxBlocks)
      blocks_.erase(std::min_element(blocks_.begin(), blocks_.end(),
                                     [](const auto& a, const auto& b) { return a.second.used < b.second.used; }));
    Block& b = blocks_[number];
    b.first = number * perBlock + 1;
    b.count = std::min<uint32_t>(perBlock, h.recCount - b.first + 1);
    b.bytes.resize(size_t(b.count) * h.recordLen);
    if (Status s = file.ReadAt(uint64_t(h.headerLen) + uint64_t(b.first - 1) * h.recordLen, b.bytes.data(),
                               b.bytes.size());
        !s.ok()) {
      blocks_.erase(number);
      return s;
    }
    b.readAt = now;
    it = blocks_.find(number);
  }
  it->second.used = ++uses_;
  out.assign(it->second.bytes, size_t(recno - it->second.first) * h.recordLen, h.recordLen);
  return Status::Ok();
}

}  // namespace db
