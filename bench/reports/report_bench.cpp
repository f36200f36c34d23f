// Report printer benchmarks, whole processes as a user runs them:
//  - rivodiva-toolkit data on a table of 8 fields (100,000 records unless
//    given), pages per second and peak memory, at a quarter and at the full
//    size (memory must not grow with the pages);
//  - the article list of as many articles through the report form
//    (rivodiva-toolkit article-list printer);
//  - each of the two side by side with the CUPS texttopdf filter on an ASCII
//    dump of the same records, run in interleaved pairs (ours, then the
//    peer), the median of each side.
// Everything prints on the built-in file printer, in a temporary folder.
// Figures and how to profile: README.md beside this file.
//
//   report_bench [records] [--keep]
// --keep leaves the tables in the temporary folder (for profiling) and
// prints where.
#include <sched.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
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

// Seconds of a fixed loop on the calling thread.
double Spin() {
  const auto start = std::chrono::steady_clock::now();
  volatile uint64_t sum = 0;
  for (uint64_t i = 0; i < 20'000'000; ++i) sum = sum + i * i;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// How fast each processor runs one thread now, the fastest 1.00. The
// processors of a virtual machine need not be alike: the host may share one
// with other work, and a single-threaded run (texttopdf, or most of ours)
// that lands there is slower, whichever side it is.
std::string ProcessorSpeeds() {
  cpu_set_t all;
  CPU_ZERO(&all);
  if (sched_getaffinity(0, sizeof all, &all) != 0) return "processor speeds: unknown";
  std::vector<std::pair<int, double>> best;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (!CPU_ISSET(cpu, &all)) continue;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    if (sched_setaffinity(0, sizeof one, &one) != 0) continue;
    best.emplace_back(cpu, std::min({Spin(), Spin(), Spin()}));
  }
  sched_setaffinity(0, sizeof all, &all);  // the commands run on all of them
  double fastest = 1e9;
  for (const auto& [cpu, seconds] : best) fastest = std::min(fastest, seconds);
  std::string line = "processor speeds now:";
  for (const auto& [cpu, seconds] : best) {
    char item[32];
    std::snprintf(item, sizeof item, " cpu%d %.2f", cpu, fastest / seconds);
    line += item;
  }
  return line;
}

const std::vector<db::FieldSpec> kFields = {
    {"CUSTNO", 'C', 8, 0},   {"NAME", 'C', 24, 0},   {"CITY", 'C', 16, 0}, {"AMOUNT", 'N', 10, 2},
    {"QUANTITY", 'N', 6, 0}, {"ORDERED", 'D', 8, 0}, {"PAID", 'L', 1, 0},  {"NOTE", 'C', 20, 0}};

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
    dump << no << ' ' << rt::PadR(name, 24) << ' ' << rt::PadR(city, 16) << ' ' << rt::Str(amount, 10, 2)
         << ' ' << rt::Str(i % 500, 6, 0) << ' ' << rt::DToC(ordered) << ' ' << (i % 3 == 0 ? 'T' : 'F')
         << ' ' << (i % 2 ? "express" : "standard") << "\r\n";
  }
  db::DbCommit();
  db::DbCloseArea();
}

// The article table of the seed form's layout with `records` articles, and
// the same articles as text lines (article number, description, price).
void MakeArticles(const std::string& dir, int records) {
  startup::App().Prepare(dir);  // the form table with "ARTLISTE" and 100 articles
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
  std::ofstream dump(dir + "/articles.txt", std::ios::binary);
  db::Table* table = db::SelectedTable();
  db::Status s = table->GoTop();
  for (; s.ok() && !table->Eof(); s = table->Skip(1))
    dump << db::FieldGetAlias(alias, "ARTNO").AsString() << ' '
         << rt::PadR(db::FieldGetAlias(alias, "DESCRIPT").AsString(), 56) << ' '
         << rt::Str(db::FieldGetAlias(alias, "PRICE").AsNumber(), 12, 2) << "\r\n";
  if (!s.ok()) {
    std::fprintf(stderr, "%s\n", s.description.c_str());
    std::exit(1);
  }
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

std::string ToolkitCommand(const std::string& dir, const std::string& args) {
  return "cd '" + dir + "' && rm -rf KWPRINT-OUT && QT_QPA_PLATFORM=offscreen '" RV_TOOLKIT "' " + args +
         " --printer KWPRINT-FILE >/dev/null 2>&1";
}

std::string TextToPdfCommand(const std::string& text, const std::string& pdf) {
  return "/usr/lib/cups/filter/texttopdf 1 user job 1 '' '" + text + "' > '" + pdf + "' 2>/dev/null";
}

// Runs the toolkit in dir (median of three); the built-in printer's output
// folder is emptied first.
Result Toolkit(const std::string& dir, const std::string& args) {
  Result r;
  r.run = bench::Median(ToolkitCommand(dir, args), 3);
  r.pages = Pages(OnlyPdf(dir + "/KWPRINT-OUT"));
  return r;
}

// The toolkit in dir and texttopdf on the text dump, in `pairs` interleaved
// pairs; the median run of each side.
struct Comparison {
  Result ours, peer;
};

Comparison SideBySide(const std::string& dir, const std::string& args, const std::string& text, int pairs) {
  std::vector<bench::Run> ours, peer;
  for (int i = 0; i < pairs; ++i) {
    ours.push_back(bench::Measure(ToolkitCommand(dir, args)));
    peer.push_back(bench::Measure(TextToPdfCommand(text, dir + "/texttopdf.pdf")));
  }
  auto median = [](std::vector<bench::Run> runs) {
    std::sort(runs.begin(), runs.end(),
              [](const bench::Run& a, const bench::Run& b) { return a.seconds < b.seconds; });
    return runs[runs.size() / 2];
  };
  Comparison c;
  c.ours.run = median(ours);
  c.ours.pages = Pages(OnlyPdf(dir + "/KWPRINT-OUT"));
  c.peer.run = median(peer);
  c.peer.pages = Pages(dir + "/texttopdf.pdf");
  return c;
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
    if (std::string(argv[i]) == "--keep")
      keep = true;
    else
      records = std::atoi(argv[i]);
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

  const int pairs = 3;
  std::printf("%d records; medians of %d runs, side by side in interleaved pairs\n", records, pairs);
  std::printf("%s\n\n", ProcessorSpeeds().c_str());
  std::printf("%-34s %8s %9s %10s %9s %5s\n", "run", "seconds", "pages", "pages/s", "peak MB", "exit");
  Result q = Toolkit(quarter, "data ORDERS.DBF");
  Row(("toolkit data, " + std::to_string(records / 4) + " records").c_str(), q);
  Comparison d = SideBySide(full, "data ORDERS.DBF", full + "/orders.txt", pairs);
  Row(("toolkit data, " + std::to_string(records) + " records").c_str(), d.ours);
  Row("texttopdf, the same records", d.peer);
  Comparison a = SideBySide(articles, "article-list printer", articles + "/articles.txt", pairs);
  Row(("article list, " + std::to_string(records) + " articles").c_str(), a.ours);
  Row("texttopdf, the same articles", a.peer);
  std::printf("\ntime ratio to texttopdf: toolkit data %.2f, article list %.2f\n",
              d.ours.run.seconds / d.peer.run.seconds, a.ours.run.seconds / a.peer.run.seconds);
  std::printf("peak memory of toolkit data, full / quarter: %.2f\n",
              double(d.ours.run.peakKb) / double(q.run.peakKb));
  std::printf("%s\n", ProcessorSpeeds().c_str());
  if (keep)
    std::printf("tables kept in %s\n", base.c_str());
  else
    fs::remove_all(base);
  return 0;
}
