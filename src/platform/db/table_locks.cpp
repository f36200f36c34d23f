/*
 * Takes and releases the table's byte-range locks through DbFile. Record locks are remembered in
 * held_, so repeated requests return at once and Unlock(0) knows what to release. On a table open
 * exclusively, records are only recorded, never locked in the file.
 */
#include "table_locks.h"

namespace db {

bool TableLocks::MarkOpen(bool shared, bool writable) {
  shared_ = shared;
  if (shared) return file_.TryLock(kSharedMarker, 1, false);
  return file_.TryLock(kLockArea, kLockAreaLength, writable);
}

bool TableLocks::HeaderBusy() {
  // Probes by taking the lock shared and releasing it at once; an exclusive user is never busy.
  if (!shared_ || file_.TryLock(kHeaderLock, 1, false)) {
    if (shared_) file_.Unlock(kHeaderLock, 1);
    return false;
  }
  return true;
}

bool TableLocks::Lock(uint32_t recno) {
  if (held_.count(recno)) return true;
  if (shared_ && !file_.TryLock(RecordOffset(recno), 1, true)) return false;
  held_.insert(recno);
  return true;
}

bool TableLocks::LockForWrite(uint32_t recno, bool& taken) {
  taken = false;
  if (!shared_ || held_.count(recno)) return true;
  taken = file_.LockWithin(RecordOffset(recno), 1, true, kWriteWait);
  return taken;
}

void TableLocks::Unlock(uint32_t recno) {
  for (auto it = held_.begin(); it != held_.end();) {
    if (recno != 0 && *it != recno) {
      ++it;
      continue;
    }
    if (shared_) file_.Unlock(RecordOffset(*it), 1);
    it = held_.erase(it);
  }
}

}  // namespace db
