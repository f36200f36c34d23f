// A work directory prepared as the program's start leaves it (FORM and
// ARTICLE with their seed rows), scripted message boxes, and a way to add
// forms of one's own.
#pragma once
#include <gtest/gtest.h>

#include "forms/tables.h"
#include "platform/db/workarea.h"
#include "platform/runtime/memvars.h"
#include "startup/app.h"
#include "support/scripted_boxes.h"
#include "support/work_dir.h"

namespace forms {

class WithForms : public ::testing::Test {
 protected:
  void SetUp() override {
    startup::App().Prepare();
    rt::MemVarPut("S", rt::Value(1.0));
    rt::MemVarPut("TOTAL", rt::Value(100.0));
  }
  void TearDown() override {
    db::DbCloseAll();
    rt::MemVarReleaseAll();
  }

  void AddForm(const std::string& name, const std::string& header, const std::string& position = "",
               const std::string& footer = "") {
    Form form;
    ASSERT_TRUE(form.Append());
    ASSERT_TRUE(form.FieldPut("FORMNAME", rt::Value(name)));
    ASSERT_TRUE(form.FieldPut("LINES", rt::Value(10.0)));
    ASSERT_TRUE(form.FieldPut("PHEADER", rt::Value(header)));
    ASSERT_TRUE(form.FieldPut("POSITION", rt::Value(position)));
    ASSERT_TRUE(form.FieldPut("PFOOTER", rt::Value(footer)));
    ASSERT_TRUE(form.Commit());
  }

  std::vector<std::string> BoxTexts() { return boxes->texts(); }

  testsupport::TempWorkDir dir;
  gui::ScopedScriptedBoxes boxes;
};

}  // namespace forms
