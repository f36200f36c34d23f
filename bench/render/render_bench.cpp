// Figures of the tagged renderer and the directory tree, each against a
// peer on the same input, in one run:
//   PrintDoc of a 1,000-page tagged document into a PDF, against CUPS's
//   texttopdf on the same text;
//   the directory tree of 50,000 generated folders (window filled, outline
//   printed), against `find DIR -xdev -type d`.
// Usage: render_bench [WORKDIR]   (default: a new folder under /tmp)
#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/print/printing_device.h"
#include "platform/runtime/files.h"
#include "platform/spool/spooler.h"
#include "printing/kw_text_file.h"
#include "printing/measure.h"
#include "printing/printer_globals.h"
#include "printserver/main_dialog.h"
#include "reports/directory_tree.h"
#include "support/scripted_boxes.h"

namespace fs = std::filesystem;

namespace {

double Seconds(const std::function<void()>& body) {
  auto t0 = std::chrono::steady_clock::now();
  body();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void TaggedDocument(const std::string& work) {
  // 1,000 pages of 60 lines at 12 pt, with style tags and a page break each.
  std::string doc = "<%H:12><%F:Courier New>Benchmark document\r\n", plain = "Benchmark document\n";
  for (int page = 1; page <= 1000; ++page) {
    for (int line = 1; line < 60; ++line) {
      std::string text =
          "Page " + std::to_string(page) + " line " + std::to_string(line) + " of the tagged renderer";
      doc += (line % 3 == 0 ? "<%B>" : "") + text + "\r\n";
      plain += text + "\n";
    }
    doc += "last line<%P>\r\n";
    plain += "last line\f\n";
  }
  std::ofstream(work + "doc.txt", std::ios::binary) << doc;
  std::ofstream(work + "plain.txt", std::ios::binary) << plain;

  gui::ScopedScriptedBoxes boxes;
  spool::SetOutputFolder(work + "out/");
  gcPrinterName = spool::kBuiltInPrinter;
  MainDialog dlg;
  auto dm = std::make_unique<DEVMODE>();
  std::strcpy(dm->dmDeviceName, spool::kBuiltInPrinter);
  dm->fullDeviceName = spool::kBuiltInPrinter;
  dlg.UseDevice(std::move(dm));
  dlg.GetControl("CB2")->SetChecked(false);  // the text is in the ANSI code page
  dlg.TakeRenderSettings();
  for (size_t m : {PAR_TOP, PAR_BOTTOM}) ParamsPutLong(dlg.Params(), m, 10000);
  int pages = 0;
  double ours = Seconds([&] {
    KwTextFile file(work + "doc.txt");
    dlg.PrintDoc(file);
    pages = dlg.DeviceContext() ? dlg.DeviceContext()->PagesStarted() : 0;
  });
  bench::Run peer = bench::Measure("/usr/lib/cups/filter/texttopdf 1 bench doc 1 '' '" + work +
                                   "plain.txt' > '" + work + "peer.pdf' 2>/dev/null");
  std::printf("PrintDoc: %d pages in %.2f s = %.0f pages/s (%zu boxes)\n", pages, ours, pages / ours,
              boxes->shown().size());
  std::printf("texttopdf: same text in %.2f s (status %d) = %.0f pages/s\n", peer.seconds, peer.status,
              1000 / peer.seconds);
  std::printf("ratio PrintDoc/texttopdf time: %.2f\n", ours / peer.seconds);
}

void Tree(const std::string& work) {
  const std::string root = work + "tree/";
  size_t made = 0;
  // 50 folders, each with 20 folders of 49 folders: 50 + 1,000 + 49,000 = 50,050.
  for (int a = 0; a < 50; ++a)
    for (int b = 0; b < 20; ++b)
      for (int c = 0; c < 49; ++c) {
        fs::create_directories(root + "a" + std::to_string(a) + "/b" + std::to_string(b) + "/c" +
                               std::to_string(c));
        ++made;
      }
  bench::Run peer = bench::Measure("find '" + root + "' -xdev -type d > /dev/null");
  DirectoryTree window(nullptr, root);
  double filled = Seconds([&] { window.FillStart(); });
  auto device = print::PrintingDevice::ToFile(work + "tree.pdf");
  double printed = Seconds([&] { window.Print(&device); });
  std::printf("DirectoryTree: %zu folders, window filled in %.2f s, outline printed in %.2f s\n",
              window.FolderCount(), filled, printed);
  std::printf("find -xdev -type d: %.2f s\n", peer.seconds);
  std::printf("ratio filled/find: %.1f, printed/find: %.1f\n", filled / peer.seconds, printed / peer.seconds);
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  std::string work = argc > 1 ? argv[1] : "";
  if (work.empty()) {
    char temp[] = "/tmp/render-bench-XXXXXX";
    work = mkdtemp(temp);
  }
  work = rt::WithTrailingSlash(work);
  TaggedDocument(work);
  Tree(work);
  fs::remove_all(work);
  return 0;
}
