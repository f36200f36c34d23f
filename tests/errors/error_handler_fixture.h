// What the tests of the two error handlers share: a fixture that installs a
// handler as the error block, and the runner of a table of error texts.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/runtime/error.h"
#include "support/scripted_boxes.h"
#include "support/work_dir.h"

namespace errortest {

// Every test runs in a fresh work directory with the handler made by
// makeBlock as the error block and with no network error pending.
class HandlerTest : public testing::Test {
 protected:
  explicit HandlerTest(rt::Value (*makeBlock)()) : makeBlock_(makeBlock) {}
  void SetUp() override {
    oldBlock_ = rt::SetErrorBlock(makeBlock_());
    rt::SetNetErr(false);
  }
  void TearDown() override {
    rt::SetErrorBlock(oldBlock_);
    rt::SetNetErr(false);
  }
  testsupport::TempWorkDir dir_;
  gui::ScopedScriptedBoxes boxes_;
  rt::Value oldBlock_;

 private:
  rt::Value (*makeBlock_)();
};

// An error filled in by `fill` and the text a handler makes of it.
struct TextCase {
  const char* name;
  std::function<void(rt::Error&)> fill;
  std::string text;
};

inline void ExpectTexts(const std::vector<TextCase>& cases, std::string (*textOf)(const rt::Error&)) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rt::Error e;
    c.fill(e);
    EXPECT_EQ(textOf(e), c.text);
  }
}

}  // namespace errortest
