// Table files: failures keep the operating system's code in their status;
// a lock waited for is taken once its holder lets it go, or given up at
// the limit.
#include "platform/db/file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <thread>

#include "support/work_dir.h"

namespace db {
namespace {

TEST(DbFile, FailuresKeepTheirErrno) {
  testsupport::TempWorkDir dir;
  dir.Write("T.DBF", "0123456789");
  struct Case {
    const char* what;
    std::function<Status(DbFile&)> run;
    uint32_t gen, os;
  } cases[] = {
      {"missing file", [&](DbFile& f) { return f.Open(dir.File("NONE.DBF"), true); }, rt::EG_OPEN, ENOENT},
      {"create in a missing folder", [&](DbFile& f) { return f.Create(dir.File("no/T.DBF")); }, rt::EG_CREATE,
       ENOENT},
      {"write to a read-only file",
       [&](DbFile& f) {
         Status s = f.Open(dir.File("T.DBF"), true);
         return s.ok() ? f.WriteAt(0, "x", 1) : s;
       },
       rt::EG_WRITE, EBADF},
      {"read of a closed file",
       [&](DbFile& f) {
         char b[4];
         return f.ReadAt(0, b, 4);
       },
       rt::EG_READ, EBADF},
      {"lock of a closed file", [&](DbFile& f) { return f.Lock(0, 1, true); }, rt::EG_LOCK, EBADF},
  };
  for (const Case& c : cases) {
    DbFile f;
    Status s = c.run(f);
    EXPECT_EQ(c.gen, s.genCode) << c.what << ": " << s.description;
    EXPECT_EQ(c.os, s.osCode) << c.what << ": " << s.description;
  }
  // A short read is damage, not an operating-system failure.
  DbFile f;
  ASSERT_TRUE(f.Open(dir.File("T.DBF"), true).ok());
  char b[20];
  Status s = f.ReadAt(5, b, 20);
  EXPECT_EQ(uint32_t(rt::EG_CORRUPTION), s.genCode);
  EXPECT_EQ(0u, s.osCode);
}

TEST(DbFile, LockWithinWaitsForTheHolderUpToTheLimit) {
  testsupport::TempWorkDir dir;
  dir.Write("T.DBF", "0123456789");
  DbFile holder, waiter;
  ASSERT_TRUE(holder.Open(dir.File("T.DBF"), false).ok());
  ASSERT_TRUE(waiter.Open(dir.File("T.DBF"), false).ok());
  ASSERT_TRUE(holder.Lock(100, 1, true).ok());
  // Still held at the limit: not taken, and not before the limit.
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(waiter.LockWithin(100, 1, true, std::chrono::milliseconds(50)));
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(50));
  // Another byte is free at once; the held one once the holder lets it go.
  EXPECT_TRUE(waiter.LockWithin(101, 1, true, std::chrono::milliseconds(0)));
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    holder.Unlock(100, 1);
  });
  EXPECT_TRUE(waiter.LockWithin(100, 1, true, std::chrono::seconds(10)));
  release.join();
  EXPECT_FALSE(holder.TryLock(100, 1, false));
}

}  // namespace
}  // namespace db
