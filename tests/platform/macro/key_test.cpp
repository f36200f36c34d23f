// Index keys compiled by the expression language: the engine keeps tags of
// any such key in step with every write, numeric and date keys included.
#include <gtest/gtest.h>

#include <memory>

#include "platform/db/table.h"
#include "platform/db/workarea.h"
#include "platform/macro/macro.h"
#include "platform/runtime/strings.h"
#include "support/work_dir.h"

namespace macro {
namespace {

// Each test starts from a fresh three-record STOCK table. TearDown clears the key compiler, so
// InstallKeyCompiler does not carry over into later tests.
class Keys : public ::testing::Test {
 protected:
  void SetUp() override { Fill(); }
  void TearDown() override { db::SetKeyCompiler({}); }

  // A fresh STOCK table with three records.
  void Fill(const std::string& file = "STOCK.DBF") {
    owned = std::make_unique<db::Table>();
    ASSERT_TRUE(db::DbCreate(dir.File(file), {{"NAME", 'C', 8, 0},
                                              {"CODE", 'C', 3, 0},
                                              {"N", 'N', 8, 2},
                                              {"D", 'D', 8, 0},
                                              {"NOTE", 'M', 10, 0}}));
    ASSERT_TRUE(table().Open(dir.File(file), false, false).ok());
    struct Row {
      const char* name;
      const char* code;
      double n;
      int day;
    };
    // The rows become records 1, 2 and 3 in this order, with days 3, 1 and 2 of May.
    for (Row r : {Row{"pear", "B", 5, 3}, Row{"Apple", "C", -2.5, 1}, Row{"fig", "A", 120, 2}}) {
      ASSERT_TRUE(table().Append().ok());
      ASSERT_TRUE(table().FieldPut(0, rt::Value(r.name)).ok());
      ASSERT_TRUE(table().FieldPut(1, rt::Value(r.code)).ok());
      ASSERT_TRUE(table().FieldPut(2, rt::Value(r.n)).ok());
      ASSERT_TRUE(table().FieldPut(3, rt::Value(rt::Date::FromYmd(2024, 5, r.day))).ok());
      ASSERT_TRUE(table().Commit().ok());
    }
  }

  // Record numbers in the order of tag.
  std::string Walk(const std::string& tag) {
    EXPECT_TRUE(table().SetOrder(tag).ok());
    std::string order;
    EXPECT_TRUE(table().GoTop().ok());
    // The guard stops the walk after 10 steps if Skip never reaches Eof.
    for (int guard = 0; !table().Eof() && guard < 10; ++guard) {
      order += std::to_string(table().RecNo());
      EXPECT_TRUE(table().Skip(1).ok());
    }
    return order;
  }

  testsupport::TempWorkDir dir;
  // owned is replaced to drop the open table and start with a new Table object, as the reopen test
  // does.
  std::unique_ptr<db::Table> owned = std::make_unique<db::Table>();
  db::Table& table() { return *owned; }
};

TEST_F(Keys, AnyKeyExpressionOrdersTheTableAndFollowsWrites) {
  struct Tag {
    const char* name;
    const char* key;
    const char* order;
    const char* afterChange;
  };
  // Record 1 pear/B/5/3rd, 2 Apple/C/-2.5/1st, 3 fig/A/120/2nd; then record 2
  // becomes zebra/A/500/9th.
  const Tag tags[] = {
      {"UNAME", "UPPER(NAME)", "231", "312"},
      {"NAMECODE", "name + code", "231", "312"},
      {"DAY", "DTOS(D)", "231", "312"},
      {"NEG", "-N", "312", "231"},
      {"NUM", "STR(N,10)", "123", "132"},
      {"CODENUM", "CODE + STR(N, 8, 2)", "312", "321"},
      {"DATE", "D", "231", "312"},
  };
  // The engine compiles every tag's key through the language, on create and
  // on open; all tags live in one index.
  InstallKeyCompiler();
  for (const Tag& t : tags) {
    db::Status created = table().CreateTag(t.name, t.key);
    ASSERT_TRUE(created.ok()) << t.key << ": " << created.description;
  }
  for (const Tag& t : tags) EXPECT_EQ(t.order, Walk(t.name)) << t.key;

  ASSERT_TRUE(table().Close().ok());
  // A fresh Table object must recompile every tag's key on open before the write below can keep
  // the tags in step.
  owned = std::make_unique<db::Table>();
  ASSERT_TRUE(table().Open(dir.File("STOCK.DBF"), false, false).ok());
  ASSERT_TRUE(table().GoTo(2).ok());
  ASSERT_TRUE(table().FieldPut(0, rt::Value("zebra")).ok());
  ASSERT_TRUE(table().FieldPut(1, rt::Value("A")).ok());
  ASSERT_TRUE(table().FieldPut(2, rt::Value(500.0)).ok());
  ASSERT_TRUE(table().FieldPut(3, rt::Value(rt::Date::FromYmd(2024, 5, 9))).ok());
  db::Status committed = table().Commit();
  ASSERT_TRUE(committed.ok()) << committed.description;
  for (const Tag& t : tags) EXPECT_EQ(t.afterChange, Walk(t.name)) << t.key;

  // Keys are sought by their own types.
  bool found = false;
  ASSERT_TRUE(table().SetOrder("NEG").ok());
  // Record 3 holds N = 120, so its NEG key is the number -120.
  ASSERT_TRUE(table().Seek(rt::Value(-120.0), false, found).ok());
  EXPECT_TRUE(found);
  EXPECT_EQ(3u, table().RecNo());
  ASSERT_TRUE(table().SetOrder("DATE").ok());
  // The DATE tag is sought by a date value. The 3rd of May is record 1.
  ASSERT_TRUE(table().Seek(rt::Value(rt::Date::FromYmd(2024, 5, 3)), false, found).ok());
  EXPECT_TRUE(found);
  EXPECT_EQ(1u, table().RecNo());
}

TEST_F(Keys, ExpressionsThatCannotBeKeysAreRefused) {
  for (const char* key : {"RECNO()", "EOF()", "TODAY()", "NOSUCH", "M->TOTAL", "NOTE", "UPPER(NOTE)", "1 +",
                          "NAME > 1", "NIL", "FCREATE('x')", "SUBSTR(NAME, 1, 1/0)", ""})
    EXPECT_FALSE(macro::CompileKey(key, table().header())) << key;
  // Aliases name the record's own fields.
  EXPECT_TRUE(macro::CompileKey("STOCK->NAME", table().header()));
  // An empty header has no field L, so no evaluator is produced.
  EXPECT_TRUE(macro::CompileKey("L", db::DbfHeader{}) == nullptr);
}

TEST_F(Keys, KeysAreComputedFromTheRecordGiven) {
  db::KeyEvaluator key =
      macro::CompileKey("UPPER(TRIM(NAME)) + '/' + DTOS(D) + STR(-N, 7, 1)", table().header());
  ASSERT_TRUE(key);
  const db::DbfHeader& h = table().header();
  // A blank record gives an empty name, a blank DTOS of 8 spaces and STR(-0, 7, 1) = "    0.0".
  std::string record = db::BlankRecord(h);
  db::RecordView view(h, record, rt::CodePage::Ansi1250);
  EXPECT_EQ("/" + std::string(8, ' ') + "    0.0", key(view).AsString());
  auto put = [&](size_t i, const rt::Value& v) {
    std::string bytes;
    ASSERT_TRUE(db::EncodeField(h.fields[i], v, rt::CodePage::Ansi1250, bytes).ok());
    // The encoded bytes are spliced in at the field's offset. The view built earlier on record
    // sees these edits.
    record.replace(size_t(h.fields[i].offset), bytes.size(), bytes);
  };
  put(0, rt::Value("körte"));
  put(2, rt::Value(12.25));
  put(3, rt::Value(rt::Date::FromYmd(2023, 12, 24)));
  // -12.25 shown with one decimal rounds to -12.3.
  EXPECT_EQ("KÖRTE/20231224  -12.3", key(view).AsString());
  db::KeyEvaluator negative = macro::CompileKey("-N", h);
  ASSERT_TRUE(negative);
  EXPECT_EQ(rt::Type::Float, negative(view).type());
  EXPECT_EQ(-12.25, negative(view).AsNumber());
  // The key keeps its date type, so D + 1 moves 2023-12-24 to the 25th.
  EXPECT_EQ(rt::Date::FromYmd(2023, 12, 25), macro::CompileKey("D + 1", h)(view).AsDate());
}

}  // namespace
}  // namespace macro
