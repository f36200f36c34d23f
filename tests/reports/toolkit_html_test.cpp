// The toolkit's "html" and "html-print" commands started as a user would;
// html-print ends with the page at the private cupsd's default printer.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <unistd.h>

#include "cups/capture.h"
#include "forms/toolkit_process.h"
#include "platform/print/pdf_words.h"
#include "support/work_dir.h"

namespace {

std::set<std::string> Captured() {
  std::set<std::string> files;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(testcups::CupsDir() + "out/pdfcap", ec))
    if (e.path().extension() == ".prn") files.insert(e.path().string());
  return files;
}

TEST(ToolkitHtml, HtmlPrintSendsTheFileToTheDefaultPrinterAndEnds) {
  testsupport::TempWorkDir dir;
  dir.Write("ár lista.htm", "<html><head><meta charset=\"utf-8\"></head><body><p>Tűzőgép ára: 1200 Ft</p></body></html>");
  auto before = Captured();
  auto run = formtest::RunToolkit(dir.path(), {"html-print", "ár lista.htm"}, 120000);
  ASSERT_FALSE(run.running);
  ASSERT_EQ(0, run.exitCode) << run.output;
  std::string arrived;
  for (int i = 0; i < 500 && arrived.empty(); ++i) {
    for (const auto& f : Captured())
      if (!before.count(f)) arrived = f;
    if (arrived.empty()) usleep(20000);
  }
  ASSERT_FALSE(arrived.empty());
  EXPECT_NE(std::string::npos, testpdf::LayoutText(arrived, 1).find("Tűzőgép ára: 1200 Ft"));
}

TEST(ToolkitHtml, WrongCallsAndMissingFiles) {
  testsupport::TempWorkDir dir;
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string says;
  } cases[] = {{{"html-print"}, 2, "html-print needs a file"},
               {{"html-print", "nowhere.htm"}, 2, "no such file: nowhere.htm"},
               {{"html", "nowhere.htm"}, 2, "no such file: nowhere.htm"},
               {{"html", "a.htm", "b.htm"}, 2, "only one file"}};
  for (const auto& c : cases) {
    auto run = formtest::RunToolkit(dir.path(), c.args, 20000);
    EXPECT_EQ(c.exitCode, run.exitCode) << c.args[0];
    EXPECT_NE(std::string::npos, run.output.find(c.says)) << run.output;
  }
}

TEST(ToolkitHtml, HtmlShowsTheFileUntilTheUserClosesIt) {
  testsupport::TempWorkDir dir;
  dir.Write("a.htm", "<html><body><p>x</p></body></html>");
  auto run = formtest::RunToolkit(dir.path(), {"html", "a.htm"}, 5000);
  EXPECT_TRUE(run.running) << run.output;
}

}  // namespace
