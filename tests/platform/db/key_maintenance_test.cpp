// Index keys through a registered key compiler: every tag's key and FOR
// expression is compiled on open and create, kept up to date on every
// write, and a tag that cannot be maintained never loses a change silently.
// Also: the default order, record locks, dropped changes and what attached
// views are told.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "error_recorder.h"
#include "platform/db/dbserver.h"
#include "platform/db/keys.h"
#include "platform/db/settings.h"
#include "platform/db/table.h"
#include "platform/db/workarea.h"
#include "platform/runtime/collation.h"
#include "platform/runtime/strings.h"
#include "support/work_dir.h"

namespace db {
namespace {

using testsupport::ErrorRecorder;
using testsupport::TempWorkDir;

// Put writes the first four of these fields by index 0 to 3, so their order matters. OK is never
// written.
const std::vector<FieldSpec> kFields = {
    {"NAME", 'C', 12, 0}, {"CODE", 'C', 4, 0}, {"N", 'N', 10, 2}, {"D", 'D', 8, 0}, {"OK", 'L', 1, 0}};

// Returns eight digits, year then month then day, so string order equals date order. An empty date
// becomes eight spaces, keeping every key the same width.
std::string Dtos(rt::Date d) {
  if (d.empty()) return std::string(8, ' ');
  int y, m, day;
  d.ToYmd(y, m, day);
  char b[16];
  std::snprintf(b, sizeof b, "%04d%02d%02d", y, m, day);
  return b;
}

// The test's stand-in for the expression language: a few expressions it
// knows by their text (any case and spacing).
KeyEvaluator TestCompiler(const std::string& expression, const DbfHeader& h) {
  // Spaces are removed and letters upper-cased, so "Str(N, 10)" and "STR(N,10)" both find the same
  // entry.
  std::string e;
  for (char c : expression)
    if (c != ' ') e += char(std::toupper(uint8_t(c)));
  // Field indexes are looked up once, when the expression is compiled, and the returned lambdas
  // capture them by value.
  int name = h.FieldIndex("NAME"), code = h.FieldIndex("CODE"), n = h.FieldIndex("N"), d = h.FieldIndex("D");
  auto field = [](int i) { return size_t(i); };
  std::map<std::string, KeyEvaluator> known = {
      {"UPPER(NAME)",
       [=](const RecordView& r) { return rt::Value(rt::Upper(r.FieldGet(field(name)).AsString())); }},
      {"NAME+CODE",
       [=](const RecordView& r) {
         return rt::Value(r.FieldGet(field(name)).AsString() + r.FieldGet(field(code)).AsString());
       }},
      {"DTOS(D)", [=](const RecordView& r) { return rt::Value(Dtos(r.FieldGet(field(d)).AsDate())); }},
      {"-N", [=](const RecordView& r) { return rt::Value(-r.FieldGet(field(n)).AsNumber()); }},
      {"STR(N,10)",
       [=](const RecordView& r) { return rt::Value(rt::Str(r.FieldGet(field(n)).AsNumber(), 10, 0)); }},
      {"N>0", [=](const RecordView& r) { return rt::Value(r.FieldGet(field(n)).AsNumber() > 0); }},
  };
  // An expression not in the map, such as the plain "D" of the DATE tag, gets a
  // default-constructed evaluator.
  auto it = known.find(e);
  return it == known.end() ? KeyEvaluator() : it->second;
}

class KeyMaintenance : public ::testing::Test {
 protected:
  // Every test starts with deleted records hidden, the CLASSIC collation and a fresh, empty
  // KEYS.DBF.
  void SetUp() override {
    SetDeleted(true);
    rt::SetCollation("CLASSIC");
    ASSERT_TRUE(DbCreate(dir.File("KEYS.DBF"), kFields));
  }
  void TearDown() override {
    // The compiler is cleared after every test, so a test that registers none really runs without
    // one.
    SetKeyCompiler({});
    DbCloseAll();
  }

  void Put(Table& t, const std::string& name, const std::string& code, double n, rt::Date d) {
    ASSERT_TRUE(t.FieldPut(0, rt::Value(name)).ok());
    ASSERT_TRUE(t.FieldPut(1, rt::Value(code)).ok());
    ASSERT_TRUE(t.FieldPut(2, rt::Value(n)).ok());
    ASSERT_TRUE(t.FieldPut(3, rt::Value(d)).ok());
    Status s = t.Commit();
    ASSERT_TRUE(s.ok()) << s.description;
  }

  // Record numbers in the order of tag.
  std::vector<uint32_t> Walk(Table& t, const std::string& tag) {
    // Sets the tag as the current order before walking. At most 1000 records are collected.
    std::vector<uint32_t> seen;
    EXPECT_TRUE(t.SetOrder(tag).ok());
    EXPECT_TRUE(t.GoTop().ok());
    while (!t.Eof() && seen.size() < 1000) {
      seen.push_back(t.RecNo());
      EXPECT_TRUE(t.Skip(1).ok());
    }
    return seen;
  }

  TempWorkDir dir;
};

// The expected contents of each record are kept in memory and compared with what the tags return.
struct Row {
  std::string name, code;
  double n;
  rt::Date d;
};

TEST_F(KeyMaintenance, CompiledTagsFollowEveryWriteAfterReopening) {
  SetKeyCompiler(TestCompiler);
  const std::vector<std::pair<std::string, std::string>> tags = {
      {"UNAME", "Upper(NAME)"}, {"NAMECODE", "NAME + CODE"}, {"DAY", "DTOS(D)"},
      {"MINUSN", "-N"},         {"STRN", "Str(N, 10)"},      {"DATE", "D"}};
  std::vector<Row> rows;
  {
    Table t;
    ASSERT_TRUE(t.Open(dir.File("KEYS.DBF"), false, false).ok());
    for (const auto& [tag, expression] : tags) {
      Status s = t.CreateTag(tag, expression);
      ASSERT_TRUE(s.ok()) << s.description;
    }
  }
  // Appends and updates in a reopened table: the tags were compiled on open.
  Table t;
  ASSERT_TRUE(t.Open(dir.File("KEYS.DBF"), true, false).ok());
  // With the compiler registered, reopening the table must leave every tag able to follow writes.
  ASSERT_TRUE(t.TagsMaintainable());
  for (int i = 0; i < 300; ++i) {
    // For example, i = 1 gives name "name7", code "1", n = 37 - 120.5 = -83.5 and date 2001-02-02,
    // while i = 0 gives "Name0", "0", -120.5 and 2000-01-01.
    Row r{i % 3 ? "name" + std::to_string(i * 7 % 101) : "Name" + std::to_string(i % 17),
          std::to_string(i % 11), double((i * 37) % 251) - 120.5,
          rt::Date::FromYmd(2000 + i % 25, 1 + i % 12, 1 + i % 28)};
    ASSERT_TRUE(t.Append().ok());
    Put(t, r.name, r.code, r.n, r.d);
    rows.push_back(r);
  }
  // Records 1, 8, 15 and so on get a new name, code "x", their n negated and a 1999 date, so each
  // such record's key moves in every tag.
  for (uint32_t rec = 1; rec <= 300; rec += 7) {  // key changes
    ASSERT_TRUE(t.GoTo(rec).ok());
    Row& r = rows[rec - 1];
    r = {"changed" + std::to_string(rec % 13), "x", -r.n, rt::Date::FromYmd(1999, 12, int(rec % 28) + 1)};
    Put(t, r.name, r.code, r.n, r.d);
  }
  // The expected order is the record numbers stable-sorted by key. Records with equal keys
  // therefore stay in record-number order, and the tag must list them the same way. String keys
  // are compared with rt::CompareAnsi.
  auto expect = [&](auto key) {
    std::vector<uint32_t> order(rows.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = uint32_t(i + 1);
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
      auto ka = key(rows[a - 1]), kb = key(rows[b - 1]);
      if constexpr (std::is_same_v<decltype(ka), std::string>)
        return rt::CompareAnsi(ka, kb) < 0;
      else
        return ka < kb;
    });
    return order;
  };
  // Stored character values are padded to the field width (NAME 12, CODE 4), so the expected keys
  // are padded the same way before comparing.
  auto padded = [](const std::string& s, size_t n) { return rt::PadR(s, n); };
  EXPECT_EQ(expect([&](const Row& r) { return rt::Upper(padded(r.name, 12)); }), Walk(t, "UNAME"));
  EXPECT_EQ(expect([&](const Row& r) { return padded(r.name, 12) + padded(r.code, 4); }),
            Walk(t, "NAMECODE"));
  // DAY's eight-digit strings and DATE's dates both sort like the Julian day number.
  EXPECT_EQ(expect([&](const Row& r) { return r.d.julian; }), Walk(t, "DAY"));
  EXPECT_EQ(expect([&](const Row& r) { return r.d.julian; }), Walk(t, "DATE"));
  // Ascending order of -N is the records from largest N to smallest.
  EXPECT_EQ(expect([&](const Row& r) { return -r.n; }), Walk(t, "MINUSN"));
  // STRN sorts by the ten-character text of N rounded to whole numbers, not by its numeric value.
  EXPECT_EQ(expect([&](const Row& r) { return rt::Str(r.n, 10, 0); }), Walk(t, "STRN"));
  ASSERT_TRUE(t.Close().ok());
  std::string out;
  // The script checks the written KEYS.CDX and succeeds only with exit status 0. MINUSN is named
  // to it through the environment.
  EXPECT_EQ(0, testsupport::RunCommand("INSPECT_NUMERIC_TAGS=MINUSN /usr/bin/python3 " +
                                           testsupport::DbFixtures() + "inspect.py " + dir.File("KEYS.CDX"),
                                       &out))
      << out;
}

TEST_F(KeyMaintenance, ForAndUniqueTagsKeepTheirRecordsAndNeverHideAWalk) {
  SetKeyCompiler(TestCompiler);
  {
    Table t;
    ASSERT_TRUE(t.Open(dir.File("KEYS.DBF"), false, false).ok());
    for (int i = 0; i < 40; ++i) {
      ASSERT_TRUE(t.Append().ok());
      // Names cycle through n0 to n4 and N through -1, 0, 1, 2, so the unique tag keeps five keys.
      Put(t, "n" + std::to_string(i % 5), "c", double(i % 4) - 1, rt::Date{});
    }
    TagOptions positive;
    positive.forExpression = "N > 0";
    TagOptions unique;
    unique.unique = true;
    ASSERT_TRUE(t.CreateTag("POSITIVE", "Upper(NAME)", {}, positive).ok());
    ASSERT_TRUE(t.CreateTag("ONEPER", "Upper(NAME)", {}, unique).ok());
  }
  Table t;
  ASSERT_TRUE(t.Open(dir.File("KEYS.DBF"), true, false).ok());
  // Opened without an order, the walk meets every record.
  EXPECT_EQ("", t.OrderName());
  std::vector<uint32_t> all;
  ASSERT_TRUE(t.GoTop().ok());
  while (!t.Eof()) {
    all.push_back(t.RecNo());
    ASSERT_TRUE(t.Skip(1).ok());
  }
  EXPECT_EQ(40u, all.size());
  // The FOR tag holds the records with N > 0 (N = 1 or 2: i % 4 in {2, 3}).
  EXPECT_EQ(20u, Walk(t, "POSITIVE").size());
  EXPECT_EQ(5u, Walk(t, "ONEPER").size());
  // A record leaving and entering the condition.
  ASSERT_TRUE(t.GoTo(3).ok());  // i = 2: N = 1
  ASSERT_TRUE(t.FieldPut(2, rt::Value(-5.0)).ok());
  ASSERT_TRUE(t.Commit().ok());
  ASSERT_TRUE(t.GoTo(1).ok());  // i = 0: N = -1
  ASSERT_TRUE(t.FieldPut(2, rt::Value(7.0)).ok());
  ASSERT_TRUE(t.Commit().ok());
  std::vector<uint32_t> positive = Walk(t, "POSITIVE");
  EXPECT_EQ(20u, positive.size());
  EXPECT_EQ(positive.end(), std::find(positive.begin(), positive.end(), 3u));
  EXPECT_NE(positive.end(), std::find(positive.begin(), positive.end(), 1u));
}

TEST_F(KeyMaintenance, ASecondTagKeepsTheEvaluatorOfTheFirst) {
  // No compiler: the first tag's expression is known only by its evaluator.
  Table t;
  ASSERT_TRUE(t.Open(dir.File("KEYS.DBF"), false, false).ok());
  ASSERT_TRUE(t.Append().ok());
  Put(t, "b", "1", 1, rt::Date{});
  ASSERT_TRUE(t.CreateTag("ODD", "Left(NAME, 3) + CODE", [](const RecordView& r) {
                 return rt::Value(rt::Left(r.FieldGet("NAME").AsString(), 3) + r.FieldGet("CODE").AsString());
               }).ok());
  ASSERT_TRUE(t.CreateTag("NAME", "NAME", {}).ok());
  ASSERT_TRUE(t.TagsMaintainable());
  ASSERT_TRUE(t.Append().ok());
  Put(t, "a", "2", 2, rt::Date{});
  // ODD's keys are "a  2   " for record 2 and "b  1   " for record 1: three padded name characters
  // plus the padded code. So record 2 comes first.
  EXPECT_EQ((std::vector<uint32_t>{2, 1}), Walk(t, "ODD"));
  EXPECT_EQ((std::vector<uint32_t>{2, 1}), Walk(t, "NAME"));
}

TEST_F(KeyMaintenance, AFailedCommitKeepsTheChangeAndSaysSo) {
  {
    Table t;
    ASSERT_TRUE(t.Open(dir.File("KEYS.DBF"), false, false).ok());
    ASSERT_TRUE(t.Append().ok());
    Put(t, "first", "1", 1, rt::Date{});
    ASSERT_TRUE(t.CreateTag("ODD", "Left(NAME, 3)", [](const RecordView& r) {
                   return rt::Value(rt::Left(r.FieldGet("NAME").AsString(), 3));
                 }).ok());
  }
  std::string before = dir.Read("KEYS.DBF");
  ErrorRecorder errors;
  {
    // Without a compiler, the reopened table has no evaluator for ODD's expression, so every write
    // that needs that tag must fail.
    DBServer server(dir.File("KEYS.DBF"), true);
    ASSERT_TRUE(server.GoTop());
    ASSERT_TRUE(server.FieldPut("NAME", rt::Value("second")));
    // The change stays pending and readable after the failure, and exactly one error with the
    // NOORDER code is raised.
    EXPECT_FALSE(server.Commit());  // the tag cannot be maintained here
    EXPECT_TRUE(server.Pending());
    EXPECT_EQ(rt::PadR("second", 12), server.FieldGet("NAME").AsString());
    ASSERT_EQ(1u, errors.errors.size());
    EXPECT_EQ(uint32_t(rt::EG_NOORDER), errors.errors[0]->GenCode);
    // Closing with the change still pending fails and raises a second error naming the unwritten
    // record. The file keeps its earlier bytes.
    EXPECT_FALSE(server.Close());
  }
  ASSERT_EQ(2u, errors.errors.size());
  EXPECT_NE(std::string::npos, errors.errors[1]->Description.find("record 1 was not written"))
      << errors.Descriptions();
  EXPECT_EQ(before, dir.Read("KEYS.DBF"));
}

TEST_F(KeyMaintenance, RecordLocksExcludeOtherUsers) {
  Table one, two;
  ASSERT_TRUE(one.Open(dir.File("KEYS.DBF"), true, false).ok());
  ASSERT_TRUE(two.Open(dir.File("KEYS.DBF"), true, false).ok());
  ASSERT_TRUE(one.Append().ok());
  Put(one, "locked", "1", 1, rt::Date{});
  // Table two is already positioned on record 1 before table one takes the lock, so the later lock
  // by two must read the record again.
  ASSERT_TRUE(two.GoTo(1).ok());
  ASSERT_TRUE(one.RLock().ok());
  EXPECT_TRUE(one.Locked(1));
  Status refused = two.RLock(1);
  EXPECT_EQ(uint32_t(rt::EG_LOCK), refused.genCode);
  EXPECT_NE(std::string::npos, refused.description.find("locked by another user")) << refused.description;
  // A commit under one's own lock leaves the lock held.
  ASSERT_TRUE(one.FieldPut(1, rt::Value("2")).ok());
  ASSERT_TRUE(one.Commit().ok());
  EXPECT_FALSE(two.RLock(1).ok());
  ASSERT_TRUE(one.Unlock().ok());
  EXPECT_FALSE(one.Locked(1));
  ASSERT_TRUE(two.RLock(1).ok());
  // The lock re-reads the record: two sees one's change.
  rt::Value code;
  ASSERT_TRUE(two.FieldGet(1, code).ok());
  // Table two sees CODE as "2" padded to the field's four characters.
  EXPECT_EQ("2   ", code.AsString());
}

TEST_F(KeyMaintenance, CancelDropsPendingChangesAndViewsAreTold) {
  {
    Table t;
    ASSERT_TRUE(t.Open(dir.File("KEYS.DBF"), false, false).ok());
    ASSERT_TRUE(t.Append().ok());
    Put(t, "kept", "1", 1, rt::Date{});
  }
  std::string before = dir.Read("KEYS.DBF");
  DBServer server(dir.File("KEYS.DBF"), true);
  std::vector<std::string> told;
  // The names index Notification::what in the order the test assumes, and the field name is added
  // when there is one.
  server.Attach([&](const Notification& n) {
    const char* names[] = {"moved", "field", "appended", "committed", "dropped", "deleted", "closed"};
    told.push_back(std::string(names[int(n.what)]) + (n.field.empty() ? "" : " " + n.field));
  });
  ASSERT_TRUE(server.GoTop());
  ASSERT_TRUE(server.FieldPut("NAME", rt::Value("dropped")));
  EXPECT_TRUE(server.Pending());
  ASSERT_TRUE(server.Cancel());
  EXPECT_FALSE(server.Pending());
  EXPECT_EQ(rt::PadR("kept", 12), server.FieldGet("NAME").AsString());
  ASSERT_TRUE(server.GoTo(1));  // moving writes nothing: there is nothing pending
  EXPECT_EQ(before, dir.Read("KEYS.DBF"));
  // The Skip made while notifications are suspended reports nothing, so no "moved" appears between
  // "dropped" and "appended".
  server.SuspendNotification();
  ASSERT_TRUE(server.Skip(1));
  server.ResetNotification();
  ASSERT_TRUE(server.Append());
  // Server field numbers start at 1: field 3 is N, reported as "field N".
  ASSERT_TRUE(server.FieldPut(3, rt::Value(5.0)));
  ASSERT_TRUE(server.Commit());
  ASSERT_TRUE(server.Close());
  EXPECT_EQ((std::vector<std::string>{"moved", "field NAME", "dropped", "moved", "appended", "field N",
                                      "committed", "closed"}),
            told);
}

TEST_F(KeyMaintenance, FieldDescriptionsAndNames) {
  DBServer server(dir.File("KEYS.DBF"), true);
  EXPECT_EQ("KEYS", server.Name());
  EXPECT_EQ(5u, server.FCount());
  EXPECT_EQ("CODE", server.FieldName(2));
  // A number past the five fields gives an empty name, and DataField(0) gives nothing, as
  // numbering starts at 1.
  EXPECT_EQ("", server.FieldName(6));
  auto n = server.DataField(3);
  ASSERT_TRUE(n);
  EXPECT_EQ("N", n->name);
  EXPECT_EQ('N', n->type);
  EXPECT_EQ(10, n->length);
  EXPECT_EQ(2, n->decimals);
  // A field has no hyper label until SetHyperLabel gives it one.
  EXPECT_FALSE(n->hyperLabel);
  ASSERT_TRUE(server.SetHyperLabel(3, {"N", "Amount", ""}));
  EXPECT_EQ("Amount", server.DataField(3)->hyperLabel->caption);
  EXPECT_FALSE(server.DataField(0));
}

}  // namespace
}  // namespace db
