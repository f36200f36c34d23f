// The toolkit's "forms" command started as a user would.
#include <gtest/gtest.h>

#include "forms/toolkit_process.h"
#include "support/work_dir.h"
#include "support/xvfb_display.h"

namespace {

TEST(ToolkitForms, OpensTheBrowserAndWaitsForTheUser) {
  testsupport::TempWorkDir dir;
  testsupport::XvfbDisplay x;
  ASSERT_FALSE(x.Display().empty());
  auto run = formtest::RunToolkit(dir.path(), {"forms"}, 4000, x.Display());
  EXPECT_TRUE(run.running) << run.output;  // the browser stays open until it is closed
  // The form table was made as the program's start makes it.
  EXPECT_TRUE(dir.Exists("FORM.DBF"));
  EXPECT_TRUE(dir.Exists("FORM.CDX"));
}

TEST(ToolkitForms, TakesNoArguments) {
  testsupport::TempWorkDir dir;
  auto run = formtest::RunToolkit(dir.path(), {"forms", "extra"}, 20000);
  EXPECT_EQ(2, run.exitCode);
  EXPECT_NE(std::string::npos, run.output.find("forms takes no arguments")) << run.output;
}

}  // namespace
