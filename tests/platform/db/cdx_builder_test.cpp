// Building a tag from sorted entries: a tree of several levels that lists
// every entry in order after the index is opened anew, unique tags, a tag
// replaced under its name, and tag definitions that cannot be built.
#include "platform/db/internal/cdx_builder.h"

#include <gtest/gtest.h>

#include "platform/runtime/strings.h"
#include "support/work_dir.h"

namespace db {
namespace {

// Makes n entries for records 1 to n with 12-character keys "K" + (i * 7919 mod distinct). Since
// 7919 shares no factor with 20000, Entries(20000, 20000) gives 20000 different keys. With
// distinct 100, records i, i + 100 and i + 200 share a key, so the first record of each key is at
// most 100. Entries(3, 3) gives K2, K1, K0.
std::vector<CdxEntry> Entries(int n, int distinct) {
  std::vector<CdxEntry> e;
  for (int i = 1; i <= n; ++i)
    e.push_back({rt::PadR("K" + std::to_string(i * 7919 % distinct), 12), uint32_t(i), 0});
  return e;
}

struct BuilderFixture : ::testing::Test {
  testsupport::TempWorkDir dir;
  CdxIndex index;
  void SetUp() override {
    ASSERT_TRUE(CdxIndex::CreateEmpty(dir.File("T.CDX")).ok());
    ASSERT_TRUE(index.Open(dir.File("T.CDX"), false, true, {}).ok());
  }
  // Sorts the entries as the tag's key type needs and builds under a Guard. A failed build returns
  // its own status without calling Release; otherwise the result is Release's status.
  Status Build(const TagSpec& spec, std::vector<CdxEntry> entries, uint32_t maxRec) {
    SortEntries(entries, spec.format.type);
    CdxIndex::Guard g(index, true);
    if (Status s = BuildTag(index, spec, entries, maxRec); !s.ok()) return s;
    return g.Release();
  }
  // The tag's entries as another user opening the file now sees them.
  std::vector<CdxEntry> Listed(const std::string& tag) {
    // A second CdxIndex on the same file, so what is listed comes from the file and not from
    // index's own state.
    CdxIndex other;
    EXPECT_TRUE(other.Open(dir.File("T.CDX"), true, true, {}).ok());
    int t = other.FindTag(tag);
    EXPECT_GE(t, 0);
    std::vector<CdxEntry> out;
    if (t < 0) return out;
    const TagInfo& info = other.tags()[size_t(t)];
    CdxTree tree(other, info.header, info.format, 0);
    EXPECT_TRUE(tree.ForEach([&](const CdxEntry& e) { out.push_back(e); }).ok());
    return out;
  }
};

TEST_F(BuilderFixture, ATreeOfSeveralLevelsListsEveryEntryInOrder) {
  std::vector<CdxEntry> entries = Entries(20000, 20000);
  ASSERT_TRUE(Build({"byKey", "NAME", {KeyType::Character, 12}, false, "N > 0"}, entries, 20000).ok());
  std::vector<CdxEntry> sorted = entries;
  SortEntries(sorted, KeyType::Character);
  std::vector<CdxEntry> listed = Listed("BYKEY");
  ASSERT_EQ(sorted.size(), listed.size());
  for (size_t i = 0; i < sorted.size(); ++i) {
    ASSERT_EQ(sorted[i].key, listed[i].key) << i;
    ASSERT_EQ(sorted[i].rec, listed[i].rec) << i;
  }
  const TagInfo& info = index.tags()[0];
  // The tag name is stored upper-cased.
  EXPECT_EQ("BYKEY", info.name);
  EXPECT_EQ("NAME", info.expression);
  EXPECT_EQ("N > 0", info.forExpression);
  // Not unique but with a FOR condition: of the bits 0x09, only 0x08 is set. The unique tag below
  // shows 0x01 instead.
  EXPECT_EQ(0x08, info.options & 0x09);
  CdxTree tree(index, info.header, info.format, 20000);
  CdxEntry e;
  bool found;
  // The key is sought without its padding and must be found as the stored padded key.
  ASSERT_TRUE(tree.SeekKey("K1999", e, found).ok());
  ASSERT_TRUE(found);
  EXPECT_EQ(rt::PadR("K1999", 12), e.key);
}

TEST_F(BuilderFixture, UniqueTagsKeepTheFirstRecordOfEachKey) {
  ASSERT_TRUE(Build({"U", "NAME", {KeyType::Character, 12}, true, ""}, Entries(300, 100), 300).ok());
  std::vector<CdxEntry> listed = Listed("U");
  // 300 entries over 100 keys must collapse to 100 entries, each with its key's lowest record
  // number.
  ASSERT_EQ(100u, listed.size());
  for (const CdxEntry& e : listed) EXPECT_LE(e.rec, 100u) << e.key;
  EXPECT_EQ(0x01, index.tags()[0].options & 0x09);
}

TEST_F(BuilderFixture, ATagIsReplacedUnderItsName) {
  ASSERT_TRUE(Build({"T", "OLD", {KeyType::Character, 12}, false, ""}, Entries(50, 50), 50).ok());
  ASSERT_TRUE(Build({"OTHER", "X", {KeyType::Character, 12}, false, ""}, Entries(5, 5), 5).ok());
  // "t" replaces "T", so tag names match without regard to case. The count of two shows that no
  // third tag was added.
  ASSERT_TRUE(Build({"t", "NEW", {KeyType::Character, 12}, false, ""}, Entries(10, 10), 10).ok());
  ASSERT_EQ(2u, index.tags().size());
  EXPECT_EQ("NEW", index.tags()[size_t(index.FindTag("T"))].expression);
  EXPECT_EQ(10u, Listed("T").size());
  EXPECT_EQ(5u, Listed("OTHER").size());
}

TEST_F(BuilderFixture, ImpossibleTagsAreNotBuilt) {
  // Refused cases: an empty name, a name starting with a digit, a name of 11 characters, a name
  // with '-', an empty key expression, a 300-character expression with a 201-character FOR
  // condition, and key lengths 0 and 241.
  const TagSpec cases[] = {
      {"", "NAME", {KeyType::Character, 12}, false, ""},
      {"1ST", "NAME", {KeyType::Character, 12}, false, ""},
      {"ELEVENCHARS", "NAME", {KeyType::Character, 12}, false, ""},
      {"A-B", "NAME", {KeyType::Character, 12}, false, ""},
      {"T", "", {KeyType::Character, 12}, false, ""},
      {"T", std::string(300, 'X'), {KeyType::Character, 12}, false, std::string(201, 'Y')},
      {"T", "NAME", {KeyType::Character, 0}, false, ""},
      {"T", "NAME", {KeyType::Character, 241}, false, ""},
  };
  for (const TagSpec& spec : cases) {
    Status s = Build(spec, Entries(3, 3), 3);
    EXPECT_EQ(uint32_t(rt::EG_CREATE), s.genCode) << spec.name << ": " << s.description;
  }
  // None of the failed builds may leave a tag behind.
  EXPECT_TRUE(index.tags().empty());
}

}  // namespace
}  // namespace db
