// Shared set-up of the form editor tests: a work directory with the sample
// tables, scripted message boxes, forms added and read back with an
// independent reader (python3-dbfread).
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "forms/tables.h"
#include "forms/type_text.h"
#include "platform/db/error_recorder.h"
#include "platform/db/workarea.h"
#include "platform/runtime/strings.h"
#include "startup/app.h"
#include "support/scripted_boxes.h"
#include "support/work_dir.h"

namespace formtest {

// One record as python3-dbfread reads it: L/D flag and field -> value
// (CR and LF in memos written as \r and \n).
struct DumpedRecord {
  bool deleted = false;
  std::map<std::string, std::string> fields;
};

inline std::vector<DumpedRecord> ReadWithDbfread(const std::string& table) {
  std::string out;
  EXPECT_EQ(0,
            testsupport::RunCommand(
                "/usr/bin/python3 " + testsupport::DbFixtures() + "dbfread_dump.py '" + table + "'", &out));
  std::vector<DumpedRecord> records;
  size_t pos = 0;
  while (pos < out.size()) {
    size_t end = out.find('\n', pos);
    std::string line = out.substr(pos, end - pos);
    pos = end == std::string::npos ? out.size() : end + 1;
    DumpedRecord r;
    r.deleted = line[0] == 'D';
    size_t p = 2;
    while (p < line.size()) {
      size_t tab = line.find('\t', p);
      std::string pair = line.substr(p, tab == std::string::npos ? std::string::npos : tab - p);
      size_t eq = pair.find('=');
      r.fields[pair.substr(0, eq)] = pair.substr(eq + 1);
      p = tab == std::string::npos ? line.size() : tab + 1;
    }
    records.push_back(r);
  }
  return records;
}

// Live records whose FORMNAME is name.
inline std::vector<DumpedRecord> LiveForms(const std::string& table, const std::string& name) {
  std::vector<DumpedRecord> out;
  for (const auto& r : ReadWithDbfread(table))
    if (!r.deleted && r.fields.at("FORMNAME") == name) out.push_back(r);
  return out;
}

class FormFixture : public ::testing::Test {
 protected:
  void SetUp() override { startup::App().Prepare(); }
  void TearDown() override { db::DbCloseAll(); }

  // Appends forms to the table (in this order) through a server of its own.
  void AddForms(const std::vector<std::string>& names) {
    forms::Form form;
    for (const auto& n : names) {
      ASSERT_TRUE(form.Append());
      ASSERT_TRUE(form.FieldPut("FORMNAME", rt::Value(n)));
      ASSERT_TRUE(form.FieldPut("LINES", rt::Value(60.0)));
      ASSERT_TRUE(form.FieldPut("POSITION", rt::Value("@" + n + "@")));
      ASSERT_TRUE(form.Commit());
    }
  }
  std::vector<std::string> BoxTexts() { return boxes->texts(); }

  testsupport::TempWorkDir dir;
  gui::ScopedScriptedBoxes boxes;
};

}  // namespace formtest
