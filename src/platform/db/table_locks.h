// The byte-range locks of a table in shared use. Every table uses FoxPro's
// offsets for a table with a structural index, whatever its index, so users
// that opened the table before and after its index was created lock the
// same bytes:
//  - open marker: a shared user holds kSharedMarker shared for as long as
//    the table is open; an exclusive user holds the whole lock area;
//  - header: kHeaderLock, exclusive while appending or creating a tag;
//  - record r: the byte r below the header lock.
// On a table open exclusively no record or header lock is taken.
#pragma once
#include <chrono>
#include <cstdint>
#include <set>
#include <string>

#include "file.h"

namespace db {

class TableLocks {
 public:
  static constexpr uint64_t kLockArea = 0x40000000, kLockAreaLength = 0x40000000;
  static constexpr uint64_t kSharedMarker = 0x7FFFFFFF;
  static constexpr uint64_t kHeaderLock = 0x7FFFFFFE;
  // How long a write waits for another user's lock of its record.
  static constexpr std::chrono::milliseconds kWriteWait{10000};

  explicit TableLocks(DbFile& file) : file_(file) {}

  // Marks the table open (shared, or exclusively: writable tells whether
  // the descriptor can hold an exclusive lock). False when another user's
  // use excludes it.
  bool MarkOpen(bool shared, bool writable);
  // Whether another user holds the header lock now (an append or a tag
  // creation in progress).
  bool HeaderBusy();

  // Locks record recno for this user; false when another user holds it.
  bool Lock(uint32_t recno);
  // Locks record recno for one write unless this user holds it already
  // (taken tells whether the caller must Unlock it), waiting kWriteWait.
  bool LockForWrite(uint32_t recno, bool& taken);
  void EndWrite(uint32_t recno) { file_.Unlock(RecordOffset(recno), 1); }  // after LockForWrite took it
  void Unlock(uint32_t recno);  // 0 = every record lock this user holds
  bool Held(uint32_t recno) const { return held_.count(recno) > 0; }
  void Forget() { held_.clear(); }  // the file was closed

  void set_shared(bool shared) { shared_ = shared; }

 private:
  static uint64_t RecordOffset(uint32_t recno) { return kHeaderLock - recno; }

  DbFile& file_;
  bool shared_ = false;
  std::set<uint32_t> held_;  // records this user holds locked
};

}  // namespace db
