#include "cdx_lock_guard.h"

#include "platform/db/internal/coding.h"

namespace db {

CdxLockGuard::CdxLockGuard(DbFile& file, CdxPageCache& pages, CdxChangeStamp& seen, bool shared, bool write)
    : file_(file), pages_(pages), seen_(seen), shared_(shared && file.IsOpen()), write_(write) {
  if (!shared_) return;
  status_ = file_.Lock(kLockOffset, 1, write_);
  if (!status_.ok()) return;
  held_ = true;
  uint8_t h[12];
  if (Status s = file_.ReadAt(0, h, sizeof h); !s.ok()) {
    status_ = s;
    // Release gives back status_, which already holds the failure.
    (void)Release();
    return;
  }
  CdxChangeStamp now{Be32(h + 8), Le32(h + 4)};
  if (now.counter != seen_.counter || now.freeHead != seen_.freeHead || file_.Size() != pages_.size()) {
    pages_.Drop();
    seen_ = now;
  }
}

// A writer checks Release() on its way to success; a guard left on a failure
// path belongs to an operation that already reports its own failure.
CdxLockGuard::~CdxLockGuard() { (void)Release(); }

Status CdxLockGuard::Publish() {
  if (!pages_.Dirty()) return Status::Ok();
  if (shared_) {
    // Tell other users that pages changed.
    uint8_t head[kPageSize];
    if (Status s = pages_.Read(0, head); !s.ok()) return s;
    PutBe32(head + 8, Be32(head + 8) + 1);
    if (Status s = pages_.Write(0, head); !s.ok()) return s;
    seen_ = {Be32(head + 8), Le32(head + 4)};
  }
  return pages_.Flush();
}

Status CdxLockGuard::Release() {
  if (released_) return status_;
  released_ = true;
  Status s = status_.ok() && write_ ? Publish() : Status::Ok();
  if (!s.ok()) {
    // What reached the file is unknown: read it anew next time.
    pages_.Drop();
    seen_ = {};
    status_ = s;
  }
  if (held_) file_.Unlock(kLockOffset, 1);
  held_ = false;
  return status_;
}

}  // namespace db
