// Report printer benchmarks, whole processes as a user runs them:
//  - rivodiva-toolkit data on a table of 8 fields (100,000 records unless
//    given), pages per second and peak memory, at a quarter and at the full
//    size (memory must not grow with the pages), against the CUPS texttopdf
//    filter on a text dump of the same table;
//  - the article list of as many articles through the report form
//    (rivodiva-toolkit article-list printer), pages per second.
// Everything prints on the built-in file printer, in a temporary folder.
// Figures and how to profile: README.md beside this file. In short (12 Dec
// 2026, 2 shared cores under load): data on 100,000 records took 4.0 to 4.5 s
// (376 to 421 pages/s, 4.6 to 6.0 times texttopdf's time) and now 0.70 to
// 0.84 s (2010 to 2405 pages/s, 1.07 to 1.19 times texttopdf's), peak memory
// 57.5 MB at a quarter and at the full size; the article list 3.4 s, now 0.7
// to 1.0 s.
//
//   report_bench [records] [--keep]
// --keep leaves the tables in the temporary folder (for profiling) and
// prints where.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/db/workarea.h"
#include "platform/runtime/international.h"
#include "platform/runtime/strings.h"
#include "printing/measure.h"
#include "startup/app.h"

namespace fs = std::filesystem;

namespace {

const std::vector<db::FieldSpec> kFields = {{"CUSTNO", 'C', 8, 0},  {"NAME", 'C', 24, 0},   {"CITY", 'C', 16, 0},
                                            {"AMOUNT", 'N', 10, 2}, {"QUANTITY", 'N', 6, 0}, {"ORDERED", 'D', 8, 0},
                                            {"PAID", 'L', 1, 0},    {"NOTE", 'C', 20, 0}};

// The table, and the same records as text lines (as a listing a user would
// pipe through texttopdf), one line per record.
void MakeTable(const std::string& dir, int records) {
  const std::string path = dir + "/ORDERS.DBF";
  db::DbCreate(path, kFields);
  db::DbUseArea(path, "", "", false, false);
  const std::string alias = db::Alias();
  std::ofstream dump(dir + "/orders.txt", std::ios::binary);
  static const char* const cities[] = {"Budapest", "Debrecen", "Szeged", "Pecs", "Gyor", "Miskolc"};
  for (int i = 1; i <= records; ++i) {
    db::DbAppend();
    const std::string no = rt::PadL(std::to_string(i), 8, '0');
    const std::string name = "Customer " + std::to_string(i * 7 % 100003);
    const char* city = cities[i % 6];
    const double amount = (i % 9973) * 1.25;
    const rt::Date ordered = rt::Date::FromYmd(2020 + i % 5, 1 + i % 12, 1 + i % 28);
    db::FieldPutAlias(alias, "CUSTNO", rt::Value(no));
    db::FieldPutAlias(alias, "NAME", rt::Value(name));
    db::FieldPutAlias(alias, "CITY", rt::Value(city));
    db::FieldPutAlias(alias, "AMOUNT", rt::Value(amount));
    db::FieldPutAlias(alias, "QUANTITY", rt::Value(int32_t(i % 500)));
    db::FieldPutAlias(alias, "ORDERED", rt::Value(ordered));
    db::FieldPutAlias(alias, "PAID", rt::Value(i % 3 == 0));
    db::FieldPutAlias(alias, "NOTE", rt::Value(std::string(i % 2 ? "express" : "standard")));
    dump << no << ' ' << rt::PadR(name, 24) << ' ' << rt::PadR(city, 16) << ' ' << rt::Str(amount, 10, 2) << ' '
         << rt::Str(i % 500, 6, 0) << ' ' << rt::DToC(ordered) << ' ' << (i % 3 == 0 ? 'T' : 'F') << ' '
         << (i % 2 ? "express" : "standard") << "\r\n";
  }
  db::DbCommit();
  db::DbCloseArea();
}

void MakeArticles(const std::string& dir, int records) {
  startup::App().Prepare(dir);   // the form table with "ARTLISTE" (and 100 articles, replaced here)
  const std::string path = dir + "/ARTICLE.DBF";
  db::DbUseArea(path, "", "", false, false);
  const std::string alias = db::Alias();
  for (int i = 101; i <= records; ++i) {
    db::DbAppend();
    db::FieldPutAlias(alias, "ARTNO", rt::Value(rt::Str(i, 10, 0)));
    db::FieldPutAlias(alias, "DESCRIPT", rt::Value("Description of article " + std::to_string(i)));
    db::FieldPutAlias(alias, "PRICE", rt::Value(double(100 - i % 100)));
  }
  db::DbCommit();
  db::DbCloseArea();
}

int Pages(const std::string& pdf) {
  std::string info = bench::Shell("pdfinfo '" + pdf + "' 2>/dev/null | grep '^Pages:'");
  return info.empty() ? -1 : std::atoi(info.c_str() + 6);
}

std::string OnlyPdf(const std::string& folder) {
  if (!fs::exists(folder)) return "";
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().extension() == ".pdf") return e.path().string();
  return "";
}

struct Result {
  bench::Run run;
  int pages = 0;
};

// Runs the toolkit in dir; the built-in printer's output folder is emptied first.
Result Toolkit(const std::string& dir, const std::string& args) {
  fs::remove_all(dir + "/KWPRINT-OUT");
  Result r;
  r.run = bench::Median("cd '" + dir + "' && QT_QPA_PLATFORM=offscreen '" RV_TOOLKIT "' " + args +
                            " --printer KWPRINT-FILE >/dev/null 2>&1",
                        3);
  r.pages = Pages(OnlyPdf(dir + "/KWPRINT-OUT"));
  return r;
}

void Row(const char* name, const Result& r) {
  std::printf("%-34s %8.2f %9d %10.0f %9.1f %5d\n", name, r.run.seconds, r.pages, r.pages / r.run.seconds,
              r.run.peakKb / 1024.0, r.run.status);
}

}  // namespace

int main(int argc, char** argv) {
  int records = 100000;
  bool keep = false;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--keep") keep = true;
    else records = std::atoi(argv[i]);
  }
  if (records < 4) {
    std::fprintf(stderr, "usage: report_bench [records, at least 4] [--keep]\n");
    return 2;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  const std::string base = fs::temp_directory_path() / ("rv-report-bench-" + std::to_string(getpid()));
  const std::string quarter = base + "/quarter", full = base + "/full", articles = base + "/articles";
  for (const auto& d : {quarter, full, articles}) fs::create_directories(d);
  MakeTable(quarter, records / 4);
  MakeTable(full, records);
  MakeArticles(articles, records);

  std::printf("%d records of 8 fields; median of 3 runs\n\n", records);
  std::printf("%-34s %8s %9s %10s %9s %5s\n", "run", "seconds", "pages", "pages/s", "peak MB", "exit");
  Result q = Toolkit(quarter, "data ORDERS.DBF");
  Row(("toolkit data, " + std::to_string(records / 4) + " records").c_str(), q);
  Result f = Toolkit(full, "data ORDERS.DBF");
  Row(("toolkit data, " + std::to_string(records) + " records").c_str(), f);
  Result t;
  t.run = bench::Median("/usr/lib/cups/filter/texttopdf 1 user job 1 '' '" + full + "/orders.txt' > '" + full +
                            "/texttopdf.pdf' 2>/dev/null",
                        3);
  t.pages = Pages(full + "/texttopdf.pdf");
  Row("texttopdf, text dump", t);
  std::printf("\ntime ratio toolkit data / texttopdf: %.2f (pages/s ratio %.2f)\n", f.run.seconds / t.run.seconds,
              (f.pages / f.run.seconds) / (t.pages / t.run.seconds));
  std::printf("peak memory, full / quarter: %.2f\n\n", double(f.run.peakKb) / double(q.run.peakKb));
  Result a = Toolkit(articles, "article-list printer");
  Row(("article list, " + std::to_string(records) + " articles").c_str(), a);
  if (keep) std::printf("tables kept in %s\n", base.c_str());
  else fs::remove_all(base);
  return 0;
}
