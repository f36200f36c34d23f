/*
 * Hands out and takes back index pages through the page cache, so the chain of free pages rooted
 * in the file header changes in memory until the cache is flushed. Alloc reuses the chain's head
 * page, or appends a page when the chain is empty. Free pushes a page onto the head.
 */
#include "cdx_free_list.h"

#include "platform/db/internal/coding.h"

namespace db {

namespace {
constexpr uint32_t kFreeHead = 4;  // file header: first free page, 0 or kNoPage when none
}  // namespace

Status CdxFreeList::Append(uint32_t count, uint32_t& offset) {
  // The file size is rounded up to a page boundary, so 1500 bytes gives 1536.
  uint64_t at = (pages_.size() + kPageSize - 1) / kPageSize * kPageSize;
  // Keeping the end at or below 0xFFFFFE00 keeps every page offset inside 32 bits and below
  // kNoPage.
  if (at + uint64_t(count) * kPageSize > 0xFFFFFE00ull)
    return Status::Error(rt::EG_WRITE, pages_.name() + ": index file is full");
  offset = uint32_t(at);
  const uint8_t zero[kPageSize] = {};
  for (uint32_t i = 0; i < count; ++i)
    if (Status s = pages_.Write(offset + i * kPageSize, zero); !s.ok()) return s;
  return Status::Ok();
}

Status CdxFreeList::Alloc(uint32_t& offset) {
  uint8_t head[kPageSize];
  if (Status s = pages_.Read(0, head); !s.ok()) return s;
  uint32_t free = Le32(head + kFreeHead);
  // Both 0 and kNoPage mean the chain is empty.
  if (free == 0 || free == kNoPage) return Append(1, offset);
  uint8_t page[kPageSize];
  if (Status s = pages_.Read(free, page); !s.ok()) return s;
  uint32_t next = Le32(page);
  // Only a page that names itself as the next one is caught as a loop here.
  if (next == free) return Status::Corrupt(pages_.name(), "free page list has a loop");
  PutLe32(head + kFreeHead, next);
  if (Status s = pages_.Write(0, head); !s.ok()) return s;
  offset = free;
  return Status::Ok();
}

Status CdxFreeList::Free(uint32_t offset) {
  // Page 0 holds the file header and is never freed. Offsets off the page grid or beyond the file
  // are refused.
  if (offset == 0 || offset % kPageSize != 0 || uint64_t(offset) + kPageSize > pages_.size())
    return Status::Corrupt(pages_.name(), "page " + std::to_string(offset) + " cannot be freed");
  uint8_t head[kPageSize];
  if (Status s = pages_.Read(0, head); !s.ok()) return s;
  uint8_t page[kPageSize] = {};
  uint32_t free = Le32(head + kFreeHead);
  // A kNoPage head is stored as 0, so the end of the chain is written the same way every time.
  PutLe32(page, free == kNoPage ? 0 : free);
  if (Status s = pages_.Write(offset, page); !s.ok()) return s;
  PutLe32(head + kFreeHead, offset);
  return pages_.Write(0, head);
}

}  // namespace db
