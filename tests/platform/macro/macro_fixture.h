// A work directory with the table PEOPLE selected (one record) and two
// memory variables, for expressions that read fields and variables.
#pragma once
#include <gtest/gtest.h>

#include <cmath>

#include "platform/db/workarea.h"
#include "platform/macro/macro.h"
#include "platform/runtime/memvars.h"
#include "support/work_dir.h"

namespace macro {

class WithPeople : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(db::DbCreate(
        dir.File("PEOPLE.DBF"),
        {{"NAME", 'C', 10, 0}, {"CODE", 'C', 4, 0}, {"N", 'N', 10, 2}, {"D", 'D', 8, 0}, {"L", 'L', 1, 0}}));
    ASSERT_TRUE(db::DbUseArea(dir.File("PEOPLE.DBF"), "", "", false));
    ASSERT_TRUE(db::DbAppend());
    db::FieldPutAlias("PEOPLE", "NAME", rt::Value("Kovács"));
    db::FieldPutAlias("PEOPLE", "CODE", rt::Value("A1"));
    db::FieldPutAlias("PEOPLE", "N", rt::Value(1234.5));
    db::FieldPutAlias("PEOPLE", "D", rt::Value(rt::Date::FromYmd(2024, 1, 31)));
    db::FieldPutAlias("PEOPLE", "L", rt::Value(true));
    ASSERT_TRUE(db::DbCommit());
    rt::MemVarPut("TOTAL", rt::Value(100.0));
    rt::MemVarPut("name", rt::Value("memory"));  // a field of the same name wins
  }
  void TearDown() override {
    db::DbCloseAll();
    rt::MemVarReleaseAll();
  }

  testsupport::TempWorkDir dir;
};

// "C:text", "N:12.5", "D:20240131", "L:.T.", "U:NIL": type and value in one
// comparable text.
inline std::string Shown(const rt::Value& v) {
  switch (v.type()) {
    case rt::Type::String:
      return "C:" + v.AsString();
    case rt::Type::Long:
    case rt::Type::Float: {
      char buf[64];
      std::snprintf(buf, sizeof buf, "N:%.10g", v.AsNumber());
      return buf;
    }
    case rt::Type::Date:
      return "D:" + v.ToText();
    case rt::Type::Logic:
      return std::string("L:") + (v.AsLogic() ? ".T." : ".F.");
    default:
      return "U:" + v.ToText();
  }
}

inline std::string ShownResult(const std::string& text) {
  Failure f;
  Compiled c = Compile(text, &f);
  rt::Value v;
  if (!c || !TryEvaluate(c, v, &f)) return "failed " + std::to_string(f.genCode) + ": " + f.description;
  return Shown(v);
}

}  // namespace macro
