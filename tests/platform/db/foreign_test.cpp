// Tables written by other xBase tools: dBASE III and IV with .DBT memos,
// FoxPro 2.x and Visual FoxPro with .FPT and .CDX. The engine reads and
// walks them as python3-dbfread does, formats their fields as text, follows
// their tags, and appends to them without damaging them for other readers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "error_recorder.h"
#include "platform/db/dbserver.h"
#include "platform/db/settings.h"
#include "platform/db/table.h"
#include "platform/db/workarea.h"
#include "platform/runtime/international.h"
#include "platform/runtime/strings.h"
#include "support/work_dir.h"

namespace db {
namespace {

using testsupport::RunCommand;

// Callers append a script name and its arguments straight after the returned text, e.g. Python() +
// "dbfread_dump.py " + file.
std::string Python() { return "/usr/bin/python3 " + testsupport::DbFixtures(); }

// Renders a date as year-month-day with dashes, so 17 May 2024 gives "2024-05-17". An empty date
// gives "", which matches the blank cell in the dump.
std::string Iso(rt::Date d) {
  if (d.empty()) return "";
  int y, m, day;
  d.ToYmd(y, m, day);
  char b[16];
  std::snprintf(b, sizeof b, "%04d-%02d-%02d", y, m, day);
  return b;
}

// Uses six fixed decimals, so 42 gives "42.000000" and -2500 gives "-2500.000000". This is the
// form the dump script prints for numeric fields.
std::string Number(double v) {
  char b[64];
  std::snprintf(b, sizeof b, "%.6f", v);
  return b;
}

// CR, LF and tab are replaced by two-character escapes so that a multi-line memo stays inside one
// tab-separated line. Trailing spaces are trimmed only after escaping.
std::string Escaped(const std::string& s) {
  std::string out;
  for (char c : s) out += c == '\r' ? "\\r" : c == '\n' ? "\\n" : c == '\t' ? "\\t" : std::string(1, c);
  return rt::RTrim(out);
}

// One record as dbfread_dump.py prints it.
std::string Line(Table& t) {
  // Each line begins with D for a deleted record or L for a live one, followed by a tab-separated
  // name=value pair per field.
  std::string line = t.Deleted() ? "D" : "L";
  for (size_t i = 0; i < t.FieldCount(); ++i) {
    const FieldDesc& f = t.header().fields[i];
    rt::Value v;
    EXPECT_TRUE(t.FieldGet(i, v).ok()) << f.name;
    std::string raw = t.header().fields.empty() ? "" : std::string(1, f.type);
    std::string shown;
    switch (f.type) {
      case 'C':
        shown = rt::RTrim(v.AsString());
        break;
      // A numeric field whose formatted text is all blanks is shown as "". A filled one is shown
      // with six decimals.
      case 'N':
      case 'F': {
        std::string text;
        EXPECT_TRUE(t.FieldGetFormatted(i, text).ok());
        shown = rt::Trim(text).empty() ? "" : Number(v.AsNumber());
        break;
      }
      // Integer, currency and double fields have no blank form, so they are always printed as a
      // number.
      case 'I':
      case 'Y':
      case 'B':
        shown = Number(v.AsNumber());
        break;
      case 'D':
        shown = Iso(v.AsDate());
        break;
      // The date part comes from the value and the time from the last eight characters of the
      // formatted text, e.g. "2024-05-17 08:30:15". An empty datetime gives "".
      case 'T': {
        std::string text;
        EXPECT_TRUE(t.FieldGetFormatted(i, text).ok());
        shown = v.AsDate().empty() ? "" : Iso(v.AsDate()) + " " + text.substr(text.size() - 8);
        break;
      }
      case 'L':
        shown = v.AsLogic() ? "T" : "F";
        break;
      // General and picture fields are compared only by length, e.g. "bytes:40", never by content.
      case 'G':
      case 'P':
        shown = v.AsString().empty() ? "" : "bytes:" + std::to_string(v.AsString().size());
        break;
      // Every other type, such as memos, is shown as its escaped text.
      default:
        shown = Escaped(v.AsString());
    }
    line += "\t" + f.name + "=" + shown;
  }
  return line;
}

// Live records, then deleted ones, in record order (as dbfread lists them).
std::string Dump(Table& t) {
  // Live and deleted records are collected separately and then joined, so the output follows
  // dbfread's listing whatever the walk's order. The guard ends a walk that never reaches Eof
  // after 1000 records.
  std::string live, deleted;
  EXPECT_TRUE(t.GoTop().ok());
  for (int guard = 0; !t.Eof() && guard < 1000; ++guard) {
    (t.Deleted() ? deleted : live) += Line(t) + "\n";
    EXPECT_TRUE(t.Skip(1).ok());
  }
  return live + deleted;
}

std::string DbfRead(const std::string& file) {
  std::string out;
  // Standard error is merged into the output so that a failing script shows its message in the
  // assertion.
  EXPECT_EQ(0, RunCommand(Python() + "dbfread_dump.py " + file + " 2>&1", &out)) << out;
  // The hidden null flags of Visual FoxPro are no field of the table.
  for (size_t at; (at = out.find("\t_NullFlags=")) != std::string::npos;)
    out.erase(at, out.find('\n', at) - at);
  return out;
}

// Returns the field's value for each record in the current order. Strings are right-trimmed and
// numbers go through Number; the walk stops after 100 records.
std::vector<std::string> Walk(Table& t, const std::string& field) {
  std::vector<std::string> seen;
  EXPECT_TRUE(t.GoTop().ok());
  for (int guard = 0; !t.Eof() && guard < 100; ++guard) {
    rt::Value v;
    EXPECT_TRUE(t.FieldGet(size_t(t.FieldPos(field)), v).ok());
    seen.push_back(v.IsString() ? rt::RTrim(v.AsString()) : Number(v.AsNumber()));
    EXPECT_TRUE(t.Skip(1).ok());
  }
  return seen;
}

class ForeignTables : public ::testing::Test {
 protected:
  // Regenerates the foreign tables in a fresh work directory for every test, so changes made by
  // one test never reach another.
  void SetUp() override {
    SetAnsi(true);
    std::string out;
    ASSERT_EQ(0, RunCommand(Python() + "make_foreign.py " + dir.path() + " 2>&1", &out)) << out;
  }
  // Restores the deleted-records setting, which several tests change, and closes every open table.
  void TearDown() override {
    SetDeleted(true);
    DbCloseAll();
  }
  testsupport::TempWorkDir dir;
};

TEST_F(ForeignTables, EveryFamilyReadsLikeDbfread) {
  // Deleted records are shown so the walk meets every record dbfread lists, deleted ones included.
  SetDeleted(false);
  for (const char* name : {"DB3", "DB4", "FOX2", "VFP", "VFPNOCDX"}) {
    SCOPED_TRACE(name);
    Table t;
    Status s = t.Open(dir.File(std::string(name) + ".DBF"), true, true);
    ASSERT_TRUE(s.ok()) << s.description;
    EXPECT_EQ(DbfRead(dir.File(std::string(name) + ".DBF")), Dump(t));
  }
}

TEST_F(ForeignTables, VisualFoxProFieldsAsText) {
  DBServer server(dir.File("VFP.DBF"), true, true);
  ASSERT_TRUE(server.Used());
  ASSERT_TRUE(server.GoTop());
  const rt::Date day = rt::Date::FromYmd(2024, 5, 17);
  struct Case {
    const char* field;
    std::string text;
  } cases[] = {
      {"NAME", "Alma      "},
      {"CNT", "      -2500"},
      {"PRICE", rt::Str(-5.0, 20, 4)},
      {"RATE", rt::Str(-1.125, 20, 3)},
      {"STAMP", rt::DToC(day) + " 08:30:15"},
      {"OK", "F"},
      {"NOTE", "első jegyzet\r\nmásodik sor"},
      {"PIC", "[OLE object, 40 bytes]"},
  };
  // Expected numeric text is built with rt::Str at the field's width and decimals, so padding and
  // rounding follow the engine's own formatting.
  for (const Case& c : cases) EXPECT_EQ(c.text, server.FieldGetFormatted(c.field)) << c.field;
  // An empty datetime and an empty OLE field.
  ASSERT_TRUE(server.GoTo(3));
  EXPECT_EQ(rt::DToC(rt::Date{}), server.FieldGetFormatted("STAMP"));
  ASSERT_TRUE(server.GoTo(2));
  EXPECT_EQ("", server.FieldGetFormatted("PIC"));
  // Field numbers here start at 1: STAMP, the fifth field listed above, is returned for 5.
  EXPECT_EQ(8u, server.FCount());
  EXPECT_EQ("STAMP", server.FieldName(5));
}

TEST_F(ForeignTables, TheirTagsGiveTheirOrders) {
  SetDeleted(true);  // "barack" is deleted
  Table fox;
  ASSERT_TRUE(fox.Open(dir.File("FOX2.DBF"), true, true).ok());
  // Natural order and the QTY order give the same sequence. The NAME tag sorts without regard to
  // case, so "dió" comes before "körte" and "Meggy" before "Szilva".
  EXPECT_EQ((std::vector<std::string>{"Alma", "körte", "Szilva", "Meggy", "dió"}), Walk(fox, "NAME"));
  ASSERT_TRUE(fox.SetOrder("NAME").ok());
  EXPECT_EQ((std::vector<std::string>{"Alma", "dió", "körte", "Meggy", "Szilva"}), Walk(fox, "NAME"));
  ASSERT_TRUE(fox.SetOrder("QTY").ok());
  EXPECT_EQ((std::vector<std::string>{"Alma", "körte", "Szilva", "Meggy", "dió"}), Walk(fox, "NAME"));
  bool found;
  ASSERT_TRUE(fox.Seek(rt::Value(3.0), false, found).ok());
  EXPECT_TRUE(found);
  EXPECT_EQ(5u, fox.RecNo());
  Table vfp;
  ASSERT_TRUE(vfp.Open(dir.File("VFP.DBF"), true, true).ok());
  ASSERT_TRUE(vfp.SetOrder("NAME").ok());
  // "SZIL" is shorter than the tag's key, yet it still finds the record whose name begins with
  // those letters.
  ASSERT_TRUE(vfp.Seek(rt::Value("SZIL"), false, found).ok());
  EXPECT_TRUE(found);
  EXPECT_EQ(3u, vfp.RecNo());
}

// Records 7 and 8 are the two appends. The second append is never filled, yet its NOTE and PIC
// pointers must also be four zero bytes.
TEST_F(ForeignTables, AppendsLeaveVisualFoxProMemoPointersZero) {
  {
    Table t;
    ASSERT_TRUE(t.Open(dir.File("VFP.DBF"), true, false).ok());
    ASSERT_TRUE(t.Append().ok());
    ASSERT_TRUE(t.FieldPut(size_t(t.FieldPos("NAME")), rt::Value("Új")).ok());
    ASSERT_TRUE(t.FieldPut(size_t(t.FieldPos("CNT")), rt::Value(42.0)).ok());
    ASSERT_TRUE(t.Commit().ok());
    ASSERT_TRUE(t.Append().ok());  // left blank
    ASSERT_TRUE(t.Close().ok());
  }
  std::string bytes = dir.Read("VFP.DBF");
  Table t;
  ASSERT_TRUE(t.Open(dir.File("VFP.DBF"), true, true).ok());
  const DbfHeader& h = t.header();
  for (uint32_t r : {7u, 8u}) {
    // A record's bytes start at headerLen + (r - 1) * recordLen, and a field lies at its offset
    // within the record.
    size_t at = h.headerLen + (r - 1) * h.recordLen;
    for (const char* memo : {"NOTE", "PIC"}) {
      const FieldDesc& f = h.fields[size_t(h.FieldIndex(memo))];
      EXPECT_EQ(std::string(4, '\0'), bytes.substr(at + size_t(f.offset), 4)) << memo << " of record " << r;
    }
  }
  // Other readers see the blank fields of the appended record as empty, and its numbers with six
  // decimals.
  std::string out = DbfRead(dir.File("VFP.DBF"));
  EXPECT_NE(std::string::npos,
            out.find("L\tNAME=Új\tCNT=42.000000\tPRICE=0.000000\tRATE=0.000000\tSTAMP=\tOK=\tNOTE=\tPIC=\n"))
      << out;
  ASSERT_TRUE(t.SetOrder("NAME").ok());
  bool found;
  // The appended record has entered the NAME tag and is found by the upper-case form of its name.
  ASSERT_TRUE(t.Seek(rt::Value("ÚJ"), false, found).ok());
  EXPECT_TRUE(found);
}

TEST_F(ForeignTables, WhatCannotBeReadIsNamed) {
  std::remove(dir.File("DB3.DBT").c_str());
  std::string dbf = dir.Read("DB4.DBF");
  // The version byte is changed so the table claims a format the engine refuses, which must be
  // named in the error.
  dbf[0] = '\x04';  // a dBASE 7 table
  dir.Write("DB7.DBF", dbf);
  struct Case {
    const char* file;
    const char* names;
    const char* says;
  } cases[] = {
      {"DB3.DBF", "DB3.DBT", "cannot open"},
      {"DB7.DBF", "DB7.DBF", "version"},
  };
  // Each failure must leave the server unused and raise exactly one error, naming both the file at
  // fault and the reason.
  for (const Case& c : cases) {
    testsupport::ErrorRecorder errors;
    DBServer server(dir.File(c.file), true, true);
    EXPECT_FALSE(server.Used());
    ASSERT_EQ(1u, errors.errors.size()) << c.file;
    EXPECT_NE(std::string::npos, errors.errors[0]->Description.find(c.names)) << errors.Descriptions();
    EXPECT_NE(std::string::npos, errors.errors[0]->Description.find(c.says)) << errors.Descriptions();
  }
}

}  // namespace
}  // namespace db
