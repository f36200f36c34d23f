// Table files: failures keep the operating system's code in their status.
#include "platform/db/file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#include "support/work_dir.h"

namespace db {
namespace {

TEST(DbFile, FailuresKeepTheirErrno) {
  testsupport::TempWorkDir dir;
  dir.Write("T.DBF", "0123456789");
  struct Case { const char* what; std::function<Status(DbFile&)> run; uint32_t gen, os; } cases[] = {
      {"missing file", [&](DbFile& f) { return f.Open(dir.File("NONE.DBF"), true); }, rt::EG_OPEN, ENOENT},
      {"create in a missing folder", [&](DbFile& f) { return f.Create(dir.File("no/T.DBF")); }, rt::EG_CREATE, ENOENT},
      {"write to a read-only file", [&](DbFile& f) {
         Status s = f.Open(dir.File("T.DBF"), true);
         return s.ok() ? f.WriteAt(0, "x", 1) : s;
       }, rt::EG_WRITE, EBADF},
      {"read of a closed file", [&](DbFile& f) { char b[4]; return f.ReadAt(0, b, 4); }, rt::EG_READ, EBADF},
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

}  // namespace
}  // namespace db
