/*
 * Holds copies of index pages keyed by offset, each with its decoded node once one has been
 * attached. Reads fill the cache from the file. Writes change only memory and list their offsets
 * in dirty_ until Flush writes them. size_ counts pages written but not yet flushed, so Read
 * accepts pages appended in memory. generation_ changes on Reset and Drop, which lets the tag list
 * tell when its copy may be stale.
 */
#include "cdx_page_cache.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace db {

namespace {
// 32768 pages of 512 bytes make 16 MB.
constexpr size_t kCacheLimit = 32768;  // pages kept before the cache starts over (16 MB)

std::string Hex(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%X", v);
  return b;
}
}  // namespace

void CdxPageCache::Reset(const std::string& name, bool readOnly) {
  name_ = name;
  readOnly_ = readOnly;
  pages_.clear();
  dirty_.clear();
  size_ = file_.IsOpen() ? file_.Size() : 0;
  ++generation_;
}

void CdxPageCache::Drop() {
  pages_.clear();
  dirty_.clear();
  size_ = file_.Size();
  ++generation_;
}

// When the cache is full, the changed pages are written and then every page and decoded node is
// forgotten. If the flush fails, the cache is left as it was.
Status CdxPageCache::MakeRoom() {
  if (pages_.size() < kCacheLimit) return Status::Ok();
  if (Status s = Flush(); !s.ok()) return s;
  pages_.clear();
  return Status::Ok();
}

Status CdxPageCache::Read(uint32_t offset, uint8_t* page) {
  // The bound is size_ rather than the file's own size, so a page appended but not yet flushed can
  // still be read.
  if (offset % kPageSize != 0 || uint64_t(offset) + kPageSize > size_)
    return Status::Corrupt(name_, "index page pointer " + Hex(offset) + " lies outside the file");
  if (auto it = pages_.find(offset); it != pages_.end()) {
    std::memcpy(page, it->second.bytes.data(), kPageSize);
    return Status::Ok();
  }
  if (Status s = file_.ReadAt(offset, page, kPageSize); !s.ok()) return s;
  // Making room after the file read means the page just read is the first entry of a cleared
  // cache.
  if (Status s = MakeRoom(); !s.ok()) return s;
  std::memcpy(pages_[offset].bytes.data(), page, kPageSize);
  return Status::Ok();
}

Status CdxPageCache::Write(uint32_t offset, const uint8_t* page, std::shared_ptr<const CdxNode> node) {
  if (readOnly_) return Status::Error(rt::EG_READONLY, name_ + ": index is open read-only");
  // A write may land at most one page past the rounded end. With size 1536, offset 1536 appends a
  // page and offset 2048 is refused.
  uint64_t end = (size_ + kPageSize - 1) / kPageSize * kPageSize;
  if (offset % kPageSize != 0 || offset > end)
    return Status::Corrupt(name_, "index page " + Hex(offset) + " cannot be written (file ends at " +
                                      std::to_string(size_) + ")");
  auto it = pages_.find(offset);
  if (it == pages_.end()) {
    if (Status s = MakeRoom(); !s.ok()) return s;
    it = pages_.emplace(offset, Page{}).first;
  }
  Page& p = it->second;
  std::memcpy(p.bytes.data(), page, kPageSize);
  // A null node drops the old decoded form, so the page is decoded again from its new bytes.
  p.node = std::move(node);
  // Each offset is listed in dirty_ only once, however many times its page is written.
  if (!p.dirty) dirty_.push_back(offset);
  p.dirty = true;
  size_ = std::max<uint64_t>(size_, uint64_t(offset) + kPageSize);
  return Status::Ok();
}

Status CdxPageCache::Flush() {
  std::sort(dirty_.begin(), dirty_.end());
  std::vector<uint8_t> run;
  size_t i = 0;
  Status status;
  while (i < dirty_.size()) {
    // Pages that follow each other in the file go out in one write.
    size_t j = i + 1;
    while (j < dirty_.size() && dirty_[j] == dirty_[j - 1] + kPageSize) ++j;
    run.resize((j - i) * kPageSize);
    for (size_t k = i; k < j; ++k)
      std::memcpy(run.data() + (k - i) * kPageSize, pages_[dirty_[k]].bytes.data(), kPageSize);
    // On a failed write the loop stops. That run and every later one stay dirty and listed.
    if (status = file_.WriteAt(dirty_[i], run.data(), run.size()); !status.ok()) break;
    for (size_t k = i; k < j; ++k) pages_[dirty_[k]].dirty = false;
    i = j;
  }
  // Only the offsets that were written leave the list.
  dirty_.erase(dirty_.begin(), dirty_.begin() + long(i));
  return status;
}

std::shared_ptr<const CdxNode> CdxPageCache::Node(uint32_t offset) const {
  auto it = pages_.find(offset);
  return it == pages_.end() ? nullptr : it->second.node;
}

void CdxPageCache::KeepNode(uint32_t offset, std::shared_ptr<const CdxNode> node) {
  // A node is kept only beside a page still in the cache. A page evicted by MakeRoom takes
  // nothing.
  if (auto it = pages_.find(offset); it != pages_.end()) it->second.node = std::move(node);
}

}  // namespace db
