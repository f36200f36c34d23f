// FPT memo file: the header and block layout of a new file, where a
// rewritten memo goes (in place, grown at the end, or moved), and damaged
// block pointers reported instead of read.
#include "platform/db/fpt.h"

#include <gtest/gtest.h>

#include "platform/db/internal/coding.h"
#include "support/work_dir.h"

namespace db {
namespace {

struct MemoFixture : ::testing::Test {
  testsupport::TempWorkDir dir;
  MemoFile memo;
  void SetUp() override {
    ASSERT_TRUE(MemoFile::Create(dir.File("T.FPT")).ok());
    ASSERT_TRUE(memo.Open(dir.File("T.FPT"), false, true).ok());
  }
  std::string Bytes() { return dir.Read("T.FPT"); }
  uint32_t NextFree() { return Be32(reinterpret_cast<const uint8_t*>(Bytes().data())); }
  uint32_t Write(uint32_t old, const std::string& text) {
    uint32_t block = 99;
    Status s = memo.Write(old, text, block);
    EXPECT_TRUE(s.ok()) << s.description;
    return block;
  }
};

TEST_F(MemoFixture, NewFileAndFirstMemoFollowTheLayout) {
  std::string empty = Bytes();
  ASSERT_EQ(512u, empty.size());
  EXPECT_EQ(8u, NextFree());
  EXPECT_EQ(64u, memo.blockSize());
  EXPECT_EQ(std::string("\0\0\0\x40", 4), empty.substr(4, 4));

  EXPECT_EQ(0u, Write(0, ""));  // empty text takes no block
  ASSERT_EQ(8u, Write(0, "hello"));
  std::string bytes = Bytes();
  ASSERT_EQ(576u, bytes.size());  // one block, padded with zeros
  EXPECT_EQ(std::string("\0\0\0\x01\0\0\0\x05hello", 13), bytes.substr(512, 13));
  EXPECT_EQ(std::string(64 - 13, '\0'), bytes.substr(525));
  EXPECT_EQ(9u, NextFree());
  std::string text;
  ASSERT_TRUE(memo.Read(8, text).ok());
  EXPECT_EQ("hello", text);
  ASSERT_TRUE(memo.Read(0, text).ok());
  EXPECT_EQ("", text);
}

TEST_F(MemoFixture, ARewrittenMemoStaysGrowsOrMoves) {
  std::string block1(100, 'a');  // 108 bytes: 2 blocks
  uint32_t first = Write(0, block1);
  uint32_t second = Write(0, "second");
  ASSERT_EQ(8u, first);
  ASSERT_EQ(10u, second);
  struct Case {
    const char* what;
    uint32_t old;
    std::string text;
    uint32_t expected;
    uint32_t nextFree;
  } cases[] = {
      {"shorter stays in place", first, "short", 8, 11},
      {"as long as its one block stays", first, std::string(56, 'b'), 8, 11},
      {"longer and not last moves to the end", first, std::string(200, 'c'), 11, 15},
      {"longer and last grows where it is", 11, std::string(300, 'd'), 11, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.expected, Write(c.old, c.text));
    EXPECT_EQ(c.nextFree, NextFree());
    std::string back;
    ASSERT_TRUE(memo.Read(c.expected, back).ok());
    EXPECT_EQ(c.text, back);
  }
  std::string back;
  ASSERT_TRUE(memo.Read(second, back).ok());
  EXPECT_EQ("second", back);  // nothing else was overwritten
}

TEST_F(MemoFixture, DamagedPointersAreReported) {
  Write(0, "hello");
  std::string bytes = Bytes();
  bytes[512 + 7] = char(200);  // length runs past the end of the file
  dir.Write("BAD.FPT", bytes);
  MemoFile bad;
  ASSERT_TRUE(bad.Open(dir.File("BAD.FPT"), false, false).ok());
  std::string text;
  struct Case {
    const char* what;
    uint32_t block;
    const char* says;
  } cases[] = {
      {"inside the header", 2, "outside"}, {"past the end", 50, "outside"}, {"too long", 8, "past the end"}};
  for (const Case& c : cases) {
    Status s = bad.Read(c.block, text);
    EXPECT_EQ(uint32_t(rt::EG_CORRUPTION), s.genCode) << c.what;
    EXPECT_NE(std::string::npos, s.description.find(c.says)) << c.what << ": " << s.description;
    EXPECT_NE(std::string::npos, s.description.find("BAD.FPT")) << s.description;
  }
  // A rewrite of a damaged memo fails without touching the file.
  uint32_t block;
  EXPECT_FALSE(bad.Write(8, "new", block).ok());
  EXPECT_EQ(bytes, dir.Read("BAD.FPT"));

  MemoFile dbt;
  dir.Write("T.DBT", std::string(512, '\0'));
  ASSERT_TRUE(dbt.Open(dir.File("T.DBT"), false, false, MemoKind::Dbt3).ok());
  EXPECT_EQ(uint32_t(rt::EG_READONLY), dbt.Write(0, "x", block).genCode);
}

}  // namespace
}  // namespace db
