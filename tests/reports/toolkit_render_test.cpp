// The toolkit commands doc, port, lines and tree, started as a user starts
// them: the program in a fresh work directory, offscreen, on the built-in
// file printer (or the private cupsd for the port copy as a raw job).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <unistd.h>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>

#include "cups/capture.h"
#include "platform/print/pdf_words.h"
#include "support/commands.h"
#include "support/work_dir.h"

namespace fs = std::filesystem;
using testsupport::TempWorkDir;

namespace {

struct Outcome {
  int status;
  std::string out;
};

// Runs the toolkit in the current directory; output and errors together.
Outcome Toolkit(const std::string& args) {
  const std::string program = std::string(std::getenv("RV_BINARY_DIR")) + "/rivodiva-toolkit";
  std::string out;
  FILE* p = popen(("QT_QPA_PLATFORM=offscreen RV_SCRIPTED_BOXES=/dev/null RV_SCRIPTED_BOXES_LOG=boxes.log '" +
                   program + "' " + args + " 2>&1")
                      .c_str(),
                  "r");
  char buf[4096];
  while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  int status = pclose(p);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// A settings file naming a printer (without a folder the server would not
// start by itself).
void Settings(const TempWorkDir& dir, const std::string& printer, bool toFile = false,
              const std::string& folder = "") {
  std::string bytes(1050, '\0');
  const uint32_t magic = 0x5F3E4A05;
  std::memcpy(&bytes[0], &magic, 4);
  const int32_t margins[] = {10000, 20000, 10000, 10000};
  std::memcpy(&bytes[518], margins, sizeof margins);
  bytes[534] = toFile ? 1 : 0;
  const int32_t interval = 100;
  std::memcpy(&bytes[536], &interval, 4);
  bytes.replace(4, 11, "Courier New");
  bytes.replace(259, folder.size(), folder);
  bytes.replace(540, printer.size(), printer);
  bytes.replace(795, 1, "1");
  dir.Write("KWVAROZE.CFG", bytes);
}

std::vector<std::string> Pdfs(const std::string& folder) {
  std::vector<std::string> files;
  if (fs::exists(folder))
    for (auto& e : fs::directory_iterator(folder))
      if (e.path().extension() == ".pdf") files.push_back(e.path().string());
  return files;
}

// The newest job file of a capture queue, waiting up to 5 s for one that
// arrived after the test started.
std::set<std::string> Captures(const std::string& queue) {
  std::set<std::string> names;
  for (auto& e : fs::directory_iterator(testcups::CupsDir() + "out/" + queue))
    if (e.path().extension() == ".prn") names.insert(e.path().string());
  return names;
}

// A capture of the queue that was not there `before` and that `isOurs`
// accepts (other tests may print on the same queue meanwhile); "" when none
// comes within 10 s.
std::string NewCapture(const std::string& queue, const std::set<std::string>& before,
                       const std::function<bool(const std::string& path)>& isOurs) {
  std::string found;
  testsupport::WaitUntil(
      [&] {
        for (const std::string& name : Captures(queue))
          if (!before.count(name) && isOurs(name)) found = name;
        return !found.empty();
      },
      10000);
  return found;
}

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Runs "lines ARGS" on the built-in printer: the words of the one page it
// printed, each followed by a blank ("" when it printed no single page).
std::string LinesPrinted(const TempWorkDir& dir, const std::string& args, std::string& pdf) {
  Outcome run = Toolkit("lines " + args);
  EXPECT_EQ(run.status, 0) << run.out;
  auto pdfs = Pdfs(dir.path() + "KWPRINT-OUT");
  EXPECT_EQ(pdfs.size(), 1u) << run.out;
  if (pdfs.size() != 1) return "";
  pdf = pdfs[0];
  auto pages = testpdf::Words(pdf);
  EXPECT_EQ(pages.size(), 1u);
  if (pages.size() != 1) return "";
  std::string text;
  for (const auto& w : pages[0]) text += w.text + " ";
  return text;
}

}  // namespace

TEST(ToolkitRender, DocPrintsOnTheSettingsPrinter) {
  TempWorkDir dir;
  Settings(dir, "KWPRINT-FILE");
  dir.Write("doc.txt", "<%H:12><%FB>Heading\r\nbody<%P>next page\r\n");
  Outcome run = Toolkit("doc doc.txt");
  EXPECT_EQ(run.status, 0) << run.out;
  auto pdfs = Pdfs(dir.path() + "KWPRINT-OUT");
  ASSERT_EQ(pdfs.size(), 1u) << run.out;
  EXPECT_NE(run.out.find(pdfs[0]), std::string::npos) << run.out;
  auto pages = testpdf::Words(pdfs[0]);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0][0].text, "Heading");
  EXPECT_EQ(pages[1][0].text, "next");
  testpdf::RunCommand("pdftoppm -png -r 60 -f 1 -l 1 -singlefile '" + pdfs[0] + "' '" +
                      testsupport::ArtifactDir() + "toolkit-doc'");

  // Print to file from the settings: the document lands in the work directory.
  Settings(dir, "KWPRINT-FILE", true);
  run = Toolkit("doc doc.txt");
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_TRUE(fs::exists(dir.path() + "DOC_00000000.pdf")) << run.out;

  EXPECT_EQ(Toolkit("doc").status, 2);
  EXPECT_EQ(Toolkit("doc missing.txt").status, 2);
}

TEST(ToolkitRender, PortCopiesAsARawJobOfTheSettingsPrinter) {
  TempWorkDir dir;
  Settings(dir, "rawcap");
  dir.Write("text.txt", "line 1\r\nline 2\r\n");
  const auto before = Captures("rawcap");
  Outcome run = Toolkit("port text.txt");
  EXPECT_EQ(run.status, 0) << run.out;
  // A new capture of the raw queue holds the lines.
  const std::string bytes = "line 1\r\nline 2\r\n";
  EXPECT_FALSE(
      NewCapture("rawcap", before, [&](const std::string& f) { return Contents(f) == bytes; }).empty());

  Settings(dir, "NO-SUCH-PRINTER");
  run = Toolkit("port text.txt");
  EXPECT_EQ(run.status, 1) << run.out;
  // Without a display the box answers itself and is written to standard error.
  EXPECT_NE(run.out.find("Error opening printer port"), std::string::npos) << run.out;
}

TEST(ToolkitRender, LinesPrintsAFileWithTheLinePrinter) {
  TempWorkDir dir;
  dir.Write("lines.txt", "first line\nsecond\tline\r\n");
  std::string pdf;
  EXPECT_EQ(LinesPrinted(dir, "lines.txt --frame --printer KWPRINT-FILE", pdf), "first line second line ");
  testpdf::RunCommand("pdftoppm -png -r 60 -f 1 -l 1 -singlefile '" + pdf + "' '" +
                      testsupport::ArtifactDir() + "toolkit-lines'");
  EXPECT_EQ(Toolkit("lines lines.txt --printer NO-SUCH-PRINTER").status, 1);
  EXPECT_EQ(Toolkit("lines --frame").status, 2);
}

// 8-bit text is read in the code page doc reads it in: ANSI (CP1250), or
// OEM (CP852) where the settings file says so.
TEST(ToolkitRender, LinesReadsEightBitTextInTheCodePageOfDoc) {
  TempWorkDir dir;
  struct Case {
    bool oem;
    const char* bytes;
  } cases[] = {{false, "Sz\xe1mla \xc1rv\xedzt\xfbr\xf5\r\n"}, {true, "Sz\xa0mla \xb5rv\xa1zt\xfbr\x8b\r\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.oem ? "OEM" : "ANSI");
    fs::remove_all(dir.path() + "KWPRINT-OUT");
    Settings(dir, "KWPRINT-FILE");
    if (c.oem) {
      std::string settings = Contents(dir.path() + "KWVAROZE.CFG");
      settings[535] = 1;
      dir.Write("KWVAROZE.CFG", settings);
    }
    dir.Write("cp.txt", c.bytes);
    std::string pdf;
    EXPECT_EQ(LinesPrinted(dir, "cp.txt --printer KWPRINT-FILE", pdf),
              "Sz\u00e1mla \u00c1rv\u00edzt\u0171r\u0151 ");
  }
}

TEST(ToolkitRender, TreePrintsTheOutlineOfAFolder) {
  TempWorkDir dir;
  fs::create_directories(dir.path() + "top/one/two");
  fs::create_directories(dir.path() + "top/.dot");
  const auto before = Captures("pdfcap");
  Outcome run = Toolkit("tree top --print");
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("the outline of 2 folder(s) sent to pdfcap\n"), std::string::npos) << run.out;
  // The default printer of the test spooler is its PDF capture queue.
  auto text = [](const std::string& pdf) {
    std::string words;
    for (const auto& page : testpdf::Words(pdf))
      for (const auto& w : page) words += w.text + " ";
    return words;
  };
  const std::string pdf = NewCapture(
      "pdfcap", before, [&](const std::string& f) { return text(f).rfind("Directory Tree", 0) == 0; });
  ASSERT_FALSE(pdf.empty());
  EXPECT_EQ(testpdf::Words(pdf).size(), 1u);
  EXPECT_EQ(text(pdf), "Directory Tree top/ top/one/ top/one/two/ - 1 - ");
  EXPECT_EQ(Toolkit("tree a b").status, 2);
  // A wrong folder is a wrong call that says what is wrong with it.
  dir.Write("file.txt", "");
  const std::pair<const char*, const char*> wrong[] = {{"no-such-folder", "no such folder: no-such-folder"},
                                                       {"file.txt", "file.txt is not a folder"}};
  for (const auto& [folder, says] : wrong) {
    Outcome refused = Toolkit(std::string("tree ") + folder + " --print");
    EXPECT_EQ(refused.status, 2) << refused.out;
    EXPECT_NE(refused.out.find(says), std::string::npos) << refused.out;
  }
}

// The toolkit prints without the print server: a settings file that names a
// folder and a printer (the server would start by itself) is only read, and
// a job waiting in that folder stays where it is.
TEST(ToolkitRender, DocLeavesTheSettingsFileAndWaitingJobsAlone) {
  TempWorkDir dir;
  Settings(dir, "KWPRINT-FILE", false, dir.path());
  dir.Write("U0001.PRN", "a job of the server\r\n");
  dir.Write("doc.txt", "<%H:12>Heading\r\nbody\r\n");
  // Old times, so that any rewrite shows however coarse the clock.
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24 * 365);
  for (const char* name : {"KWVAROZE.CFG", "U0001.PRN"}) fs::last_write_time(dir.File(name), old);
  const std::string settings = dir.Read("KWVAROZE.CFG");

  for (const char* command : {"doc doc.txt", "port doc.txt"}) {
    SCOPED_TRACE(command);
    Outcome run = Toolkit(command);
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(dir.Read("KWVAROZE.CFG"), settings);
    EXPECT_EQ(fs::last_write_time(dir.File("KWVAROZE.CFG")), old);
    EXPECT_EQ(dir.Read("U0001.PRN"), "a job of the server\r\n");
    EXPECT_EQ(fs::last_write_time(dir.File("U0001.PRN")), old);
    // No status of a server that started and stopped.
    EXPECT_EQ(run.out.find("Elindítva"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Leállítva"), std::string::npos) << run.out;
    for (auto& e : fs::directory_iterator(dir.path()))
      EXPECT_NE(e.path().extension(), ".$$$") << "a claim of the server: " << e.path();
  }
  // The document itself was printed.
  auto pdfs = Pdfs(dir.path() + "KWPRINT-OUT");
  ASSERT_EQ(pdfs.size(), 1u);
  EXPECT_EQ(testpdf::Words(pdfs[0])[0][0].text, "Heading");
}

// doc and port tell a link, a missing file, a folder, a pipe and an empty
// file apart.
TEST(ToolkitRender, LinksMissingAndEmptyFilesAreToldApart) {
  TempWorkDir dir;
  Settings(dir, "KWPRINT-FILE");
  dir.Write("text.txt", "text\r\n");
  dir.Write("empty.txt", "");
  fs::create_symlink(dir.File("text.txt"), dir.File("link.txt"));
  fs::create_symlink(dir.File("gone.txt"), dir.File("dangling.txt"));
  fs::create_directory(dir.File("folder.txt"));
  ASSERT_EQ(mkfifo(dir.File("pipe.txt").c_str(), 0644), 0);
  struct Case {
    const char* file;
    int status;
    std::string message;
  } cases[] = {
      {"link.txt", 2, "link.txt is a symbolic link: give the file it points to"},
      {"dangling.txt", 2, "dangling.txt is a symbolic link: give the file it points to"},
      {"missing.txt", 2, "no such file: missing.txt"},
      {"folder.txt", 2, "folder.txt is a folder, not a file"},
      {"pipe.txt", 2, "pipe.txt is not a regular file"},
      {"empty.txt", 1, "empty.txt is empty: nothing to print"},
  };
  for (const char* command : {"doc", "port"})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(command) + " " + c.file);
      Outcome run = Toolkit(std::string(command) + " " + c.file);
      EXPECT_EQ(run.status, c.status) << run.out;
      EXPECT_NE(run.out.find("rivodiva-toolkit: " + c.message), std::string::npos) << run.out;
      EXPECT_EQ(run.out.find("missing or empty"), std::string::npos) << run.out;
    }
  EXPECT_TRUE(Pdfs(dir.path() + "KWPRINT-OUT").empty()) << "nothing was printed";
}

// A settings file that cannot be used is named, and nothing is printed.
TEST(ToolkitRender, DocRefusesADamagedSettingsFile) {
  TempWorkDir dir;
  dir.Write("doc.txt", "text\r\n");
  dir.Write("KWVAROZE.CFG", std::string(1050, 'x'));
  Outcome run = Toolkit("doc doc.txt");
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_NE(run.out.find("KWVAROZE.CFG is not a valid settings file"), std::string::npos) << run.out;
  EXPECT_EQ(dir.Read("KWVAROZE.CFG"), std::string(1050, 'x'));
}

// Without a settings file the dialog's defaults serve, on the default printer
// (the capture queue of the test spooler), and no settings file is made.
TEST(ToolkitRender, DocWithoutASettingsFileUsesTheDefaultPrinter) {
  TempWorkDir dir;
  dir.Write("doc.txt", "<%H:12>without settings\r\n");
  const auto before = Captures("pdfcap");
  Outcome run = Toolkit("doc doc.txt");
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("1 page(s) of doc.txt sent to pdfcap"), std::string::npos) << run.out;
  EXPECT_FALSE(fs::exists(dir.File("KWVAROZE.CFG")));
  const std::string pdf = NewCapture("pdfcap", before, [](const std::string& f) {
    auto pages = testpdf::Words(f);
    return !pages.empty() && !pages[0].empty() && pages[0][0].text == "without";
  });
  EXPECT_FALSE(pdf.empty());
}
