// The table engine end to end: creating, appending, field values, memos,
// navigation in natural and key order, seeks, key maintenance, and damaged
// files becoming errors.
#include "platform/db/table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "error_recorder.h"
#include "platform/db/cdx_tag.h"
#include "platform/db/dbserver.h"
#include "platform/db/settings.h"
#include "platform/db/workarea.h"
#include "platform/runtime/collation.h"
#include "platform/runtime/error_log_writer.h"
#include "platform/runtime/international.h"
#include "platform/runtime/strings.h"
#include "support/disk_full.h"
#include "support/work_dir.h"

namespace db {
namespace {

using testsupport::ErrorRecorder;
using testsupport::TempWorkDir;

// With the one-byte flag a record is 1+20+9+8+1+10 = 49 bytes, and the header is 32 + 5*32 + 2 =
// 194 bytes; the tests below compute file offsets from these numbers.
const std::vector<FieldSpec> kMixed = {
    {"NAME", 'C', 20, 0}, {"AMOUNT", 'N', 9, 2}, {"DAY", 'D', 8, 0}, {"OK", 'L', 1, 0}, {"NOTE", 'M', 10, 0}};

// Key evaluator for the Upper(NAME) tags: the upper-cased text of NAME.
KeyEvaluator UpperName() {
  return [](const RecordView& r) { return rt::Value(rt::Upper(r.FieldGet("NAME").AsString())); };
}

class TableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDeleted(true);
    SetAnsi(true);
    rt::SetCollation("CLASSIC");
    ASSERT_TRUE(DbCreate(dir.File("MIXED.DBF"), kMixed));
  }
  void TearDown() override { DbCloseAll(); }

  // Appends rows of (name, amount) and commits each.
  void Fill(Table& t, const std::vector<std::pair<std::string, double>>& rows) {
    for (const auto& [name, amount] : rows) {
      ASSERT_TRUE(t.Append().ok());
      ASSERT_TRUE(t.FieldPut(0, rt::Value(name)).ok());
      ASSERT_TRUE(t.FieldPut(1, rt::Value(amount)).ok());
      ASSERT_TRUE(t.Commit().ok());
    }
  }

  // Record numbers met by skipping from the top to the end.
  std::vector<uint32_t> Walk(Table& t) {
    std::vector<uint32_t> seen;
    EXPECT_TRUE(t.GoTop().ok());
    // The 100000 cap ends a walk whose Eof never comes, so a looping order fails the test instead
    // of hanging it.
    while (!t.Eof() && seen.size() < 100000) {
      seen.push_back(t.RecNo());
      EXPECT_TRUE(t.Skip(1).ok());
    }
    return seen;
  }

  // A failed read is reported as a non-fatal failure and the test goes on.
  std::string Text(Table& t, size_t field) {
    rt::Value v;
    EXPECT_TRUE(t.FieldGet(field, v).ok());
    return v.AsString();
  }

  TempWorkDir dir;
};

TEST_F(TableTest, FieldValuesRoundTripAndFormat) {
  Table t;
  ASSERT_TRUE(t.Open(dir.File("MIXED.DBF"), false, false).ok());
  ASSERT_TRUE(t.Append().ok());
  // Non-ASCII text checks the conversion to the table's code page and back.
  ASSERT_TRUE(t.FieldPut(0, rt::Value("Árvíztűrő tükörfúró")).ok());
  ASSERT_TRUE(t.FieldPut(1, rt::Value(-881.64)).ok());
  ASSERT_TRUE(t.FieldPut(2, rt::Value(rt::Date::FromYmd(2024, 5, 17))).ok());
  ASSERT_TRUE(t.FieldPut(3, rt::Value(true)).ok());
  // A memo with a CR LF line break must come back unchanged.
  ASSERT_TRUE(t.FieldPut(4, rt::Value("első sor\r\nmásodik sor")).ok());
  ASSERT_TRUE(t.Commit().ok());
  ASSERT_TRUE(t.Close().ok());

  // On disk: CP1250 bytes, numbers right-aligned, date digits, T.
  std::string bytes = dir.Read("MIXED.DBF");
  // Record 1 starts right after the 194-byte header; its 49 bytes are the flag, then each field in
  // declaration order.
  std::string rec = bytes.substr(32 + 5 * 32 + 2, 1 + 20 + 9 + 8 + 1 + 10);
  // Flag blank, then NAME as single-byte code page 1250 text padded to 20, 21 bytes together.
  EXPECT_EQ(std::string(" \xC1rv\xEDzt\xFBr\xF5 t\xFCk\xF6rf\xFAr\xF3 ", 21), rec.substr(0, 21));
  EXPECT_EQ("  -881.64", rec.substr(21, 9));
  EXPECT_EQ("20240517", rec.substr(30, 8));
  EXPECT_EQ("T", rec.substr(38, 1));
  // The memo field holds its first block number as right-aligned text, 8 here.
  EXPECT_EQ("         8", rec.substr(39, 10));

  // The open is shared and read-only; a lower-case name resolves to the file as it exists, and
  // path() reports that spelling.
  ASSERT_TRUE(t.Open(dir.File("mixed.dbf"), true, true).ok());
  EXPECT_EQ(dir.File("MIXED.DBF"), t.path());
  // Character fields read back padded to their width.
  EXPECT_EQ(rt::PadR("Árvíztűrő tükörfúró", 20), Text(t, 0));
  rt::Value v;
  ASSERT_TRUE(t.FieldGet(1, v).ok());
  EXPECT_DOUBLE_EQ(-881.64, v.AsNumber());
  ASSERT_TRUE(t.FieldGet(2, v).ok());
  EXPECT_EQ(rt::Date::FromYmd(2024, 5, 17), v.AsDate());
  ASSERT_TRUE(t.FieldGet(3, v).ok());
  EXPECT_TRUE(v.AsLogic());
  EXPECT_EQ("első sor\r\nmásodik sor", Text(t, 4));
  std::string shown;
  // Formatted numbers keep the stored width and decimals; dates follow the current DToC form,
  // which at least shows the day.
  ASSERT_TRUE(t.FieldGetFormatted(1, shown).ok());
  EXPECT_EQ("  -881.64", shown);
  ASSERT_TRUE(t.FieldGetFormatted(2, shown).ok());
  EXPECT_EQ(rt::DToC(rt::Date::FromYmd(2024, 5, 17)), shown);
  EXPECT_NE(std::string::npos, shown.find("17")) << shown;
  ASSERT_TRUE(t.FieldGetFormatted(3, shown).ok());
  EXPECT_EQ("T", shown);
  // Read-only: writes are refused.
  EXPECT_EQ(uint32_t(rt::EG_READONLY), t.FieldPut(0, rt::Value("x")).genCode);
}

TEST_F(TableTest, BadValuesAreRefusedAndLeaveTheFieldAlone) {
  Table t;
  ASSERT_TRUE(t.Open(dir.File("MIXED.DBF"), false, false).ok());
  ASSERT_TRUE(t.Append().ok());
  ASSERT_TRUE(t.FieldPut(1, rt::Value(12.5)).ok());
  // 123456789 does not fit N 9,2 (EG_DATAWIDTH); text for a number and a number for text are
  // EG_DATATYPE; after all three the field still holds 12.5.
  EXPECT_EQ(uint32_t(rt::EG_DATAWIDTH), t.FieldPut(1, rt::Value(123456789.0)).genCode);
  EXPECT_EQ(uint32_t(rt::EG_DATATYPE), t.FieldPut(1, rt::Value("12")).genCode);
  EXPECT_EQ(uint32_t(rt::EG_DATATYPE), t.FieldPut(0, rt::Value(12.0)).genCode);
  rt::Value v;
  ASSERT_TRUE(t.FieldGet(1, v).ok());
  EXPECT_DOUBLE_EQ(12.5, v.AsNumber());
  // Longer text is cut to the field's characters, not bytes.
  ASSERT_TRUE(t.FieldPut(0, rt::Value(std::string(25, 'x') + "ő")).ok());
  // Only the first 20 of the 26 characters remain, all of them x.
  EXPECT_EQ(std::string(20, 'x'), Text(t, 0));
}

TEST_F(TableTest, MemoRewritesFollowTheBlockRules) {
  Table t;
  ASSERT_TRUE(t.Open(dir.File("MIXED.DBF"), false, false).ok());
  // Reads the memo field of record recno straight from the file: offset 194 + (recno - 1) * 49 +
  // 39, ten digits trimmed and parsed.
  auto memoBlock = [&](uint32_t recno) {
    std::string bytes = dir.Read("MIXED.DBF");
    return std::stoul(rt::Trim(bytes.substr(32 + 5 * 32 + 2 + (recno - 1) * 49 + 39, 10)));
  };
  const std::string a(100, 'a'), b(300, 'b');
  for (const std::string& text : {a, b}) {
    ASSERT_TRUE(t.Append().ok());
    ASSERT_TRUE(t.FieldPut(4, rt::Value(text)).ok());
    ASSERT_TRUE(t.Commit().ok());
  }
  EXPECT_EQ(8u, memoBlock(1));   // 108 bytes: blocks 8, 9
  EXPECT_EQ(10u, memoBlock(2));  // 308 bytes: blocks 10..14
  std::string fptBefore = dir.Read("MIXED.FPT");
  // Blocks are 64 bytes, and the file ends after block 14, so it is 15 blocks long.
  EXPECT_EQ(15u * 64, fptBefore.size());

  // Shorter: in place. Longer but last in the file: grows in place.
  ASSERT_TRUE(t.GoTo(1).ok());
  // 50 bytes plus 8 fit in the two blocks already held, so block 8 is kept.
  ASSERT_TRUE(t.FieldPut(4, rt::Value(std::string(50, 'c'))).ok());
  ASSERT_TRUE(t.GoTo(2).ok());  // moving commits
  EXPECT_EQ(8u, memoBlock(1));
  // 608 bytes need ten blocks; record 2's memo is the last in the file, so it grows from block 10
  // without moving.
  ASSERT_TRUE(t.FieldPut(4, rt::Value(std::string(600, 'd'))).ok());
  ASSERT_TRUE(t.Commit().ok());
  EXPECT_EQ(10u, memoBlock(2));
  // Longer and not last: new blocks at the end; record 2's memo untouched.
  ASSERT_TRUE(t.GoTo(1).ok());
  // 208 bytes need four blocks, more than the two held, and record 2's memo now follows them, so
  // the text moves to the file's end.
  ASSERT_TRUE(t.FieldPut(4, rt::Value(std::string(200, 'e'))).ok());
  ASSERT_TRUE(t.Commit().ok());
  uint32_t moved = memoBlock(1);
  // Record 2 holds blocks 10 to 19, so the moved memo starts at block 20 or later.
  EXPECT_GE(moved, 10u + 10u);
  std::string fpt = dir.Read("MIXED.FPT");
  // Record 2's text is still at block 10, just after its 8-byte block header.
  EXPECT_EQ(std::string(600, 'd'), fpt.substr(10 * 64 + 8, 600));
  EXPECT_EQ(std::string(200, 'e'), Text(t, 4));
  ASSERT_TRUE(t.GoTo(2).ok());
  EXPECT_EQ(std::string(600, 'd'), Text(t, 4));
  // Emptying a memo stores blanks and allocates nothing.
  ASSERT_TRUE(t.FieldPut(4, rt::Value(std::string())).ok());
  ASSERT_TRUE(t.Commit().ok());
  // Record 2's memo field, at offset 194 + 49 + 39, is back to ten blanks.
  EXPECT_EQ(std::string(10, ' '), dir.Read("MIXED.DBF").substr(32 + 5 * 32 + 2 + 49 + 39, 10));
}

TEST_F(TableTest, AChangeTheDestructorCannotWriteGoesToTheErrorLog) {
  struct Logged {
    std::string subSystem, operation, description, file;
    uint32_t genCode, osCode;
  };
  std::vector<Logged> logged;
  // Every logged error is captured; the previous writer is put back before the asserts run.
  auto previous = rt::SetErrorLogWriter([&](const rt::Error& e) {
    logged.push_back({e.SubSystem, e.Operation, e.Description, e.FileName, e.GenCode, e.OsCode});
  });
  auto t = std::make_unique<Table>();
  ASSERT_TRUE(t->Open(dir.File("MIXED.DBF"), false, false).ok());
  ASSERT_TRUE(t->Append().ok());
  // The change is never committed, so only the destructor can try to write it.
  ASSERT_TRUE(t->FieldPut(4, rt::Value(std::string(300, 'm'))).ok());
  // Snapshot of the memo file, to show afterwards that no part of the failed write reached it.
  const std::string fpt = dir.Read("MIXED.FPT");
  // The memo needs blocks beyond the memo file's end: the disk is full.
  testsupport::WithFileSizeLimit(fpt.size(), [&] { t.reset(); });
  // A table that closes cleanly logs nothing.
  {
    Table clean;
    ASSERT_TRUE(clean.Open(dir.File("MIXED.DBF"), false, false).ok());
    ASSERT_TRUE(clean.FieldPut(0, rt::Value("written")).ok());
  }
  rt::SetErrorLogWriter(previous);

  // Exactly one entry, from the failed destructor; the second table logged nothing.
  ASSERT_EQ(1u, logged.size());
  EXPECT_EQ("DBFCDX", logged[0].subSystem);
  EXPECT_EQ("Table:Close", logged[0].operation);
  EXPECT_EQ(uint32_t(rt::EG_WRITE), logged[0].genCode);
  // The OS code is EFBIG, the error a write past the file size limit raises.
  EXPECT_EQ(uint32_t(EFBIG), logged[0].osCode);
  EXPECT_NE(std::string::npos, logged[0].description.find("(the change of record 1 was not written)"))
      << logged[0].description;
  EXPECT_EQ(dir.File("MIXED.DBF"), logged[0].file);
  // The memo file is byte for byte as it was before.
  EXPECT_EQ(fpt, dir.Read("MIXED.FPT"));
  Table reread;
  ASSERT_TRUE(reread.Open(dir.File("MIXED.DBF"), false, false).ok());
  // The second table's uncommitted FieldPut was written when it was destroyed.
  EXPECT_EQ(rt::PadR("written", 20), Text(reread, 0));
}

TEST_F(TableTest, NaturalOrderNavigationHidesDeletedRecords) {
  Table t;
  ASSERT_TRUE(t.Open(dir.File("MIXED.DBF"), false, false).ok());
  // An empty table is at Eof and Bof together, with RecNo one past its zero records.
  EXPECT_TRUE(t.Eof());
  EXPECT_TRUE(t.Bof());
  EXPECT_EQ(1u, t.RecNo());
  Fill(t, {{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}, {"e", 5}});
  ASSERT_TRUE(t.GoTo(1).ok());
  ASSERT_TRUE(t.Delete().ok());
  ASSERT_TRUE(t.GoTo(4).ok());
  ASSERT_TRUE(t.Delete().ok());
  // With records 1 and 4 deleted and hidden, the walk meets 2, 3 and 5 and ends on RecNo 6, one
  // past the last record.
  EXPECT_EQ((std::vector<uint32_t>{2, 3, 5}), Walk(t));
  EXPECT_EQ(6u, t.RecNo());
  // Skip(-1) from Eof lands on the last visible record, and the next step passes over deleted
  // record 4.
  ASSERT_TRUE(t.Skip(-1).ok());
  EXPECT_EQ(5u, t.RecNo());
  ASSERT_TRUE(t.Skip(-1).ok());
  EXPECT_EQ(3u, t.RecNo());
  // Skipping back past the first visible record sets Bof and stays on record 2.
  ASSERT_TRUE(t.Skip(-5).ok());
  EXPECT_TRUE(t.Bof());
  EXPECT_EQ(2u, t.RecNo());
  ASSERT_TRUE(t.GoBottom().ok());
  EXPECT_EQ(5u, t.RecNo());
  // GoTo reaches a deleted record; Skip(0) re-reads it.
  ASSERT_TRUE(t.GoTo(4).ok());
  EXPECT_TRUE(t.Deleted());
  ASSERT_TRUE(t.Skip(0).ok());
  EXPECT_EQ(4u, t.RecNo());
  EXPECT_EQ(rt::PadR("d", 20), Text(t, 0));
  // With deleted records shown every record is walked; RecCount counts the deleted ones too.
  SetDeleted(false);
  EXPECT_EQ((std::vector<uint32_t>{1, 2, 3, 4, 5}), Walk(t));
  SetDeleted(true);
  uint32_t count;
  ASSERT_TRUE(t.RecCount(count).ok());
  EXPECT_EQ(5u, count);
  // GoTo past the last record sets Eof and still succeeds.
  ASSERT_TRUE(t.GoTo(99).ok());
  EXPECT_TRUE(t.Eof());
}

TEST_F(TableTest, IndexOrderFollowsKeysThroughUpdates) {
  Table t;
  ASSERT_TRUE(t.Open(dir.File("MIXED.DBF"), false, false).ok());
  Fill(t, {{"pear", 1}, {"Apple", 2}, {"fig", 3}, {"apple", 4}, {"Banana", 5}});
  // NAME orders by upper-cased name; the equal keys APPLE of records 2 and 4 follow record-number
  // order.
  ASSERT_TRUE(t.CreateTag("NAME", "Upper(NAME)", UpperName()).ok());
  ASSERT_TRUE(t.CreateTag("AMOUNT", "AMOUNT", [](const RecordView& r) { return r.FieldGet("AMOUNT"); }).ok());
  ASSERT_TRUE(t.SetOrder("NAME").ok());
  // APPLE (2), APPLE (4), BANANA (5), FIG (3), PEAR (1).
  EXPECT_EQ((std::vector<uint32_t>{2, 4, 5, 3, 1}), Walk(t));

  // Change a key, append, delete: the order follows.
  ASSERT_TRUE(t.GoTo(1).ok());
  ASSERT_TRUE(t.FieldPut(0, rt::Value("Aaa")).ok());
  ASSERT_TRUE(t.Commit().ok());
  Fill(t, {{"cherry", -7}});
  // Record 1's new key AAA goes first; CHERRY, record 6, falls between BANANA and FIG.
  EXPECT_EQ((std::vector<uint32_t>{1, 2, 4, 5, 6, 3}), Walk(t));
  ASSERT_TRUE(t.GoTo(5).ok());
  ASSERT_TRUE(t.Delete().ok());
  EXPECT_EQ((std::vector<uint32_t>{1, 2, 4, 6, 3}), Walk(t));
  ASSERT_TRUE(t.GoBottom().ok());
  EXPECT_EQ(3u, t.RecNo());
  // From the bottom, record 3, two steps back pass 6 and land on 4.
  ASSERT_TRUE(t.Skip(-2).ok());
  EXPECT_EQ(4u, t.RecNo());

  ASSERT_TRUE(t.SetOrder("AMOUNT").ok());
  // AMOUNT order: -7 (record 6), then 1 to 4; record 5 stays hidden.
  EXPECT_EQ((std::vector<uint32_t>{6, 1, 2, 3, 4}), Walk(t));

  // Seek: exact and soft, numbers and text prefixes.
  bool found;
  // An exact seek lands on the key; a miss without soft seek leaves Eof, and with soft seek it
  // stops on the next greater key, 4.
  ASSERT_TRUE(t.Seek(rt::Value(3.0), false, found).ok());
  EXPECT_TRUE(found);
  EXPECT_EQ(3u, t.RecNo());
  ASSERT_TRUE(t.Seek(rt::Value(3.5), false, found).ok());
  EXPECT_FALSE(found);
  EXPECT_TRUE(t.Eof());
  ASSERT_TRUE(t.Seek(rt::Value(3.5), true, found).ok());
  EXPECT_FALSE(found);
  EXPECT_EQ(4u, t.RecNo());
  ASSERT_TRUE(t.SetOrder("NAME").ok());
  // Character seeks match as a prefix of the padded key and land on the first of equal keys,
  // record 2.
  ASSERT_TRUE(t.Seek(rt::Value("APPLE"), false, found).ok());
  EXPECT_TRUE(found);
  EXPECT_EQ(2u, t.RecNo());
  ASSERT_TRUE(t.Skip(1).ok());
  EXPECT_EQ(4u, t.RecNo());
  ASSERT_TRUE(t.Seek(rt::Value("BAN"), false, found).ok());
  EXPECT_FALSE(found);  // Banana is deleted and hidden
  // The soft seek for BZ misses and stops on the next greater key, CHERRY in record 6.
  ASSERT_TRUE(t.Seek(rt::Value("BZ"), true, found).ok());
  EXPECT_FALSE(found);
  EXPECT_EQ(6u, t.RecNo());
  // Beyond the greatest key even a soft seek ends at Eof.
  ASSERT_TRUE(t.Seek(rt::Value("ZZZ"), true, found).ok());
  EXPECT_TRUE(t.Eof());
  ASSERT_TRUE(t.Close().ok());

  // The tags are attached on open, the table is in record order until a tag
  // is chosen, and the files satisfy an independent structure check.
  ASSERT_TRUE(t.Open(dir.File("MIXED.DBF"), true, false).ok());
  EXPECT_EQ("", t.OrderName());
  // Tag names match without regard to case; OrderName gives the stored name and TagNames keeps
  // creation order.
  ASSERT_TRUE(t.SetOrder("name").ok());
  EXPECT_EQ("NAME", t.OrderName());
  EXPECT_EQ((std::vector<std::string>{"NAME", "AMOUNT"}), t.TagNames());
  EXPECT_EQ(1u, t.RecNo());
  ASSERT_TRUE(t.Close().ok());
  std::string out;
  EXPECT_EQ(0, testsupport::RunCommand("/usr/bin/python3 " + testsupport::DbFixtures() + "inspect.py " +
                                           dir.File("MIXED.CDX") + " 10",
                                       &out))
      << out;
}

TEST_F(TableTest, CharacterKeysSortLikeStringComparison) {
  Table t;
  ASSERT_TRUE(t.Open(dir.File("MIXED.DBF"), false, false).ok());
  std::vector<std::string> names = {"ŐZ", "OZ", "ÖZ", "ÓZ", "PA", "ÁB", "AC",
                                    "ZZ", "ÉA", "EZ", "ÜA", "UZ", "ŰA"};
  for (const auto& n : names) Fill(t, {{n, 0}});
  ASSERT_TRUE(t.CreateTag("NAME", "Upper(NAME)", UpperName()).ok());
  std::vector<std::string> walked;
  // No SetOrder call precedes this walk, yet it follows the new tag, so CreateTag leaves its tag
  // as the current order.
  for (uint32_t r : Walk(t)) {
    ASSERT_TRUE(t.GoTo(r).ok());
    walked.push_back(rt::Trim(Text(t, 0)));
  }
  // The expected order is CompareText's order under CLASSIC collation, also spelled out in full
  // below.
  std::vector<std::string> sorted = names;
  std::sort(sorted.begin(), sorted.end(),
            [](const auto& a, const auto& b) { return rt::CompareText(a, b) < 0; });
  EXPECT_EQ(sorted, walked);
  EXPECT_EQ((std::vector<std::string>{"AC", "ÁB", "EZ", "ÉA", "OZ", "ÓZ", "ÖZ", "ŐZ", "PA", "UZ", "ÜA", "ŰA",
                                      "ZZ"}),
            walked);
}

// Random inserts, key changes and deletions against a model; the tree must
// split, merge, free and reuse pages and stay readable by the checker.
TEST_F(TableTest, IncrementalMaintenanceMatchesAModel) {
  Table t;
  ASSERT_TRUE(t.Open(dir.File("MIXED.DBF"), false, false).ok());
  ASSERT_TRUE(t.CreateTag("NAME", "Upper( NAME )", UpperName()).ok());
  // Fixed seed, so each run performs the same 3000 steps.
  std::mt19937 rng(7);
  std::map<uint32_t, std::string> model;  // live records
  // Names K0 to K499 with 0 to 7 x appended, giving many duplicate keys of varied length.
  auto name = [&] { return "K" + std::to_string(rng() % 500) + std::string(rng() % 8, 'x'); };
  for (int step = 0; step < 3000; ++step) {
    // op 0 to 5 appends (also whenever nothing is live), 6 to 8 renames a random live record, 9
    // deletes one.
    int op = int(rng() % 10);
    if (op < 6 || model.empty()) {
      std::string n = name();
      Fill(t, {{n, 0}});
      // Fill leaves the new record current, so RecNo is its number.
      model[t.RecNo()] = rt::Upper(n);
    } else {
      auto it = model.begin();
      std::advance(it, long(rng() % model.size()));
      ASSERT_TRUE(t.GoTo(it->first).ok());
      if (op < 9) {
        std::string n = name();
        ASSERT_TRUE(t.FieldPut(0, rt::Value(n)).ok());
        ASSERT_TRUE(t.Commit().ok());
        it->second = rt::Upper(n);
      } else {
        ASSERT_TRUE(t.Delete().ok());
        model.erase(it);
      }
    }
  }
  // Expected walk: keys in CompareText order, equal keys by record number.
  std::vector<std::pair<std::string, uint32_t>> expected;
  for (const auto& [rec, key] : model) expected.push_back({key, rec});
  std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
    int c = rt::CompareText(a.first, b.first);
    return c != 0 ? c < 0 : a.second < b.second;
  });
  std::vector<uint32_t> order;
  for (const auto& e : expected) order.push_back(e.second);
  EXPECT_EQ(order, Walk(t));
  // Backwards too.
  std::vector<uint32_t> back;
  ASSERT_TRUE(t.GoBottom().ok());
  // The 10000 cap ends a backward walk that never reaches Bof.
  while (!t.Bof() && back.size() < 10000) {
    back.push_back(t.RecNo());
    ASSERT_TRUE(t.Skip(-1).ok());
  }
  std::reverse(back.begin(), back.end());
  EXPECT_EQ(order, back);
  // Every live record is found by its key.
  for (const auto& [rec, key] : model) {
    bool found;
    ASSERT_TRUE(t.Seek(rt::Value(key), false, found).ok());
    ASSERT_TRUE(found) << key;
  }
  ASSERT_TRUE(t.Close().ok());
  std::string out;
  EXPECT_EQ(
      0, testsupport::RunCommand(
             "/usr/bin/python3 " + testsupport::DbFixtures() + "inspect.py " + dir.File("MIXED.CDX"), &out))
      << out;
  uint32_t count;
  ASSERT_TRUE(t.Open(dir.File("MIXED.DBF"), true, true).ok());
  ASSERT_TRUE(t.RecCount(count).ok());
  // Deleted records keep their keys.
  EXPECT_NE(std::string::npos, out.find("keys " + std::to_string(count))) << out;
}

TEST_F(TableTest, ExclusiveOpenKeepsOthersOut) {
  Table a, b;
  ASSERT_TRUE(a.Open(dir.File("MIXED.DBF"), false, false).ok());
  // While a holds the table exclusively, a shared open fails with EG_OPEN, the sharing-violation
  // OS code and an "in use" description.
  Status s = b.Open(dir.File("MIXED.DBF"), true, false);
  EXPECT_EQ(uint32_t(rt::EG_OPEN), s.genCode);
  EXPECT_EQ(uint32_t(rt::OS_SHARING_VIOLATION), s.osCode) << "a sharing violation, as the handlers know it";
  EXPECT_NE(std::string::npos, s.description.find("in use")) << s.description;
  ASSERT_TRUE(a.Close().ok());
  // Two shared opens coexist, but an exclusive open is refused while either is open.
  ASSERT_TRUE(a.Open(dir.File("MIXED.DBF"), true, false).ok());
  EXPECT_TRUE(b.Open(dir.File("MIXED.DBF"), true, false).ok());
  EXPECT_FALSE(Table().Open(dir.File("MIXED.DBF"), false, false).ok());
}

TEST_F(TableTest, TwoServersShareOneTable) {
  Table seed;
  ASSERT_TRUE(seed.Open(dir.File("MIXED.DBF"), false, false).ok());
  ASSERT_TRUE(seed.CreateTag("NAME", "Upper(NAME)", UpperName()).ok());
  ASSERT_TRUE(seed.Close().ok());
  // Two servers on one file, the second through a differently cased name; the first gets alias
  // MIXED, the second a different alias.
  DBServer one(dir.File("MIXED.DBF"), true), two(dir.File("mixed.DBF"), true);
  ASSERT_TRUE(one.Used());
  ASSERT_TRUE(two.Used());
  EXPECT_EQ("MIXED", one.AliasSym().name);
  EXPECT_NE(one.AliasSym().name, two.AliasSym().name);
  // Appends alternate between the servers; the counts and seeks below show each one sees the
  // other's records and memos.
  for (int i = 0; i < 50; ++i) {
    DBServer& s = i % 2 ? one : two;
    ASSERT_TRUE(s.Append());
    ASSERT_TRUE(s.FieldPut("NAME", rt::Value("N" + std::to_string(i))));
    ASSERT_TRUE(s.FieldPut("NOTE", rt::Value(std::string(size_t(i) * 10, 'm'))));
    ASSERT_TRUE(s.Commit());
  }
  EXPECT_EQ(50u, one.RecCount());
  EXPECT_EQ(50u, two.RecCount());
  ASSERT_TRUE(one.SetOrder("NAME"));
  for (int i = 0; i < 50; ++i) {
    // The trailing blank ties the prefix match to the padded key, so N1 cannot land on N10 to N19.
    ASSERT_TRUE(one.Seek(rt::Value("N" + std::to_string(i) + " ")));
    EXPECT_EQ(std::string(size_t(i) * 10, 'm'), one.FieldGet("NOTE").AsString());
  }
  // Closing the work areas underneath leaves the servers unused, not dangling.
  DbCloseAll();
  EXPECT_FALSE(one.Used());
  // Every call on a server whose table is gone fails or gives nil, and FieldGetFormatted also
  // clears its output.
  EXPECT_FALSE(two.GoTop());
  EXPECT_TRUE(two.FieldGet("NAME").IsNil());
  std::string text = "left over";
  EXPECT_FALSE(one.FieldGetFormatted(1, text)) << "the table it read a moment ago is closed";
  EXPECT_EQ("", text);
}

TEST_F(TableTest, SharedTableWithoutIndex) {
  Table t;
  ASSERT_TRUE(t.Open(dir.File("MIXED.DBF"), true, false).ok());
  Fill(t, {{"b", 2}, {"a", 1}});
  ASSERT_TRUE(t.GoBottom().ok());
  EXPECT_EQ(2u, t.RecNo());
  EXPECT_EQ(rt::PadR("a", 20), Text(t, 0));
  bool found;
  // Seek with no order selected fails with EG_NOORDER.
  EXPECT_EQ(uint32_t(rt::EG_NOORDER), t.Seek(rt::Value("a"), false, found).genCode);
}

// A walk reads records and index leaves ahead, yet it still sees another
// user's appends when it reaches the end, and another user's changes once
// what it read ahead is older than the read-ahead's age limit.
TEST_F(TableTest, AWalkSeesAnotherUsersAppendsAndChanges) {
  Table writer;
  ASSERT_TRUE(writer.Open(dir.File("MIXED.DBF"), true, false).ok());
  std::vector<std::pair<std::string, double>> rows;
  // 600 names n0000 to n0599 with amounts 0 to 599.
  for (int i = 0; i < 600; ++i) rows.push_back({"n" + rt::PadL(std::to_string(i), 4, '0'), i});
  Fill(writer, rows);
  ASSERT_TRUE(writer.CreateTag("NAME", "Upper(NAME)", UpperName()).ok());
  // Two rounds: record order (the empty name selects no tag) and NAME order.
  for (const char* order : {"", "NAME"}) {
    SCOPED_TRACE(*order ? "index order" : "record order");
    Table reader;
    ASSERT_TRUE(reader.Open(dir.File("MIXED.DBF"), true, true).ok());
    ASSERT_TRUE(reader.SetOrder(order).ok());
    // GoTop reads ahead from record 1, before the writer's changes below.
    ASSERT_TRUE(reader.GoTop().ok());
    // A change of the next records, seen after the read-ahead aged.
    ASSERT_TRUE(writer.GoTo(2).ok());
    ASSERT_TRUE(writer.FieldPut(1, rt::Value(-2.0)).ok());
    ASSERT_TRUE(writer.Commit().ok());
    ASSERT_TRUE(writer.GoTo(1).ok());  // moves record 1 behind record 2 in the order
    ASSERT_TRUE(writer.FieldPut(0, rt::Value(std::string("n0001z"))).ok());
    ASSERT_TRUE(writer.Commit().ok());
    // Waiting past RecordBlocks::kMaxAge makes the read-ahead stale, so the next Skip reads again
    // and sees both changes.
    std::this_thread::sleep_for(RecordBlocks::kMaxAge + std::chrono::milliseconds(20));
    ASSERT_TRUE(reader.Skip(1).ok());
    // Record 2 comes next in both orders: in key order record 1's new key N0001Z sorts after
    // N0001.
    EXPECT_EQ(2u, reader.RecNo());
    rt::Value amount;
    ASSERT_TRUE(reader.FieldGet(1, amount).ok());
    EXPECT_EQ(-2.0, amount.AsNumber());
    ASSERT_TRUE(reader.Skip(1).ok());
    // In key order record 1 comes again after record 2; in record order record 3 follows.
    EXPECT_EQ(*order ? 1u : 3u, reader.RecNo());
    // Appends by the other user, seen at the end of the walk.
    std::vector<uint32_t> walked;
    while (!reader.Eof() && walked.size() < 1000) {
      walked.push_back(reader.RecNo());
      // The append happens midway; its name, zz or zzNAME, sorts last, so both walks still end on
      // it.
      if (walked.size() == 300) Fill(writer, {{"zz" + std::string(order), 1}});
      ASSERT_TRUE(reader.Skip(1).ok());
    }
    uint32_t count;
    ASSERT_TRUE(writer.RecCount(count).ok());
    EXPECT_EQ(count, walked.back());
    // Every record but the two met before; in index order record 1 comes
    // again under its new name.
    EXPECT_EQ(*order ? count - 1 : count - 2, walked.size());
    // Restore record 1's name for the next round.
    ASSERT_TRUE(writer.GoTo(1).ok());
    ASSERT_TRUE(writer.FieldPut(0, rt::Value(std::string("n0000"))).ok());
    ASSERT_TRUE(writer.Commit().ok());
  }
}

TEST_F(TableTest, AWalkInKeyOrderGoesFromLeafToLeafAndTrustsNoLinkThatLeadsBack) {
  // 1,500 keys over many leaves, in records of another order: record i + 1
  // holds key (i * 7919) mod 1500.
  const int n = 1500;
  // 7919 shares no factor with 1500, so i * 7919 mod 1500 gives each key exactly once; record 2,
  // for instance, holds key 7919 - 7500 = 419.
  std::vector<uint32_t> recordOfKey(n);
  {
    Table t;
    ASSERT_TRUE(t.Open(dir.File("MIXED.DBF"), true, false).ok());
    std::vector<std::pair<std::string, double>> rows;
    for (int i = 0; i < n; ++i) {
      const int key = int((int64_t(i) * 7919) % n);
      rows.push_back({"k" + rt::PadL(std::to_string(key), 5, '0'), i});
      recordOfKey[size_t(key)] = uint32_t(i + 1);
    }
    Fill(t, rows);
    ASSERT_TRUE(t.CreateTag("NAME", "Upper(NAME)", UpperName()).ok());
    // Hidden: a run of keys longer than a leaf, the first and the last key,
    // and every 97th.
    for (int key = 0; key < n; ++key) {
      // Keys 300 to 499, key 0, key 1499 and every key with remainder 5 modulo 97 are deleted and
      // so hidden from the walk.
      if ((key >= 300 && key < 500) || key == 0 || key == n - 1 || key % 97 == 5) {
        ASSERT_TRUE(t.GoTo(recordOfKey[size_t(key)]).ok());
        ASSERT_TRUE(t.Delete().ok());
      }
    }
    ASSERT_TRUE(t.Close().ok());
  }
  std::vector<uint32_t> expected;
  for (int key = 0; key < n; ++key)
    if (!((key >= 300 && key < 500) || key == 0 || key == n - 1 || key % 97 == 5))
      expected.push_back(recordOfKey[size_t(key)]);
  // Opens read-only in NAME order and compares the forward walk with expected and the backward
  // walk with its reverse; the cap of twice the size stops a looping walk.
  auto check = [&](const char* what) {
    SCOPED_TRACE(what);
    Table t;
    ASSERT_TRUE(t.Open(dir.File("MIXED.DBF"), true, true).ok());
    ASSERT_TRUE(t.SetOrder("NAME").ok());
    EXPECT_EQ(expected, Walk(t));
    std::vector<uint32_t> back;
    ASSERT_TRUE(t.GoBottom().ok());
    while (!t.Bof() && back.size() < 2 * expected.size()) {
      back.push_back(t.RecNo());
      ASSERT_TRUE(t.Skip(-1).ok());
    }
    EXPECT_EQ(std::vector<uint32_t>(expected.rbegin(), expected.rend()), back);
  };
  check("sound index");

  // Links to the right that lead back to the leaf itself (a walk backwards
  // follows the links to the left, as a step from the root does): the walk
  // goes on from the root of the tag.
  std::string cdx = dir.Read("MIXED.CDX");
  int damaged = 0;
  // Pages of 512 bytes from offset 512; the skip test reads the little-endian 16-bit value at
  // bytes 0 and 1 and the four bytes from 8 to 11.
  for (size_t at = 512; at + 512 <= cdx.size(); at += 512) {
    auto* page = reinterpret_cast<unsigned char*>(&cdx[at]);
    if ((page[0] | page[1] << 8) != 2 || (page[8] & page[9] & page[10] & page[11]) == 0xFF)
      continue;  // not a leaf, a root, or the last leaf
    // Bytes 8 to 11 are overwritten, little-endian, with the page's own file offset.
    for (int b = 0; b < 4; ++b) page[8 + b] = uint8_t(at >> (8 * b));
    ++damaged;
  }
  // More than ten pages must be changed for the second check to mean anything.
  ASSERT_GT(damaged, 10);
  dir.Write("MIXED.CDX", cdx);
  check("links to the leaf itself");
}

// ---- damaged files ---------------------------------------------------------

class DamagedTable : public TableTest {
 protected:
  // 300 records with name, amount and memo, then the NAME tag; every test here starts from these
  // files.
  void SetUp() override {
    TableTest::SetUp();
    Table t;
    ASSERT_TRUE(t.Open(dir.File("MIXED.DBF"), false, false).ok());
    for (int i = 0; i < 300; ++i) {
      Fill(t, {{"name " + std::to_string(i), i}});
      ASSERT_TRUE(t.FieldPut(4, rt::Value("memo " + std::to_string(i))).ok());
      ASSERT_TRUE(t.Commit().ok());
    }
    ASSERT_TRUE(t.CreateTag("NAME", "Upper(NAME)", UpperName()).ok());
    ASSERT_TRUE(t.Close().ok());
  }
  // Overwrites bytes at an offset of a file in the work directory.
  void Patch(const std::string& file, size_t at, const std::string& bytes) {
    std::string data = dir.Read(file);
    data.replace(at, bytes.size(), bytes);
    dir.Write(file, data);
  }
};

TEST_F(DamagedTable, OpenFailsWithTheFileAndTheFaultNamed) {
  struct Case {
    const char* what;
    std::function<void()> damage;
    const char* file;
    const char* says;
  };
  // Good copies of table and index; every case starts from them, and the memo file is restored
  // after each case.
  const std::string dbf = dir.Read("MIXED.DBF"), cdx = dir.Read("MIXED.CDX");
  // The table header's patched fields follow the dBASE layout: header length at offset 8, record
  // length at 10, the first field's type at 32 + 11.
  const Case cases[] = {
      {"truncated table", [&] { dir.Write("MIXED.DBF", dbf.substr(0, dbf.size() - 100)); }, "MIXED.DBF",
       "truncated"},
      {"version byte", [&] { Patch("MIXED.DBF", 0, "\x04"); }, "MIXED.DBF", "version"},
      {"record length", [&] { Patch("MIXED.DBF", 10, std::string("\x05\x00", 2)); }, "MIXED.DBF",
       "record length"},
      {"header length", [&] { Patch("MIXED.DBF", 8, std::string("\xff\xff", 2)); }, "MIXED.DBF",
       "header length"},
      {"field type", [&] { Patch("MIXED.DBF", 32 + 11, "X"); }, "MIXED.DBF", "type"},
      {"short header", [&] { dir.Write("MIXED.DBF", dbf.substr(0, 20)); }, "MIXED.DBF", "shorter"},
      {"index header", [&] { Patch("MIXED.CDX", 12, "\x07"); }, "MIXED.CDX", "compound"},
      {"index root pointer", [&] { Patch("MIXED.CDX", 0, std::string("\x10\x00\x00\x7f", 4)); }, "MIXED.CDX",
       "outside"},
      {"tag header pointer", [&] { Patch("MIXED.CDX", 1024 + 24, std::string("\x01\x00\x7f", 3)); },
       "MIXED.CDX", "outside"},
      {"truncated index", [&] { dir.Write("MIXED.CDX", cdx.substr(0, 1000)); }, "MIXED.CDX", "short"},
      {"memo file header", [&] { dir.Write("MIXED.FPT", "xx"); }, "MIXED.FPT", "memo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir.Write("MIXED.DBF", dbf);
    dir.Write("MIXED.CDX", cdx);
    std::string fpt = dir.Read("MIXED.FPT");
    c.damage();
    ErrorRecorder errors;
    // Each damage must make the open fail with exactly one retryable DBFCDX error for MIXED.DBF
    // that names the damaged file and the fault.
    DBServer server(dir.File("MIXED.DBF"), true);
    EXPECT_FALSE(server.Used());
    ASSERT_EQ(1u, errors.errors.size());
    const auto& e = *errors.errors[0];
    EXPECT_EQ("DBFCDX", e.SubSystem);
    EXPECT_TRUE(e.CanRetry);
    EXPECT_EQ(dir.File("MIXED.DBF"), e.FileName);
    EXPECT_NE(std::string::npos, e.Description.find(c.file)) << e.Description;
    EXPECT_NE(std::string::npos, e.Description.find(c.says)) << e.Description;
    dir.Write("MIXED.FPT", fpt);
  }
}

TEST_F(DamagedTable, DamageMetWhileWorkingIsAnErrorNotACrash) {
  // A memo pointer past the end of the memo file.
  std::string dbf = dir.Read("MIXED.DBF");
  // Record 1's memo field, byte 39 of the first record, now points at block 999999, far past the
  // memo file's end.
  Patch("MIXED.DBF", 32 + 5 * 32 + 2 + 39, "    999999");
  {
    ErrorRecorder errors;
    DBServer server(dir.File("MIXED.DBF"), true);
    ASSERT_TRUE(server.Used());
    ASSERT_TRUE(server.GoTo(1));
    // The bad memo reads as empty text and raises one EG_CORRUPTION error naming the memo file and
    // the block.
    EXPECT_EQ("", server.FieldGet("NOTE").AsString());
    ASSERT_EQ(1u, errors.errors.size());
    EXPECT_EQ(uint32_t(rt::EG_CORRUPTION), errors.errors[0]->GenCode);
    EXPECT_NE(std::string::npos, errors.errors[0]->Description.find("MIXED.FPT")) << errors.Descriptions();
    EXPECT_NE(std::string::npos, errors.errors[0]->Description.find("999999")) << errors.Descriptions();
    // The other records are still readable.
    ASSERT_TRUE(server.GoTo(2));
    EXPECT_EQ("memo 1", server.FieldGet("NOTE").AsString());
  }
  dir.Write("MIXED.DBF", dbf);
  // A damaged leaf page: navigation in key order fails cleanly, and no
  // write goes to the damaged index.
  std::string cdx = dir.Read("MIXED.CDX");
  // The second leaf: the first one is read when the walk starts.
  size_t leaf = 0;
  int leaves = 0;
  // The search starts at 1536 + 1024 and steps 512 bytes; the second page whose first byte is 2 is
  // chosen.
  for (size_t at = 1536 + 1024; at + 512 <= cdx.size(); at += 512)
    if (cdx[at] == 2 && ++leaves == 2) {
      leaf = at;
      break;
    }
  ASSERT_NE(0u, leaf);
  // One byte, at offset 23 of that page, is zeroed.
  Patch("MIXED.CDX", leaf + 23, std::string(1, '\0'));
  std::string damaged = dir.Read("MIXED.CDX");
  {
    ErrorRecorder errors;
    DBServer server(dir.File("MIXED.DBF"), true);
    ASSERT_TRUE(server.Used()) << errors.Descriptions();
    ASSERT_TRUE(server.SetOrder("NAME"));
    ASSERT_TRUE(server.GoTop()) << errors.Descriptions();
    int steps = 0;
    while (!server.EoF() && steps < 1000 && server.Skip(1)) ++steps;
    // The walk must stop before passing all 300 records, and the last error names MIXED.CDX and
    // says damaged.
    EXPECT_LT(steps, 300);
    ASSERT_FALSE(errors.errors.empty());
    EXPECT_NE(std::string::npos, errors.errors.back()->Description.find("MIXED.CDX"))
        << errors.Descriptions();
    EXPECT_NE(std::string::npos, errors.errors.back()->Description.find("damaged")) << errors.Descriptions();
  }
  // The damaged index is byte for byte as it was.
  EXPECT_EQ(damaged, dir.Read("MIXED.CDX"));
}

// A header that disagrees with its field list or with the file is refused,
// naming the file and what disagrees; the variations other xBase tools
// write or leave behind are read as they are.
TEST(DamagedHeader, DisagreementsAreRefusedToleratedVariationsRead) {
  TempWorkDir dir;
  SetDeleted(true);
  ASSERT_TRUE(DbCreate(dir.File("T.DBF"), {{"ARTNO", 'C', 10, 0}, {"DESCRIPT", 'C', 20, 0}}));
  {
    Table t;
    ASSERT_TRUE(t.Open(dir.File("T.DBF"), false, false).ok());
    for (const char* d : {"Description 1", "Description 2", "Description 3"}) {
      ASSERT_TRUE(t.Append().ok());
      // ARTNO holds nine blanks and the description's last digit, such as "         1".
      ASSERT_TRUE(t.FieldPut(0, rt::Value(std::string("         ") + d[12])).ok());
      ASSERT_TRUE(t.FieldPut(1, rt::Value(d)).ok());
      ASSERT_TRUE(t.Commit().ok());
    }
  }
  const std::string good = dir.Read("T.DBF");
  const size_t headerLen = 32 + 2 * 32 + 2;  // end mark 0x0D and one pad byte
  // Three 31-byte records (flag, 10, 20) and one end-of-file byte after them.
  ASSERT_EQ(headerLen + 3 * 31 + 1, good.size());
  auto with = [&](size_t at, std::string bytes) {
    return std::string(good).replace(at, bytes.size(), bytes);
  };
  // A 16-bit little-endian value, the form of the header length at offset 8.
  auto u16 = [](size_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; };
  std::string noPad = good;  // dBASE III: no pad byte after the end mark
  noPad.erase(headerLen - 1, 1);
  // The header length is lowered by one to match the shorter header.
  noPad.replace(8, 2, u16(headerLen - 1));
  // An empty says means the table must open, and records is how many it then reads.
  struct Case {
    const char* what;
    std::string bytes;
    const char* says;  // "" when the table is read
    int records;       // records then read
  } cases[] = {
      {"header length one more", with(8, u16(headerLen + 1)), "header length 99 does not match the 2 field",
       0},
      {"header length one less", with(8, u16(headerLen - 1)), "header length 97", 0},
      {"header length before the end mark", with(8, u16(headerLen - 2)), "end mark", 0},
      {"count 0, three records", with(4, std::string(4, '\0')),
       "the header counts 0 records, the file holds 3", 0},
      {"count 1, three records", with(4, std::string("\x01\0\0\0", 4)), "counts 1 records, the file holds 3",
       0},
      {"count one lower (an append not yet counted)", with(4, std::string("\x02\0\0\0", 4)), "", 2},
      {"no end-of-file mark", good.substr(0, good.size() - 1), "", 3},
      {"two end-of-file marks", good + "\x1A", "", 3},
      {"bytes after the end-of-file mark", good + "junk", "", 3},
      {"no pad byte (dBASE III)", noPad, "", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir.Write("T.DBF", c.bytes);
    // Shared and exclusive opens must judge every case the same way.
    for (bool shared : {true, false}) {
      Table t;
      Status s = t.Open(dir.File("T.DBF"), shared, true);
      if (*c.says) {
        EXPECT_EQ(uint32_t(rt::EG_CORRUPTION), s.genCode);
        // A refusal's description starts with "T.DBF: ".
        EXPECT_EQ(0u, s.description.rfind("T.DBF: ", 0)) << s.description;
        EXPECT_NE(std::string::npos, s.description.find(c.says)) << s.description;
        continue;
      }
      ASSERT_TRUE(s.ok()) << s.description;
      int n = 0;
      while (!t.Eof()) {
        rt::Value v;
        ASSERT_TRUE(t.FieldGet(1, v).ok());
        EXPECT_EQ("Description " + std::to_string(++n), rt::Trim(v.AsString()));
        ASSERT_TRUE(t.Skip(1).ok());
      }
      EXPECT_EQ(c.records, n);
    }
  }
  // Uncounted records while another user holds the header lock (appending):
  // read as far as the count goes.
  dir.Write("T.DBF", with(4, std::string("\x01\0\0\0", 4)));
  // A raw DbFile holds a one-byte lock at 0x7FFFFFFE while the count says 1 and the file holds
  // three records; the shared open then reports the count, 1, instead of refusing.
  DbFile appender;
  ASSERT_TRUE(appender.Open(dir.File("T.DBF"), false).ok());
  ASSERT_TRUE(appender.Lock(0x7FFFFFFE, 1, true).ok());
  Table t;
  ASSERT_TRUE(t.Open(dir.File("T.DBF"), true, true).ok());
  uint32_t count;
  ASSERT_TRUE(t.RecCount(count).ok());
  EXPECT_EQ(1u, count);
}

TEST_F(TableTest, AnOpenIsRetriedWhileTheHandlerSaysRetry) {
  Table holder;
  ASSERT_TRUE(holder.Open(dir.File("MIXED.DBF"), false, false).ok());
  {
    // The recorder's argument sets how many retries it grants before answering default; the Tries
    // of the four errors run from 1 to 4.
    ErrorRecorder errors(3);
    DBServer server(dir.File("MIXED.DBF"), true);
    EXPECT_FALSE(server.Used());
    ASSERT_EQ(4u, errors.errors.size());  // three retries, then default
    EXPECT_EQ(uint32_t(rt::EG_OPEN), errors.errors[0]->GenCode);
    EXPECT_EQ(uint32_t(rt::OS_SHARING_VIOLATION), errors.errors[0]->OsCode);
    // Each error counts the attempts so far, and keeps its own count.
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(i + 1, errors.errors[i]->Tries);
  }
  {
    // A new open after the default starts counting again.
    ErrorRecorder errors(0);
    DBServer again(dir.File("MIXED.DBF"), true);
    ASSERT_EQ(1u, errors.errors.size());
    EXPECT_EQ(1u, errors.errors[0]->Tries);
  }
  ASSERT_TRUE(holder.Close().ok());
  // With the holder closed, a missing file fails with ENOENT; after the single retry the second
  // error has Tries 2 and names NOSUCH.DBF.
  ErrorRecorder errors(1);
  DBServer missing(dir.File("NOSUCH.DBF"), true);
  EXPECT_FALSE(missing.Used());
  ASSERT_EQ(2u, errors.errors.size());
  EXPECT_EQ(uint32_t(ENOENT), errors.errors[1]->OsCode);
  EXPECT_EQ(2u, errors.errors[1]->Tries);
  EXPECT_NE(std::string::npos, errors.errors[1]->Description.find("NOSUCH.DBF"));
}

TEST_F(TableTest, ExpressionsTheEngineCannotEvaluateStopWritesCleanly) {
  Table t;
  ASSERT_TRUE(t.Open(dir.File("MIXED.DBF"), false, false).ok());
  Fill(t, {{"one", 1}});
  // The built-in evaluator declines this expression, so only the evaluator given here can make its
  // keys.
  ASSERT_TRUE(t.CreateTag("ODD", "Left(NAME, 3) + Str(AMOUNT)", [](const RecordView& r) {
                 return rt::Value(rt::Left(r.FieldGet("NAME").AsString(), 3) +
                                  rt::Str(r.FieldGet("AMOUNT").AsNumber(), 9, 2));
               }).ok());
  ASSERT_TRUE(t.Close().ok());
  std::string before = dir.Read("MIXED.DBF");
  ASSERT_TRUE(t.Open(dir.File("MIXED.DBF"), false, false).ok());
  // After reopening ODD has no evaluator, so Append fails with EG_NOORDER and the table file stays
  // unchanged.
  EXPECT_EQ(uint32_t(rt::EG_NOORDER), t.Append().genCode);
  EXPECT_EQ(before, dir.Read("MIXED.DBF"));
  // Attaching an evaluator to the tag by name lets writes go ahead.
  ASSERT_TRUE(t.SetKeyEvaluator("ODD", [](const RecordView& r) {
                 return rt::Value(rt::Left(r.FieldGet("NAME").AsString(), 3) +
                                  rt::Str(r.FieldGet("AMOUNT").AsNumber(), 9, 2));
               }).ok());
  EXPECT_TRUE(t.Append().ok());
}

TEST(CreateTable, FailuresRaiseErrors) {
  TempWorkDir dir;
  ErrorRecorder errors;
  // Four failures, one error each: a missing folder (EG_CREATE, ENOENT), a field name starting
  // with a digit, a numeric width of 30, and the DBFNTX driver.
  EXPECT_FALSE(DbCreate(dir.File("no/such/folder/T.DBF"), kMixed));
  EXPECT_FALSE(DbCreate(dir.File("T.DBF"), {{"1BAD", 'C', 10, 0}}));
  EXPECT_FALSE(DbCreate(dir.File("T.DBF"), {{"N", 'N', 30, 0}}));
  EXPECT_FALSE(DbCreate(dir.File("T.DBF"), {{"N", 'C', 10, 0}}, "DBFNTX"));
  ASSERT_EQ(4u, errors.errors.size());
  EXPECT_EQ(uint32_t(rt::EG_CREATE), errors.errors[0]->GenCode);
  EXPECT_EQ(uint32_t(ENOENT), errors.errors[0]->OsCode);
  EXPECT_NE(std::string::npos, errors.errors[1]->Description.find("1BAD"));
  // None of the failed creates leaves T.DBF behind.
  EXPECT_FALSE(dir.Exists("T.DBF"));
}

}  // namespace
}  // namespace db
