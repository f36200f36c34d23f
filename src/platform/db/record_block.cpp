#include "record_block.h"

#include <algorithm>

namespace db {

Status RecordBlock::Read(const DbFile& file, const DbfHeader& h, uint32_t recno, bool forward, std::string& out) {
  auto now = std::chrono::steady_clock::now();
  bool fresh = count_ > 0 && now - readAt_ < kMaxAge;
  if (fresh && recno >= first_ && recno - first_ < count_) {
    out.assign(bytes_, size_t(recno - first_) * h.recordLen, h.recordLen);
    return Status::Ok();
  }
  // A walk that reaches the block's edge reads a larger block next time.
  bool continues = count_ > 0 && (forward ? recno == first_ + count_ : recno + 1 == first_);
  span_ = continues ? std::min(span_ * 2, kMaxBytes) : kMinBytes;
  uint32_t want = uint32_t(std::max<size_t>(1, span_ / h.recordLen));
  uint32_t first = recno, last = recno;
  if (forward) last = uint32_t(std::min<uint64_t>(h.recCount, uint64_t(recno) + want - 1));
  else first = recno > want ? recno - want + 1 : 1;
  last = std::max(last, recno);
  count_ = 0;
  bytes_.resize(size_t(last - first + 1) * h.recordLen);
  if (Status s = file.ReadAt(uint64_t(h.headerLen) + uint64_t(first - 1) * h.recordLen, bytes_.data(), bytes_.size());
      !s.ok())
    return s;
  first_ = first;
  count_ = last - first + 1;
  readAt_ = now;
  out.assign(bytes_, size_t(recno - first_) * h.recordLen, h.recordLen);
  return Status::Ok();
}

}  // namespace db
