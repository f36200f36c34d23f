// Index page allocation: freed pages are reused last-freed first, the file
// grows only when none is free, and a damaged chain is reported.
#include "platform/db/cdx_free_list.h"

#include <gtest/gtest.h>

#include "platform/db/cdx_tag.h"
#include "platform/db/internal/coding.h"
#include "support/work_dir.h"

namespace db {
namespace {

struct FreeListFixture : ::testing::Test {
  testsupport::TempWorkDir dir;
  DbFile file;
  CdxPageCache cache{file};
  CdxFreeList list{cache};
  void SetUp() override {
    ASSERT_TRUE(CdxIndex::CreateEmpty(dir.File("T.CDX")).ok());  // 3 pages
    ASSERT_TRUE(file.Open(dir.File("T.CDX"), false).ok());
    cache.Reset("T.CDX", false);
  }
  uint32_t FreeHeadOnDisk() {
    std::string bytes = dir.Read("T.CDX");
    return Le32(reinterpret_cast<const uint8_t*>(bytes.data()) + 4);
  }
};

TEST_F(FreeListFixture, FreedPagesAreReusedBeforeTheFileGrows) {
  // +n allocates and expects offset n; -n frees page n.
  const int steps[] = {+1536, +2048, +2560, -2048, -1536, +1536, +2048, +3072, -2560, +2560, +3584};
  for (int step : steps) {
    SCOPED_TRACE(step);
    if (step < 0) {
      ASSERT_TRUE(list.Free(uint32_t(-step)).ok());
      continue;
    }
    uint32_t offset = 0;
    ASSERT_TRUE(list.Alloc(offset).ok());
    EXPECT_EQ(uint32_t(step), offset);
  }
  EXPECT_EQ(4096u, cache.size());
  ASSERT_TRUE(list.Free(1536).ok());
  ASSERT_TRUE(cache.Flush().ok());
  EXPECT_EQ(1536u, FreeHeadOnDisk());

  uint32_t first = 0;
  ASSERT_TRUE(list.Append(3, first).ok());
  EXPECT_EQ(4096u, first);
  EXPECT_EQ(5632u, cache.size());
}

TEST_F(FreeListFixture, DamagedChainsAndBadPagesAreReported) {
  for (uint32_t bad : {0u, 513u, 1536u}) {  // the header, not a page, past the end
    Status s = list.Free(bad);
    EXPECT_EQ(uint32_t(rt::EG_CORRUPTION), s.genCode) << bad;
  }
  uint32_t page;
  ASSERT_TRUE(list.Append(1, page).ok());
  ASSERT_TRUE(list.Free(page).ok());
  uint8_t bytes[kPageSize] = {};
  PutLe32(bytes, page);  // the free page names itself as the next one
  ASSERT_TRUE(cache.Write(page, bytes).ok());
  uint32_t offset;
  Status s = list.Alloc(offset);
  EXPECT_EQ(uint32_t(rt::EG_CORRUPTION), s.genCode);
  EXPECT_NE(std::string::npos, s.description.find("loop")) << s.description;
}

}  // namespace
}  // namespace db
