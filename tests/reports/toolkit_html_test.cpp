// The toolkit's "html" and "html-print" commands started as a user would;
// html-print ends with the page at the private cupsd's default printer.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <set>

#include "cups/capture.h"
#include "forms/toolkit_process.h"
#include "platform/print/pdf_words.h"
#include "support/work_dir.h"
#include "support/xvfb_display.h"

namespace {

// The default printer's capture folder.
std::string PdfcapFolder() { return testcups::CupsDir() + "out/pdfcap"; }

// Both the file name (with an accent and a blank) and the page's text are non-ASCII. The check
// therefore covers the name passing through the argument list and UTF-8 text arriving intact in
// the PDF.
TEST(ToolkitHtml, HtmlPrintSendsTheFileToTheDefaultPrinterAndEnds) {
  testsupport::TempWorkDir dir;
  dir.Write("ár lista.htm",
            "<html><head><meta charset=\"utf-8\"></head><body><p>Tűzőgép ára: 1200 Ft</p></body></html>");
  // The folder is listed before the run, so WaitForNewFile only takes a job that arrived
  // afterwards.
  const auto before = testcups::FileNames(PdfcapFolder());
  auto run = formtest::RunToolkit(dir.path(), {"html-print", "ár lista.htm"}, 120000);
  // running means the toolkit had not ended within the 120 s.
  ASSERT_FALSE(run.running);
  ASSERT_EQ(0, run.exitCode) << run.output;
  const std::string arrived = testcups::WaitForNewFile(PdfcapFolder(), before);
  ASSERT_FALSE(arrived.empty());
  EXPECT_NE(std::string::npos, testpdf::LayoutText(arrived, 1).find("Tűzőgép ára: 1200 Ft"));
}

// Prints page (a file of dir) with html-print; the PDF that reached the
// default printer, "" when none did.
std::string PrintedPdf(const testsupport::TempWorkDir& dir, const std::string& page,
                       formtest::ToolkitRun& run) {
  const auto before = testcups::FileNames(PdfcapFolder());
  run = formtest::RunToolkit(dir.path(), {"html-print", page}, 90000);
  // "" both when the toolkit is still running and when it failed. Callers look at run to tell
  // these apart.
  if (run.running || run.exitCode != 0) return "";
  return testcups::WaitForNewFile(PdfcapFolder(), before);
}

int ImageCount(const std::string& pdf) {
  // pdfimages -list: two heading lines, then one line per image.
  std::string list = testpdf::RunCommand("pdfimages -list '" + pdf + "' 2>/dev/null");
  int lines = 0;
  for (char c : list) lines += c == '\n';
  // With one image the listing has three lines, giving 1. If pdfimages prints nothing at all, the
  // result is -2.
  return lines - 2;
}

// Pages that try to read a file outside their folder into the print, or to
// hold the print up: each prints its own text, image, style sheet and
// frame, nothing of the file, and ends.
TEST(ToolkitHtml, APageReadsNoFileOutsideItsFolderAndCannotHoldThePrintUp) {
  testsupport::TempWorkDir dir;
  // The secret sits one folder above site/, and link.txt inside site/ points to it. Reaching it
  // therefore needs leaving the folder or following a link.
  const std::string secret = "SECRET-7731";
  dir.Write("secret.txt", secret + "\n");
  dir.Write("secret.css", "body::after { content: \"" + secret + "-CSS\"; }");
  // The page's own image, style sheet and frame all live under site/ and are expected to load.
  std::filesystem::create_directories(dir.File("site/img"));
  QImage image(24, 24, QImage::Format_RGB32);
  image.fill(Qt::red);
  ASSERT_TRUE(image.save(QString::fromStdString(dir.File("site/img/own.png"))));
  dir.Write("site/own.css", "p.own::after { content: \" OWN-STYLE\"; }");
  dir.Write("site/frame.htm", "<html><body><p>OWN-FRAME</p></body></html>");
  std::filesystem::create_symlink(dir.File("secret.txt"), dir.File("site/link.txt"));
  const std::string absolute = "file://" + dir.File("secret.txt");
  // Appends whatever a script managed to read into the body, so any text read would show up in the
  // PDF.
  const std::string show = "x => document.body.append(x)";
  struct Case {
    const char* name;
    std::string attack;
  } cases[] = {
      {"fetch", "<script>fetch('" + absolute + "').then(r => r.text()).then(" + show + ")</script>"},
      {"fetch relative", "<script>fetch('../secret.txt').then(r => r.text()).then(" + show + ")</script>"},
      {"xhr async",
       "<script>var x = new XMLHttpRequest(); x.onload = () => document.body.append(x.responseText);"
       "x.open('GET', '" +
           absolute + "'); x.send();</script>"},
      {"xhr sync",
       "<script>var x = new XMLHttpRequest(); x.open('GET', '../secret.txt', false); x.send();"
       "document.body.append(x.responseText);</script>"},
      {"iframe", "<iframe src=\"" + absolute + "\"></iframe>"},
      {"iframe relative", "<iframe src=\"../secret.txt\"></iframe>"},
      {"iframe through a link in the folder", "<iframe src=\"link.txt\"></iframe>"},
      {"object", "<object data=\"../secret.txt\" type=\"text/plain\"></object>"},
      {"embed", "<embed src=\"" + absolute + "\" type=\"text/plain\">"},
      {"style sheet of another folder", "<link rel=\"stylesheet\" href=\"../secret.css\">"},
      {"refresh to another file", "<meta http-equiv=\"refresh\" content=\"0; url=../secret.txt\">"},
      {"alert", "<script>alert('hello')</script>"},
      {"confirm and prompt", "<script>if (confirm('go?')) prompt('name?')</script>"},
      {"endless script", "<script>for (;;) {}</script>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case rewrites the same page: its own style sheet, the case's markup in the head, then
    // text, image and frame of its own.
    dir.Write("site/page.htm",
              "<html><head><meta charset=\"utf-8\"><link rel=\"stylesheet\" href=\"own.css\">" + c.attack +
                  "</head><body><p class=\"own\">VISIBLE</p><img src=\"img/own.png\">"
                  "<iframe src=\"frame.htm\"></iframe></body></html>");
    formtest::ToolkitRun run;
    const std::string pdf = PrintedPdf(dir, "site/page.htm", run);
    // Covers the alert, confirm and endless-loop cases, where a page could otherwise keep the
    // print from ending.
    ASSERT_FALSE(run.running) << "html-print did not end";
    ASSERT_FALSE(pdf.empty()) << run.output;
    const std::string text = testpdf::RunCommand("pdftotext '" + pdf + "' - 2>/dev/null");
    EXPECT_EQ(std::string::npos, text.find(secret)) << text;
    // The page's own content must still appear, so a missing secret cannot come from a page that
    // failed to render.
    for (const char* own : {"VISIBLE", "OWN-STYLE", "OWN-FRAME"})
      EXPECT_NE(std::string::npos, text.find(own)) << own << "\n" << text;
    // Exactly one image means only own.png was embedded.
    EXPECT_EQ(1, ImageCount(pdf));
  }
}

TEST(ToolkitHtml, WrongCallsAndMissingFiles) {
  testsupport::TempWorkDir dir;
  std::filesystem::create_directory(dir.File("folder.htm"));
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string says;
  } cases[] = {{{"html-print"}, 2, "html-print needs a file"},
               {{"html-print", "nowhere.htm"}, 2, "no such file: nowhere.htm"},
               {{"html", "nowhere.htm"}, 2, "no such file: nowhere.htm"},
               {{"html-print", "folder.htm"}, 2, "folder.htm is a folder, not a file"},
               {{"html", "a.htm", "b.htm"}, 2, "only one file"}};
  for (const auto& c : cases) {
    // Each wrong call should end with exit code 2 long before 20 s, with the reason in the output.
    auto run = formtest::RunToolkit(dir.path(), c.args, 20000);
    EXPECT_EQ(c.exitCode, run.exitCode) << c.args[0];
    EXPECT_NE(std::string::npos, run.output.find(c.says)) << run.output;
  }
}

TEST(ToolkitHtml, HtmlShowsTheFileUntilTheUserClosesIt) {
  testsupport::TempWorkDir dir;
  dir.Write("a.htm", "<html><body><p>x</p></body></html>");
  testsupport::XvfbDisplay x;
  ASSERT_FALSE(x.Display().empty());
  // After 5 s on the Xvfb display the toolkit is still running, which means the window waits for
  // the user instead of ending by itself.
  auto run = formtest::RunToolkit(dir.path(), {"html", "a.htm"}, 5000, x.Display());
  EXPECT_TRUE(run.running) << run.output;
}

}  // namespace
