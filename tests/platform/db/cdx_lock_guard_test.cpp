// The index lock guard between two users of one index file (two handles:
// their locks exclude each other like two processes'): a writer keeps the
// other out until its pages are written and counted, a reader drops its
// cached pages only when another user wrote, and a file open exclusively
// takes no lock but still gets its pages written.
#include "platform/db/cdx_lock_guard.h"

#include <gtest/gtest.h>

#include "platform/db/cdx_tag.h"
#include "platform/db/internal/coding.h"
#include "support/work_dir.h"

namespace db {
namespace {

struct User {
  DbFile file;
  CdxPageCache cache{file};
  CdxChangeStamp seen;
  void Open(const std::string& path) {
    ASSERT_TRUE(file.Open(path, false).ok());
    cache.Reset("T.CDX", false);
  }
};

struct GuardFixture : ::testing::Test {
  testsupport::TempWorkDir dir;
  User a, b;
  void SetUp() override {
    ASSERT_TRUE(CdxIndex::CreateEmpty(dir.File("T.CDX")).ok());
    a.Open(dir.File("T.CDX"));
    b.Open(dir.File("T.CDX"));
  }
  uint32_t CounterOnDisk() { return Be32(reinterpret_cast<const uint8_t*>(dir.Read("T.CDX").data()) + 8); }
  uint8_t ByteOnDisk(size_t at) { return uint8_t(dir.Read("T.CDX")[at]); }
};

TEST_F(GuardFixture, AWriterKeepsOthersOutUntilItsPagesAreWritten) {
  const uint8_t page[kPageSize] = {0x5A};
  {
    CdxLockGuard g(a.file, a.cache, a.seen, true, true);
    ASSERT_TRUE(g.status().ok());
    EXPECT_FALSE(b.file.TryLock(CdxLockGuard::kLockOffset, 1, false));
    ASSERT_TRUE(a.cache.Write(512, page).ok());
    EXPECT_EQ(0, ByteOnDisk(512));
    EXPECT_EQ(0u, CounterOnDisk());
    ASSERT_TRUE(g.Release().ok());
    EXPECT_EQ(0x5A, ByteOnDisk(512));
    EXPECT_EQ(1u, CounterOnDisk());
    EXPECT_TRUE(b.file.TryLock(CdxLockGuard::kLockOffset, 1, true));
    b.file.Unlock(CdxLockGuard::kLockOffset, 1);
  }
  // A writer that changed nothing leaves the counter alone.
  { CdxLockGuard g(a.file, a.cache, a.seen, true, true); }
  EXPECT_EQ(1u, CounterOnDisk());
}

TEST_F(GuardFixture, AReaderDropsItsCacheOnlyWhenAnotherUserWrote) {
  uint8_t page[kPageSize];
  auto readAsB = [&] {
    CdxLockGuard g(b.file, b.cache, b.seen, true, false);
    EXPECT_TRUE(g.status().ok());
    EXPECT_TRUE(b.cache.Read(1024, page).ok());
  };
  readAsB();
  uint64_t generation = b.cache.generation();
  readAsB();
  EXPECT_EQ(generation, b.cache.generation());  // nothing changed: pages kept

  struct Change {
    const char* what;
    uint32_t offset;
  } changes[] = {{"a page rewritten", 1024}, {"the file grown", 1536}};
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    const uint8_t written[kPageSize] = {uint8_t(c.offset >> 8)};
    {
      CdxLockGuard g(a.file, a.cache, a.seen, true, true);
      ASSERT_TRUE(a.cache.Write(c.offset, written).ok());
    }
    readAsB();
    EXPECT_NE(generation, b.cache.generation());
    generation = b.cache.generation();
    ASSERT_TRUE(b.cache.Read(c.offset, page).ok());
    EXPECT_EQ(written[0], page[0]);
  }
}

TEST_F(GuardFixture, ExclusiveUseTakesNoLockButWritesThePages) {
  const uint8_t page[kPageSize] = {0x33};
  CdxLockGuard g(a.file, a.cache, a.seen, false, true);
  ASSERT_TRUE(g.status().ok());
  EXPECT_TRUE(b.file.TryLock(CdxLockGuard::kLockOffset, 1, true));
  b.file.Unlock(CdxLockGuard::kLockOffset, 1);
  ASSERT_TRUE(a.cache.Write(512, page).ok());
  EXPECT_EQ(0, ByteOnDisk(512));
  ASSERT_TRUE(g.Release().ok());
  EXPECT_EQ(0x33, ByteOnDisk(512));
  EXPECT_EQ(0u, CounterOnDisk());
}

}  // namespace
}  // namespace db
