// rivodiva-toolkit started as a user starts it: a real process in a fresh
// work directory, offscreen, against the test setup's cupsd and the
// built-in file printer. PDFs are read back with pdftotext.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "article_pages.h"
#include "cups/capture.h"
#include "platform/print/pdf_words.h"
#include "printserver/e2e/server_process.h"
#include "support/comma_locale.h"
#include "support/commands.h"
#include "support/work_dir.h"
#include "support/xvfb_display.h"

namespace fs = std::filesystem;

namespace {

struct ToolRun {
  int exitCode = -1;
  bool crashed = false;
  std::string out, err;
};

QProcessEnvironment Environment(const std::string& tmpDir = "") {
  auto env = QProcessEnvironment::systemEnvironment();  // CUPS_SERVER of the test's cupsd
  env.insert("QT_QPA_PLATFORM", "offscreen");
  if (!tmpDir.empty()) env.insert("TMPDIR", QString::fromStdString(tmpDir));
  return env;
}

ToolRun Toolkit(const std::string& workDir, const QStringList& args, int timeoutMs = 120000,
                const QProcessEnvironment& env = Environment()) {
  QProcess p;
  p.setProcessEnvironment(env);
  p.setWorkingDirectory(QString::fromStdString(workDir));
  p.start(RV_TOOLKIT, args);
  ToolRun r;
  if (!p.waitForStarted(10000)) return r;
  if (!p.waitForFinished(timeoutMs)) {
    p.kill();
    p.waitForFinished();
  }
  r.crashed = p.exitStatus() == QProcess::CrashExit;
  r.exitCode = p.exitCode();
  r.out = p.readAllStandardOutput().toStdString();
  r.err = p.readAllStandardError().toStdString();
  return r;
}

std::string Describe(const ToolRun& r) {
  return "exit " + std::to_string(r.exitCode) + (r.crashed ? " (crashed)" : "") + "\nstdout:\n" + r.out +
         "\nstderr:\n" + r.err;
}

// The PDFs the built-in printer wrote into the work directory's output folder.
std::vector<std::string> BuiltInOutput(const testsupport::TempWorkDir& dir) {
  std::vector<std::string> files;
  if (!fs::exists(dir.File("KWPRINT-OUT"))) return files;
  for (const auto& e : fs::directory_iterator(dir.File("KWPRINT-OUT")))
    if (e.path().extension() == ".pdf") files.push_back(e.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

void SavePng(const std::string& pdf, const std::string& name) {
  const std::string base = testsupport::ArtifactDir() + name;
  testpdf::RunCommand("pdftoppm -png -r 80 -f 1 -l 1 -singlefile '" + pdf + "' '" + base + "'");
  EXPECT_TRUE(fs::exists(base + ".png")) << base;
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t p = 0; (p = text.find(what, p)) != std::string::npos; p += what.size()) ++n;
  return n;
}

// The newest job of a capture queue that is complete, after `before`.
std::string WaitForQueueFile(const std::string& queue, const std::set<std::string>& before) {
  return testcups::WaitForNewFile(testcups::CupsDir() + "out/" + queue, before);
}

std::set<std::string> QueueFiles(const std::string& queue) {
  return testcups::FileNames(testcups::CupsDir() + "out/" + queue);
}

// Every command that opens a window ends at once with exit code 1 and says
// `says`, started with env.
void ExpectWindowCommandsRefuse(const testsupport::TempWorkDir& dir, const QProcessEnvironment& env,
                                const std::string& says) {
  dir.Write("page.html", "<html><body>x</body></html>");
  const QStringList windowCommands[] = {
      {"article-list", "view"},
      {"article-list", "gdi"},
      {"data"},
      {"forms"},
      {"html"},
      {"html", "page.html"},
      {"tree"},
      {"lines", "page.html"},
  };
  for (const QStringList& args : windowCommands) {
    SCOPED_TRACE(args.join(' ').toStdString());
    ToolRun r = Toolkit(dir.path(), args, 30000, env);
    EXPECT_EQ(r.exitCode, 1) << Describe(r);
    EXPECT_NE(r.err.find(says), std::string::npos) << r.err;
  }
}

}  // namespace

TEST(Toolkit, HelpAndWrongCalls) {
  testsupport::TempWorkDir dir(false);
  fs::create_directory(dir.File("FOLDER.DBF"));
  ToolRun help = Toolkit(dir.path(), {"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("article-list print|view|gdi|printer|raw"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("data [TABLE]"), std::string::npos) << help.out;
  struct Case {
    QStringList args;
    const char* says;
  };
  const Case cases[] = {
      {{"nonsense"}, "unknown command"},
      {{"article-list"}, "article-list needs one of"},
      {{"article-list", "sideways"}, "unknown article-list command"},
      {{"article-list", "view", "--printer", "pdfcap"}, "prints on no printer"},
      {{"article-list", "printer", "--printer"}, "--printer needs a value"},
      {{"data", "MISSING.DBF"}, "no table MISSING.DBF"},
      {{"data", "FOLDER.DBF"}, "FOLDER.DBF is a folder, not a file"},
      {{"data", "--colour"}, "unknown option --colour"},
  };
  // Started from a root shell without a session's runtime folder too: the
  // error stays the only line.
  QProcessEnvironment noSession = Environment();
  noSession.remove("XDG_RUNTIME_DIR");
  for (const Case& c : cases) {
    ToolRun r = Toolkit(dir.path(), c.args, 120000, noSession);
    SCOPED_TRACE(c.args.join(' ').toStdString());
    EXPECT_EQ(r.exitCode, 2) << Describe(r);
    // The reason is the first line, and the usage follows it at once.
    const std::string first = r.err.substr(0, r.err.find('\n'));
    EXPECT_EQ(first.rfind("rivodiva-toolkit: ", 0), 0u) << r.err;
    EXPECT_NE(first.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("\nUsage: rivodiva-toolkit "), first.size()) << r.err;
  }
  // A wrong call touches no file.
  for (const char* table : {"ARTICLE.DBF", "ARTICLE.CDX", "FORM.DBF", "FORM.FPT", "FORM.CDX"})
    EXPECT_FALSE(fs::exists(dir.File(table))) << table;
}

// Started from a terminal with no display at all: what only prints still
// prints; what needs a window says so at once instead of waiting on it.
TEST(Toolkit, WithoutAnyDisplayOnlyTheWindowCommandsRefuse) {
  testsupport::TempWorkDir dir(false);
  QProcessEnvironment env = Environment();
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) env.remove(name);
  ExpectWindowCommandsRefuse(dir, env, "needs a display");
  ToolRun printed =
      Toolkit(dir.path(), {"article-list", "printer", "--printer", "KWPRINT-FILE"}, 120000, env);
  EXPECT_EQ(printed.exitCode, 0) << Describe(printed);
  EXPECT_EQ(BuiltInOutput(dir).size(), 1u);
}

TEST(Toolkit, ArticleListThroughTheFormOnTheBuiltInPrinter) {
  testsupport::TempWorkDir dir(false);
  ToolRun r = Toolkit(dir.path(), {"article-list", "printer", "--printer", "KWPRINT-FILE"});
  ASSERT_EQ(r.exitCode, 0) << Describe(r);
  auto pdfs = BuiltInOutput(dir);
  ASSERT_EQ(pdfs.size(), 1u);
  ASSERT_EQ(testpdf::PageCount(pdfs[0]), 2);
  SavePng(pdfs[0], "article-list-page1");
  std::string all;
  const auto words = testpdf::Words(pdfs[0]);
  for (int page = 1; page <= 2; ++page) {
    const std::string text = testpdf::LayoutText(pdfs[0], page);
    all += text;
    // The header on every page, with its page number right-aligned in 3 columns.
    EXPECT_NE(text.find("List of articles"), std::string::npos);
    EXPECT_TRUE(articletest::HasPageNumber(words.at(size_t(page - 1)), page)) << text;
    EXPECT_NE(text.find("art.number description"), std::string::npos);
  }
  // The footer once, on the last page, with the number of articles.
  EXPECT_EQ(Count(all, "Total of articles:"), 1);
  EXPECT_EQ(Count(testpdf::LayoutText(pdfs[0], 2), "Total of articles:"), 1) << all;
  const auto& last = words.back();
  bool total = false;
  for (size_t i = 0; i + 3 < last.size(); ++i)
    total = total || (last[i].text == "Total" && last[i + 3].text == "100" &&
                      std::abs(last[i + 3].xMax - last[i + 2].xMax - 7 * 6.0) <
                          0.6);  // a blank, then 100 right in 6 of 7 columns
  EXPECT_TRUE(total);
  // Every article once, each on a line of its own.
  for (int i = 1; i <= 100; ++i)
    EXPECT_EQ(Count(all, "Description of article " + std::to_string(i) + " "), 1) << i;

  // Positions are lines of 80 columns at 12 characters per inch (6 points a
  // column), measured from the header's rule of 78 dashes in column 1: the
  // number ends in column 10, the description starts in column 12, the
  // price ends by column 80.
  auto pages = testpdf::Words(pdfs[0]);
  int positions = 0;
  for (const auto& page : pages) {
    double left = -1;
    for (const auto& w : page)
      if (w.text == std::string(78, '-')) left = w.xMin;
    ASSERT_GE(left, 0);
    for (size_t i = 0; i + 5 < page.size(); ++i)
      if (page[i + 1].text == "Description" && page[i + 3].text == "article") {
        ++positions;
        const auto& number = page[i];
        const auto& price = page[i + 5];  // after "Description of article N"
        SCOPED_TRACE(number.text);
        EXPECT_NEAR(number.xMax, left + 10 * 6.0, 0.6);
        EXPECT_NEAR(page[i + 1].xMin, left + 11 * 6.0, 0.6);
        EXPECT_NEAR(page[i + 1].xMax - page[i + 1].xMin, 11 * 6.0, 0.6);
        EXPECT_NEAR(price.yMax, number.yMax, 0.5);
        EXPECT_LE(price.xMax, left + 80 * 6.0 + 0.6);
        EXPECT_GT(price.xMin, left + 66 * 6.0);
      }
  }
  EXPECT_EQ(positions, 100);
  // TextBlock2Array's empty entries: "title CR LF CR LF caption" becomes
  // title, two empty lines, caption (the LF CR in the middle is one line end).
  const auto& p1 = pages[0];
  double titleY = 0, captionY = 0;
  for (const auto& w : p1) {
    if (w.text == "List" && !titleY) titleY = w.yMax;
    if (w.text == "art.number") captionY = w.yMax;
  }
  const double line = (1200 / 6 - 2) * 72.0 / 1200;  // 6 lines per inch, less 2 pixels at 1200 dpi
  EXPECT_NEAR(captionY - titleY, 3 * line, 0.3);
}

TEST(Toolkit, ArticleListOnACupsQueue) {
  testsupport::TempWorkDir dir(false);
  for (const char* what : {"printer", "raw"}) {
    SCOPED_TRACE(what);
    auto before = QueueFiles("pdfcap");
    ToolRun r = Toolkit(dir.path(), {"article-list", what, "--printer", "pdfcap"});
    ASSERT_EQ(r.exitCode, 0) << Describe(r);
    std::string file = WaitForQueueFile("pdfcap", before);
    ASSERT_FALSE(file.empty());
    const std::string text = testpdf::RunCommand("pdftotext -layout '" + file + "' - 2>/dev/null");
    EXPECT_NE(text.find("Description of article 100"), std::string::npos) << text.substr(0, 2000);
    EXPECT_NE(text.find("Total of articles:"), std::string::npos);
  }
  ToolRun bad = Toolkit(dir.path(), {"article-list", "printer", "--printer", "NO-SUCH-QUEUE"});
  EXPECT_EQ(bad.exitCode, 1) << Describe(bad);
  EXPECT_NE(bad.err.find("NO-SUCH-QUEUE"), std::string::npos);
}

TEST(Toolkit, ArticleListToAPort) {
  testsupport::TempWorkDir dir(false);
  // A port that is not there: a failure with its reason, and nothing made.
  ToolRun missing = Toolkit(dir.path(), {"article-list", "print", "--port", dir.File("port.txt").c_str()});
  EXPECT_EQ(missing.exitCode, 1) << Describe(missing);
  EXPECT_NE(missing.err.find("cannot open the port " + dir.File("port.txt")), std::string::npos)
      << missing.err;
  EXPECT_FALSE(fs::exists(dir.File("port.txt")));
  dir.Write("port.txt", "");
  ToolRun r = Toolkit(dir.path(), {"article-list", "print", "--port", dir.File("port.txt").c_str()});
  ASSERT_EQ(r.exitCode, 0) << Describe(r);
  const std::string bytes = dir.Read("port.txt");
  EXPECT_EQ(Count(bytes, "\r\n"), Count(bytes, "\n"));
  EXPECT_EQ(Count(bytes, "Description of article "), 100);
  EXPECT_NE(bytes.find("Total of articles:    100\r\n"), std::string::npos);
  EXPECT_NE(bytes.find("Page   1"), std::string::npos);
  // A port that cannot be opened is a failure with its reason.
  ToolRun bad = Toolkit(dir.path(), {"article-list", "print", "--port", "/nonexistent-folder/lp0"});
  EXPECT_EQ(bad.exitCode, 1) << Describe(bad);
  EXPECT_NE(bad.err.find("/nonexistent-folder/lp0"), std::string::npos) << bad.err;
}

// Offscreen (as a service runs it) a window would wait for ever: the
// commands that open one say so and end.
TEST(Toolkit, OffscreenTheWindowCommandsRefuse) {
  testsupport::TempWorkDir dir(false);
  ExpectWindowCommandsRefuse(dir, Environment(), "needs a visible display");
  // Nothing was made for a command that did not run.
  EXPECT_FALSE(fs::exists(dir.File("ARTICLE.DBF")));
}

TEST(Toolkit, PreviewCommandsShowTheirDialogAndCleanUp) {
  testsupport::TempWorkDir dir(false);
  fs::create_directories(dir.File("tmp"));
  testsupport::XvfbDisplay x;
  ASSERT_FALSE(x.Display().empty());
  for (const char* what : {"view", "gdi"}) {
    SCOPED_TRACE(what);
    QProcess p;
    QProcessEnvironment env = Environment(dir.File("tmp"));
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("DISPLAY", QString::fromStdString(x.Display()));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(QString::fromStdString(dir.path()));
    p.start(RV_TOOLKIT, {"article-list", what});
    ASSERT_TRUE(p.waitForStarted(10000));
    // The preview waits for the user; the temporary file of "gdi" is there meanwhile.
    auto hasPrt = [&] {
      for (const auto& e : fs::directory_iterator(dir.File("tmp")))
        if (e.path().extension() == ".PRT") return true;
      return false;
    };
    const bool prt = std::string(what) == "view" ? hasPrt() : testsupport::WaitUntil(hasPrt, 6000);
    EXPECT_FALSE(p.waitForFinished(1500)) << p.readAllStandardError().toStdString();
    EXPECT_EQ(prt, std::string(what) == "gdi");
    ::kill(pid_t(p.processId()), SIGTERM);  // as the user closing the window
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_TRUE(fs::is_empty(dir.File("tmp")));
  }
}

TEST(Toolkit, NeverStartsThePrintServer) {
  testsupport::TempWorkDir dir(false);
  // Settings that make the print server start by itself, and a job waiting.
  fs::create_directories(dir.File("jobs"));
  std::ofstream(dir.File("KWVAROZE.CFG"), std::ios::binary)
      << e2e::SettingsRecord({dir.File("jobs/"), "rawcap", "2", "", 0, -1, -1});
  std::ofstream(dir.File("jobs/U0001.PRN"), std::ios::binary) << "a job\r\n\f";
  auto before = QueueFiles("rawcap");
  ToolRun r = Toolkit(dir.path(), {"article-list", "printer", "--printer", "KWPRINT-FILE"});
  ASSERT_EQ(r.exitCode, 0) << Describe(r);
  ToolRun d = Toolkit(dir.path(), {"data", "ARTICLE.DBF", "--printer", "KWPRINT-FILE"});
  ASSERT_EQ(d.exitCode, 0) << Describe(d);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_TRUE(fs::exists(dir.File("jobs/U0001.PRN")));
  EXPECT_EQ(QueueFiles("rawcap"), before);
  for (const auto& e : fs::directory_iterator(dir.File("jobs")))
    EXPECT_EQ(e.path().filename().string(), "U0001.PRN");
}

TEST(Toolkit, DataPrintsATableOfAnotherXBaseTool) {
  testsupport::TempWorkDir dir(false);
  fs::copy_file(std::string(RV_SOURCE_DIR) + "/tests/platform/db/fixtures/golden-other-engine/INCR.dbf",
                dir.File("INCR.dbf"));
  fs::copy_file(std::string(RV_SOURCE_DIR) + "/tests/platform/db/fixtures/golden-other-engine/INCR.fpt",
                dir.File("INCR.fpt"));
  fs::copy_file(std::string(RV_SOURCE_DIR) + "/tests/platform/db/fixtures/golden-other-engine/INCR.cdx",
                dir.File("INCR.cdx"));
  ToolRun r = Toolkit(dir.path(), {"data", "INCR.dbf", "--printer", "KWPRINT-FILE"});
  ASSERT_EQ(r.exitCode, 0) << Describe(r);
  auto pdfs = BuiltInOutput(dir);
  ASSERT_EQ(pdfs.size(), 1u);
  SavePng(pdfs[0], "data-table-page1");
  const int pages = testpdf::PageCount(pdfs[0]);
  ASSERT_GT(pages, 1);
  const std::string first = testpdf::LayoutText(pdfs[0], 1);
  for (const char* caption : {"Name", "Amount", "Day", "Note", "INCR.dbf", "Seite 1"})
    EXPECT_NE(first.find(caption), std::string::npos) << caption << "\n" << first;
  EXPECT_NE(testpdf::LayoutText(pdfs[0], pages).find("Seite " + std::to_string(pages)), std::string::npos);
  // Nothing of the input is changed.
  EXPECT_EQ(
      fs::file_size(dir.File("INCR.dbf")),
      fs::file_size(std::string(RV_SOURCE_DIR) + "/tests/platform/db/fixtures/golden-other-engine/INCR.dbf"));
}

// An office's Hungarian locale writes numbers with a comma: the amounts of
// a table still read as they are stored, and its dates follow the locale.
TEST(Toolkit, DataUnderACommaLocaleReadsTheAmountsWhole) {
  const std::string locales = testsupport::CommaLocaleDir();
  ASSERT_FALSE(locales.empty()) << "localedef could not build " << testsupport::kCommaLocale;
  testsupport::TempWorkDir dir(false);
  fs::copy_file(std::string(RV_SOURCE_DIR) + "/tests/platform/db/fixtures/golden-other-engine/INCR.dbf",
                dir.File("INCR.dbf"));
  fs::copy_file(std::string(RV_SOURCE_DIR) + "/tests/platform/db/fixtures/golden-other-engine/INCR.fpt",
                dir.File("INCR.fpt"));
  QProcessEnvironment env = Environment();
  env.insert("LOCPATH", QString::fromStdString(locales));
  env.insert("LC_ALL", testsupport::kCommaLocale);
  ToolRun r = Toolkit(dir.path(), {"data", "INCR.dbf", "--printer", "KWPRINT-FILE"}, 120000, env);
  ASSERT_EQ(r.exitCode, 0) << Describe(r);
  auto pdfs = BuiltInOutput(dir);
  ASSERT_EQ(pdfs.size(), 1u);
  const std::string first = testpdf::LayoutText(pdfs[0], 1);
  // The first two records: 328.48 on 29 March 2017, 112.81 on 15 January 2014.
  for (const char* stored : {"328.48", "112.81", "2017-03-29", "2014-01-15"})
    EXPECT_NE(first.find(stored), std::string::npos) << stored << "\n" << first;
}

TEST(Toolkit, DataReportsWhatItCannotDo) {
  testsupport::TempWorkDir dir(false);
  dir.Write("BROKEN.DBF", std::string(40, 'x'));
  ToolRun broken = Toolkit(dir.path(), {"data", "BROKEN.DBF", "--printer", "KWPRINT-FILE"});
  EXPECT_EQ(broken.exitCode, 1) << Describe(broken);
  EXPECT_EQ(Count(broken.err, "rivodiva-toolkit: "), 1) << broken.err;
  dir.Write("p.txt", "");
  ToolRun run = Toolkit(dir.path(), {"article-list", "print", "--port", dir.File("p.txt").c_str()});
  ASSERT_EQ(run.exitCode, 0);
  ToolRun printer = Toolkit(dir.path(), {"data", "ARTICLE.DBF", "--printer", "NO-SUCH-QUEUE"});
  EXPECT_EQ(printer.exitCode, 1) << Describe(printer);
  EXPECT_NE(printer.err.find("the printer NO-SUCH-QUEUE is not known"), std::string::npos) << printer.err;
  // A spooler that cannot be asked is not a printer it does not know.
  QProcessEnvironment noSpooler = Environment();
  noSpooler.insert("CUPS_SERVER", QString::fromStdString(dir.File("no-scheduler.sock")));
  ToolRun away = Toolkit(dir.path(), {"data", "ARTICLE.DBF", "--printer", "pdfcap"}, 120000, noSpooler);
  EXPECT_EQ(away.exitCode, 1) << Describe(away);
  EXPECT_NE(away.err.find("the spooler cannot be reached: no scheduler answers at " +
                          dir.File("no-scheduler.sock")),
            std::string::npos)
      << away.err;
  EXPECT_TRUE(BuiltInOutput(dir).empty());
}

TEST(Toolkit, PrintingCommandsNameTheFileTheBuiltInPrinterWrote) {
  struct Case {
    QStringList args;
    std::string what;  // how the command names what it sent
  };
  const Case cases[] = {
      {{"article-list", "printer", "--printer", "KWPRINT-FILE"}, "the article list"},
      {{"article-list", "raw", "--printer", "KWPRINT-FILE"}, "the article list"},
      {{"data", "ARTICLE.DBF", "--printer", "KWPRINT-FILE"}, "the table ARTICLE.DBF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    testsupport::TempWorkDir dir(false);
    // The sample tables come with the first article list.
    if (c.args[0] == "data") {
      ASSERT_EQ(Toolkit(dir.path(), {"article-list", "printer", "--printer", "KWPRINT-FILE"}).exitCode, 0);
    }
    fs::remove_all(dir.File("KWPRINT-OUT"));
    ToolRun r = Toolkit(dir.path(), c.args);
    ASSERT_EQ(r.exitCode, 0) << Describe(r);
    const auto pdfs = BuiltInOutput(dir);
    ASSERT_EQ(pdfs.size(), 1u) << Describe(r);
    EXPECT_EQ(r.out, c.what + " sent to KWPRINT-FILE: " + pdfs[0] + "\n");
  }
}
