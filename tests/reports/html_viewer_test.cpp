// The HTML viewer on the real browser engine, offscreen: its dialog and
// layout, the sizing rule, loading, printing a page to the private cupsd as
// a PDF, and every message it can show.
#include "reports/html_viewer.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QTcpServer>
#include <QTimer>
#include <QUrl>

#include <filesystem>

#include "cups/capture.h"
#include "platform/gui/pickers.h"
#include "platform/print/pdf_words.h"
#include "platform/spool/spooler.h"
#include "support/scripted_boxes.h"
#include "support/work_dir.h"

namespace reports {
namespace {

const std::string kAccented = "Árvíztűrő tükörfúrógép";

std::string Page(const std::string& body) {
  return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Report</title></head><body>" + body +
         "</body></html>";
}

class HtmlViewerTest : public ::testing::Test {
 protected:
  void TearDown() override { HTMLViewer::SetClock({}); }
  std::vector<std::string> BoxTexts() { return boxes->texts(); }
  testsupport::TempWorkDir dir;
  gui::ScopedScriptedBoxes boxes;
};

// Handles events for ms milliseconds.
void Pump(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// Waits (on the real clock) until the viewer's document is complete.
bool WaitLoaded(HTMLViewer& v, int ms = 60000) {
  for (int waited = 0; !v.lComplete && waited < ms; waited += 20) Pump(20);
  return v.lComplete;
}

TEST_F(HtmlViewerTest, DialogFromItsTemplateWithTheDefaultCaption) {
  dir.Write("a.htm", Page("<p>x</p>"));
  struct Case {
    rt::Value caption;
    std::string expected;
  } cases[] = {{rt::Value(), "display & print HTML"},
               {rt::Value(""), "display & print HTML"},
               {rt::Value(12.0), "display & print HTML"},
               {rt::Value("Price list"), "Price list"}};
  for (const auto& c : cases) {
    HTMLViewer v(nullptr, dir.File("a.htm"), c.caption);
    EXPECT_EQ(c.expected, v.Caption());
    EXPECT_EQ("Print", v.oDCPrintButton->Text());
    EXPECT_EQ("Close", v.oDCOkButton->Text());
    ASSERT_TRUE(v.oDCBrowser->Embedded());
  }
  EXPECT_TRUE(boxes->shown().empty());
}

TEST_F(HtmlViewerTest, SizingRuleKeepsTheEdgeThatIsNotDragged) {
  dir.Write("a.htm", Page("<p>x</p>"));
  HTMLViewer v(nullptr, dir.File("a.htm"));
  struct Case {
    int edge;
    SizingRect proposed, expected;
  } cases[] = {
      {WMSZ_LEFT, {500, 100, 800, 400}, {400, 100, 800, 400}},   // narrower by the left edge
      {WMSZ_RIGHT, {100, 100, 300, 400}, {100, 100, 500, 400}},  // narrower by the right edge
      {WMSZ_TOPRIGHT, {100, 300, 300, 400}, {100, 250, 500, 400}},
      {WMSZ_BOTTOMLEFT, {100, 100, 300, 200}, {-100, 100, 300, 250}},
      {WMSZ_TOP, {0, 350, 600, 400}, {0, 250, 600, 400}},
      {WMSZ_BOTTOM, {0, 100, 600, 120}, {0, 100, 600, 250}},
      {WMSZ_BOTTOMRIGHT, {0, 0, 640, 480}, {0, 0, 640, 480}},  // large enough: unchanged
  };
  for (const auto& c : cases) {
    SizingRect r = c.proposed;
    EXPECT_EQ(1, v.Dispatch(gui::Event{WM_SIZING, uintptr_t(c.edge), intptr_t(&r)})) << c.edge;
    EXPECT_EQ(c.expected.left, r.left) << c.edge;
    EXPECT_EQ(c.expected.top, r.top) << c.edge;
    EXPECT_EQ(c.expected.right, r.right) << c.edge;
    EXPECT_EQ(c.expected.bottom, r.bottom) << c.edge;
  }
  // The window itself cannot be made smaller either.
  v.show();
  v.resize(250, 90);
  EXPECT_EQ(400, v.width());
  EXPECT_EQ(150, v.height());
}

TEST_F(HtmlViewerTest, ButtonsAroundTheMiddleAndTheBrowserFillsTheRest) {
  dir.Write("a.htm", Page("<p>x</p>"));
  HTMLViewer v(nullptr, dir.File("a.htm"));
  v.show();
  v.resize(600, 400);
  QApplication::processEvents();
  QWidget* close = v.oDCOkButton->Widget();
  QWidget* print = v.oDCPrintButton->Widget();
  EXPECT_EQ(300 - close->width() - 10, close->x());
  EXPECT_EQ(310, print->x());
  EXPECT_EQ(400 - 5, close->geometry().bottom() + 1);
  EXPECT_EQ(400 - 5, print->geometry().bottom() + 1);
  EXPECT_EQ(QRect(5, 5, 590, 370), v.oDCBrowser->Container()->geometry());
  // Without a size the dialog's own is used.
  v.oDCBrowser->Container()->setGeometry(0, 0, 10, 10);
  v.ResizeWindow();
  EXPECT_EQ(QRect(5, 5, 590, 370), v.oDCBrowser->Container()->geometry());
}

TEST_F(HtmlViewerTest, AccentedFileInAFolderWithBlanksIsShownAndPrintedAsAPdfWithItsText) {
  std::filesystem::create_directories(dir.File("my reports"));
  std::string file = dir.File("my reports/ár lista.htm");
  dir.Write("my reports/ár lista.htm", Page("<h1>" + kAccented + "</h1><p>Ősz, ünnep, őrség.</p>"));

  {
    // Shown: the three events arrive, and a picture of it is kept.
    HTMLViewer v(nullptr, file, rt::Value(file));
    bool navigated = false;
    v.show();
    for (int i = 0; i < 3000 && !v.lComplete; ++i) {
      Pump(20);
      navigated = navigated || v.lNavigated;
    }
    ASSERT_TRUE(v.lComplete);
    EXPECT_TRUE(navigated);
    EXPECT_FALSE(v.Busy());
    EXPECT_EQ(FileAddress(file), v.oDCBrowser->LocationURL());
    EXPECT_EQ(file, v.Caption());
    // Give the engine a moment to paint before the picture is taken.
    Pump(1000);
    std::filesystem::create_directories(testsupport::ArtifactDir());
    EXPECT_TRUE(v.grab().save(QString::fromStdString(testsupport::ArtifactDir() + "html_viewer.png")));
  }

  ASSERT_EQ("pdfcap", spool::DefaultPrinter());
  HTMLViewer v(nullptr, file);
  v.Print();
  EXPECT_FALSE(v.isVisible());  // closed once printing is done
  EXPECT_FALSE(v.Busy());
  ASSERT_TRUE(v.Printed()) << v.oDCBrowser->LastPrintError();
  std::string pdf;
  ASSERT_TRUE(testcups::WaitForJob("pdfcap", v.oDCBrowser->LastJobId(), &pdf));
  EXPECT_EQ(0u, pdf.rfind("%PDF-", 0));
  dir.Write("printed.pdf", pdf);
  std::string text = testpdf::LayoutText(dir.File("printed.pdf"), 1);
  EXPECT_NE(std::string::npos, text.find(kAccented)) << text;
  EXPECT_NE(std::string::npos, text.find("Ősz, ünnep, őrség.")) << text;
  EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(HtmlViewerTest, PrintHtmlEndsWithTheJobAtTheSpooler) {
  dir.Write("list.htm", Page("<p>" + kAccented + "</p>"));
  EXPECT_TRUE(PrintHTMLFile(nullptr, dir.File("list.htm"), rt::Value("List")));
  EXPECT_TRUE(BoxTexts().empty());
  EXPECT_TRUE(PrintHTML(nullptr, dir.File("list.htm"), rt::Value("List")));
}

TEST_F(HtmlViewerTest, FileThatDoesNotExistIsReportedAndNothingIsPrinted) {
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(PrintHTMLFile(nullptr, dir.File("missing.htm")));
  EXPECT_EQ(std::vector<std::string>{"The file " + dir.File("missing.htm") + " cannot be found."},
            BoxTexts());
  // No wait for a document that never comes.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
}

TEST_F(HtmlViewerTest, EngineThatCannotStartEndsTheDialogWithTwo) {
  setenv("QTWEBENGINEPROCESS_PATH", "/nonexistent/QtWebEngineProcess", 1);
  dir.Write("a.htm", Page("<p>x</p>"));
  HTMLViewer v(nullptr, dir.File("a.htm"));
  unsetenv("QTWEBENGINEPROCESS_PATH");
  EXPECT_EQ(std::vector<std::string>{"Inizialisation error\rIs the Internet-Explorer installed?"},
            BoxTexts());
  EXPECT_EQ(2, v.Show(1));
  EXPECT_FALSE(v.oDCBrowser->Embedded());
}

// A clock that jumps past every limit at each look: a wait runs out at its
// first look at the clock.
int64_t JumpingClock() {
  static int64_t now = 0;
  return now += 181000;
}

TEST_F(HtmlViewerTest, LoadingTimeOut) {
  // The clock passes the limit at its first look, before the document (with
  // a picture from the network, which the viewer does not load) completes.
  QTcpServer silent;
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
  dir.Write("a.htm",
            Page("<p>x</p><img src=\"http://127.0.0.1:" + std::to_string(silent.serverPort()) + "/x.png\">"));
  HTMLViewer v(nullptr, dir.File("a.htm"));
  HTMLViewer::SetClock(JumpingClock);
  v.Navigate(dir.File("a.htm"));
  EXPECT_EQ(std::vector<std::string>{"Timeout loading the document!"}, BoxTexts());
  EXPECT_FALSE(v.lComplete);
  EXPECT_TRUE(v.isVisible());  // the viewer stays open
}

TEST_F(HtmlViewerTest, PrintingTimeOut) {
  std::string rows;
  for (int i = 0; i < 1500; ++i)
    rows += "<tr><td>" + std::to_string(i) + "</td><td>" + kAccented + "</td></tr>";
  dir.Write("a.htm", Page("<table>" + rows + "</table>"));
  spool::SetOutputFolder(dir.File("out/"));
  HTMLViewer v(nullptr, dir.File("a.htm"));
  ASSERT_TRUE(WaitLoaded(v));
  HTMLViewer::SetClock(JumpingClock);
  v.PrintButton();
  EXPECT_EQ(std::vector<std::string>{"Timeout printing the document!"}, BoxTexts());
  // The print itself goes on and still reaches the spooler.
  for (int i = 0; i < 3000 && v.Busy(); ++i) Pump(20);
  EXPECT_FALSE(v.Busy());
  EXPECT_TRUE(v.Printed()) << v.oDCBrowser->LastPrintError();
  spool::SetOutputFolder("");
}

TEST_F(HtmlViewerTest, HtmlPrintPicksAnHtmFileAndShowsIt) {
  dir.Write("a.htm", Page("<p>x</p>"));
  auto* pickers = new gui::ScriptedPickers;
  auto previous = gui::SetPickerService(std::unique_ptr<gui::PickerService>(pickers));
  pickers->Answer(std::nullopt);  // cancelled: nothing opens
  pickers->Answer(dir.File("a.htm"));
  HTMLPrint(nullptr);
  std::string caption;
  QTimer::singleShot(3000, [&] {
    if (auto* v = dynamic_cast<HTMLViewer*>(QApplication::activeModalWidget())) {
      caption = v->Caption();
      v->OkButton();
    }
  });
  HTMLPrint(nullptr);
  ASSERT_EQ(2u, pickers->requests().size());
  EXPECT_FALSE(pickers->requests()[1].folder);
  ASSERT_EQ(1u, pickers->requests()[1].filters.size());
  EXPECT_EQ("*.htm", pickers->requests()[1].filters[0].second);
  EXPECT_EQ(dir.File("a.htm"), caption);
  gui::SetPickerService(std::move(previous));
}

// What a page may load: files of its folder and below (links resolved),
// data held in the page; nothing else.
TEST(LoadAllowed, OnlyThePagesFolderAndBelow) {
  testsupport::TempWorkDir dir;
  std::filesystem::create_directories(dir.File("site/img"));
  std::filesystem::create_directories(dir.File("site2"));
  for (const char* f : {"secret.txt", "site/page.htm", "site/img/a.png", "site2/b.htm"}) dir.Write(f, "x");
  std::filesystem::create_symlink(dir.File("secret.txt"), dir.File("site/out.txt"));
  std::filesystem::create_symlink(dir.File("site/img/a.png"), dir.File("site/in.png"));
  const std::string folder = PageFolder(FileAddress(dir.File("site/page.htm")));
  ASSERT_EQ(dir.File("site/"), folder);
  struct Case {
    std::string url;
    bool allowed;
  } cases[] = {
      {FileAddress(dir.File("site/page.htm")), true},
      {FileAddress(dir.File("site/img/a.png")), true},
      {FileAddress(dir.File("site/in.png")), true},
      {FileAddress(dir.File("site/img/../page.htm")), true},
      {FileAddress(dir.File("secret.txt")), false},
      {FileAddress(dir.File("site/../secret.txt")), false},
      {FileAddress(dir.File("site/out.txt")), false},
      {FileAddress(dir.File("site2/b.htm")), false},  // a folder whose name begins alike
      {FileAddress(dir.File("site/missing.png")), false},
      {"file:///etc/passwd", false},
      {"http://127.0.0.1/x.png", false},
      {"https://example.org/a.css", false},
      {"data:text/plain,abc", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.allowed, LoadAllowed(QUrl(QString::fromStdString(c.url)), folder)) << c.url;
  EXPECT_FALSE(LoadAllowed(QUrl(QString::fromStdString(FileAddress(dir.File("site/page.htm")))), ""));
  EXPECT_EQ("", PageFolder("http://example.org/a.htm"));
}

TEST(FileAddress, AbsoluteAndEscaped) {
  testsupport::TempWorkDir dir;
  EXPECT_EQ("file:///tmp/a%20b/%C3%A1r%C5%91.htm", FileAddress("/tmp/a b/árő.htm"));
  EXPECT_EQ("file://" + dir.File("x%20y.htm"), FileAddress("x y.htm"));
  EXPECT_EQ("http://example.org/a.htm", FileAddress("http://example.org/a.htm"));
}

}  // namespace
}  // namespace reports
