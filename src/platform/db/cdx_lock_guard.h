// The index lock of shared use: one byte of the index file, held shared by
// readers and exclusively by writers around every tree operation.
//
// On taking the lock, cached pages are dropped when another user changed
// the file since this one last held it (the change counter in the file
// header, its free-list head or the file size differ). A writer writes its
// changed pages and counts the change before it lets the lock go, so other
// users see each update whole or not at all. On a file open exclusively no
// lock is taken, but a writer's pages are still written on release.
#pragma once
#include <cstdint>

#include "cdx_page_cache.h"
#include "file.h"

namespace db {

// What the file header said when the cache was last known to match it.
struct CdxChangeStamp {
  uint32_t counter = 0;   // header bytes 8-11, big-endian
  uint32_t freeHead = 0;  // header bytes 4-7
};

class CdxLockGuard {
 public:
  static constexpr uint64_t kLockOffset = 0x7FFFFFFE;

  CdxLockGuard(DbFile& file, CdxPageCache& pages, CdxChangeStamp& seen, bool shared, bool write);
  ~CdxLockGuard();  // releases; callers that wrote have called Release()
  CdxLockGuard(const CdxLockGuard&) = delete;
  CdxLockGuard& operator=(const CdxLockGuard&) = delete;

  // Whether the lock was taken (and the cache brought up to date).
  const Status& status() const { return status_; }
  // Writes the changed pages and lets the lock go. Callers that wrote check
  // the result: a page that did not reach the file is a failed update.
  Status Release();

 private:
  Status Publish();

  DbFile& file_;
  CdxPageCache& pages_;
  CdxChangeStamp& seen_;
  bool shared_, write_;
  bool held_ = false, released_ = false;
  Status status_;
};

}  // namespace db
