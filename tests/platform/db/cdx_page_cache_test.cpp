// Index page cache: changed pages stay in memory until Flush, pages outside
// the file are refused, decoded nodes go with their page, and a failed
// flush keeps the pages it could not write.
#include "platform/db/cdx_page_cache.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "support/disk_full.h"
#include "support/work_dir.h"

namespace db {
namespace {

// A file of n pages, page k filled with byte k.
std::string Pages(int n) {
  std::string bytes;
  for (int k = 0; k < n; ++k) bytes += std::string(kPageSize, char(k));
  return bytes;
}

std::string PageOf(const std::string& file, uint32_t offset) { return file.substr(offset, kPageSize); }

struct CacheFixture : ::testing::Test {
  testsupport::TempWorkDir dir;
  DbFile file;
  CdxPageCache cache{file};
  void SetUp() override {
    dir.Write("T.CDX", Pages(4));
    ASSERT_TRUE(file.Open(dir.File("T.CDX"), false).ok());
    cache.Reset("T.CDX", false);
  }
};

TEST_F(CacheFixture, ChangedPagesReachTheFileOnlyOnFlush) {
  const uint8_t a[kPageSize] = {0xAA}, b[kPageSize] = {0xBB};
  ASSERT_TRUE(cache.Write(512, a).ok());
  ASSERT_TRUE(cache.Write(1024, b).ok());
  ASSERT_TRUE(cache.Write(2048, a).ok());  // one page past the end: the file grows
  EXPECT_EQ(2560u, cache.size());
  EXPECT_TRUE(cache.Dirty());
  EXPECT_EQ(Pages(4), dir.Read("T.CDX"));
  uint8_t page[kPageSize];
  ASSERT_TRUE(cache.Read(1024, page).ok());
  EXPECT_EQ(0xBB, page[0]);

  ASSERT_TRUE(cache.Flush().ok());
  EXPECT_FALSE(cache.Dirty());
  std::string now = dir.Read("T.CDX");
  ASSERT_EQ(2560u, now.size());
  EXPECT_EQ(PageOf(Pages(4), 0), PageOf(now, 0));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(a), kPageSize), PageOf(now, 512));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b), kPageSize), PageOf(now, 1024));
  EXPECT_EQ(PageOf(Pages(4), 1536), PageOf(now, 1536));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(a), kPageSize), PageOf(now, 2048));
}

TEST_F(CacheFixture, PagesOutsideTheFileAreRefused) {
  uint8_t page[kPageSize] = {};
  struct Case {
    const char* what;
    uint32_t offset;
    bool write;
  } cases[] = {
      {"read not on a page boundary", 100, false},
      {"read past the end", 2048, false},
      {"write not on a page boundary", 513, true},
      {"write leaving a gap after the end", 2560, true},
  };
  for (const Case& c : cases) {
    Status s = c.write ? cache.Write(c.offset, page) : cache.Read(c.offset, page);
    EXPECT_EQ(uint32_t(rt::EG_CORRUPTION), s.genCode) << c.what;
    EXPECT_NE(std::string::npos, s.description.find("T.CDX")) << c.what << ": " << s.description;
  }
  CdxPageCache readOnly(file);
  readOnly.Reset("T.CDX", true);
  EXPECT_EQ(uint32_t(rt::EG_READONLY), readOnly.Write(0, page).genCode);
  EXPECT_FALSE(cache.Dirty());
}

TEST_F(CacheFixture, NodesGoWithTheirPageAndDropReadsTheFileAnew) {
  uint8_t page[kPageSize];
  ASSERT_TRUE(cache.Read(512, page).ok());
  auto node = std::make_shared<CdxNode>();
  cache.KeepNode(512, node);
  EXPECT_EQ(node, cache.Node(512));
  cache.KeepNode(1024, node);  // a page not in the cache keeps no node
  EXPECT_EQ(nullptr, cache.Node(1024));
  ASSERT_TRUE(cache.Write(512, page).ok());  // rewritten without its node
  EXPECT_EQ(nullptr, cache.Node(512));
  ASSERT_TRUE(cache.Write(512, page, node).ok());
  EXPECT_EQ(node, cache.Node(512));
  ASSERT_TRUE(cache.Flush().ok());

  // Another user changes page 3: the cache serves its copy until dropped.
  ASSERT_TRUE(cache.Read(1536, page).ok());
  DbFile other;
  ASSERT_TRUE(other.Open(dir.File("T.CDX"), false).ok());
  const uint8_t changed[kPageSize] = {0x77};
  ASSERT_TRUE(other.WriteAt(1536, changed, kPageSize).ok());
  ASSERT_TRUE(other.WriteAt(2048, changed, kPageSize).ok());
  ASSERT_TRUE(cache.Read(1536, page).ok());
  EXPECT_EQ(3, page[0]);
  uint64_t generation = cache.generation();
  cache.Drop();
  EXPECT_NE(generation, cache.generation());
  EXPECT_EQ(nullptr, cache.Node(512));
  EXPECT_EQ(2560u, cache.size());
  ASSERT_TRUE(cache.Read(1536, page).ok());
  EXPECT_EQ(0x77, page[0]);
  EXPECT_TRUE(cache.Read(2048, page).ok());
}

TEST_F(CacheFixture, AFailedFlushKeepsThePagesItCouldNotWrite) {
  const uint8_t a[kPageSize] = {0xAA};
  ASSERT_TRUE(cache.Write(512, a).ok());
  ASSERT_TRUE(cache.Write(2048, a).ok());
  ASSERT_TRUE(cache.Write(2560, a).ok());
  Status s;
  testsupport::WithFileSizeLimit(2048, [&] { s = cache.Flush(); });
  EXPECT_EQ(uint32_t(rt::EG_WRITE), s.genCode);
  EXPECT_EQ(uint32_t(EFBIG), s.osCode) << s.description;
  EXPECT_TRUE(cache.Dirty());
  EXPECT_EQ(0xAA, uint8_t(dir.Read("T.CDX")[512]));  // the page before the limit went out
  ASSERT_TRUE(cache.Flush().ok());
  EXPECT_EQ(3072u, dir.Read("T.CDX").size());
}

}  // namespace
}  // namespace db
