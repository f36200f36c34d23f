// html-print of a 50-page HTML report: the time until the PDF is with the
// spooler, against QWebEnginePage::printToPdf alone (load and PDF of the
// same page in a bare view), as a ratio. The built-in file printer is the
// spooler here (no CUPS), so the figures are the viewer's own.
//
//   build/bench/html/html_bench [--runs=N]
#include <unistd.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/spool/spooler.h"
#include "reports/html_viewer.h"

namespace {

std::string Report() {
  std::string html =
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Report</title>"
      "<style>td{padding:2px 6px}</style></head><body><h1>Árlista</h1><table>";
  // About 41 rows per A4 page: 50 pages.
  for (int i = 1; i <= 2050; ++i)
    html += "<tr><td>" + std::to_string(i) + "</td><td>Cikk leírása ő ű " + std::to_string(i) + "</td><td>" +
            std::to_string(i * 13 % 1000) + ",00 Ft</td></tr>";
  return html + "</table></body></html>";
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Waits on the event loop as the viewer does (no spinning).
void Wait(bool& flag) {
  while (!flag) reports::HTMLViewer::HandleEvents();
}

// Load and printToPdf in a bare view; returns {load+pdf seconds, pdf seconds}.
std::pair<double, double> Bare(const std::string& file, const std::string& pdf) {
  QElapsedTimer t;
  t.start();
  QWebEngineView view;
  view.resize(800, 600);
  view.show();  // a hidden page is throttled by the engine
  bool loaded = false, printed = false;
  QObject::connect(view.page(), &QWebEnginePage::loadFinished, [&](bool) { loaded = true; });
  QObject::connect(view.page(), &QWebEnginePage::pdfPrintingFinished,
                   [&](const QString&, bool) { printed = true; });
  view.load(QUrl(QString::fromStdString(reports::FileAddress(file))));
  Wait(loaded);
  QElapsedTimer p;
  p.start();
  view.page()->printToPdf(QString::fromStdString(pdf),
                          QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                      QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter));
  Wait(printed);
  return {t.nsecsElapsed() / 1e9, p.nsecsElapsed() / 1e9};
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--runs=", 7) == 0) runs = std::max(1, std::atoi(argv[i] + 7));
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("CUPS_SERVER", "/nonexistent/cups.sock", 1);  // the built-in printer takes the jobs
  if (geteuid() == 0) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
  QApplication app(argc, argv);
  std::string dir =
      std::filesystem::temp_directory_path().string() + "/rv-html-bench-" + std::to_string(getpid()) + "/";
  std::filesystem::create_directories(dir);
  std::filesystem::current_path(dir);
  std::string file = dir + "report.htm";
  std::ofstream(file) << Report();
  spool::SetOutputFolder(dir + "out/");

  Bare(file, dir + "warm.pdf");  // the engine's first start is not measured
  std::vector<double> bare, pdfOnly, viewer, process;
  for (int r = 0; r < runs; ++r) {
    auto [all, pdf] = Bare(file, dir + "bare.pdf");
    bare.push_back(all);
    pdfOnly.push_back(pdf);
    QElapsedTimer t;
    t.start();
    if (!reports::PrintHTMLFile(nullptr, file)) std::fprintf(stderr, "PrintHTML failed\n");
    viewer.push_back(t.nsecsElapsed() / 1e9);
    t.restart();
    std::string cmd = std::string(RV_TOOLKIT) + " html-print report.htm > /dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "html-print failed\n");
    process.push_back(t.nsecsElapsed() / 1e9);
  }
  int pages = 0;
  if (FILE* p = popen(("pdfinfo " + dir + "bare.pdf | grep Pages").c_str(), "r")) {
    std::fscanf(p, "Pages: %d", &pages);
    pclose(p);
  }
  std::printf("pages of the report:                       %d\n", pages);
  std::printf("printToPdf alone (loaded page):            %.3f s\n", Median(pdfOnly));
  std::printf("bare view: load + printToPdf:              %.3f s\n", Median(bare));
  std::printf("PrintHTML: viewer to PDF at the spooler:   %.3f s  (ratio %.2f to load + printToPdf)\n",
              Median(viewer), Median(viewer) / Median(bare));
  std::printf("rivodiva-toolkit html-print (process):     %.3f s  (ratio %.2f)\n", Median(process),
              Median(process) / Median(bare));
  std::filesystem::remove_all(dir);
  return 0;
}
