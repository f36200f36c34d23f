// Form evaluation figures: the seed form's position template evaluated for
// every record of an article table of 1,000,000 records (records per
// second, against walking the table alone), and the expression compiler on
// its own (expressions per second).
//
//   build/bench/forms/form_eval_bench [--records=N]
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "forms/form_eval.h"
#include "platform/db/internal/dbf_writer.h"
#include "platform/db/workarea.h"
#include "platform/macro/macro.h"
#include "platform/runtime/memvars.h"
#include "platform/runtime/strings.h"
#include "startup/app.h"
#include "support/scripted_boxes.h"

namespace {

long g_records = 1000000;
std::string g_dir;

// Setting up the data must work: figures over a broken table say nothing.
void Must(const db::Status& s) {
  if (s.ok()) return;
  std::fprintf(stderr, "%s\n", s.description.c_str());
  std::exit(1);
}

// BIG.DBF in the ARTICLE layout, written in one piece.
std::string MakeArticles() {
  std::string path = g_dir + "BIG.DBF";
  if (std::filesystem::exists(path)) return path;
  db::DbfHeader h;
  Must(db::CreateDbf(path, {{"ARTNO", 'C', 10, 0}, {"DESCRIPT", 'C', 56, 0}, {"PRICE", 'N', 10, 2}}, &h));
  std::string records;
  records.reserve(size_t(g_records) * h.recordLen + 1);
  for (long i = 1; i <= g_records; ++i)
    records += " " + rt::Str(double(i), 10, 0) + rt::PadR("Description of article " + std::to_string(i), 56) +
               rt::Str(double(i % 1000) + 0.25, 10, 2);
  records += '\x1A';
  h.recCount = uint32_t(g_records);
  db::DbFile f;
  Must(f.Open(path, false));
  std::string head = db::EncodeDbfHeader(h);
  Must(f.WriteAt(0, head.data(), head.size()));
  Must(f.WriteAt(h.headerLen, records.data(), records.size()));
  return path;
}

void Walk(benchmark::State& state, bool evaluate) {
  std::string path = MakeArticles();
  forms::SingleForm form("ARTLISTE");
  const rt::Value position{rt::Symbol("POSITION")};
  db::DbUseArea(path, "", "BIG", true, true);
  size_t bytes = 0;
  for (auto _ : state) {
    db::Table* t = db::SelectedTable();
    db::Status s = t->GoTop();
    while (s.ok() && !t->Eof()) {
      if (evaluate) bytes += form.FormEval(position).size();
      s = t->Skip(1);
    }
    if (!s.ok()) {
      state.SkipWithError("cannot walk the table");
      break;
    }
  }
  db::DbCloseArea();
  state.SetItemsProcessed(int64_t(state.iterations()) * g_records);
  state.counters["records"] = double(g_records);
  state.counters["bytes_per_record"] =
      evaluate ? double(bytes) / double(g_records) / double(state.iterations()) : 0;
}

void BM_WalkOnly(benchmark::State& state) { Walk(state, false); }
void BM_SeedPositionFormEval(benchmark::State& state) { Walk(state, true); }

const char* kExpressions[] = {
    "ARTNO   ",
    "DESCRIPT                                               ",
    "Str(PRICE)",
    "TODAY() ",
    "S",
    "TOTAL",
    "IIF(EMPTY(NAME), \"-\", UPPER(TRIM(NAME)))",
    "STR(N, 10, 2) + \" Ft\"",
    "TRANSFORM(N, \"@E 9,999.99\")",
    "SUBSTR(NAME, 2, 3) $ \"abc\" .AND. .NOT. L .OR. N <> 0",
};

// Compiling alone: every text compiled anew each time.
void BM_Compile(benchmark::State& state) {
  size_t n = 0;
  for (auto _ : state) {
    for (const char* e : kExpressions) {
      macro::Compiled c = macro::Compile(e);
      benchmark::DoNotOptimize(c);
      ++n;
    }
  }
  state.SetItemsProcessed(int64_t(n));
}

// Evaluate as form evaluation calls it: the recently compiled text is reused.
void BM_EvaluateMemVar(benchmark::State& state) {
  size_t n = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(macro::Evaluate("TOTAL"));
    ++n;
  }
  state.SetItemsProcessed(int64_t(n));
}

BENCHMARK(BM_WalkOnly)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SeedPositionFormEval)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Compile);
BENCHMARK(BM_EvaluateMemVar);

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]).rfind("--records=", 0) == 0) g_records = std::stol(argv[i] + 10);
  g_dir =
      std::filesystem::temp_directory_path().string() + "/rv-form-bench-" + std::to_string(::getpid()) + "/";
  std::filesystem::create_directories(g_dir);
  std::string previous = std::filesystem::current_path().string();
  std::filesystem::current_path(g_dir);  // the form table lives in the work directory
  gui::SetMessageBoxService(std::make_unique<gui::ScriptedMessageBoxes>());
  startup::App().Prepare(g_dir);
  rt::MemVarPut("TOTAL", rt::Value(100.0));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  db::DbCloseAll();
  std::filesystem::current_path(previous);
  std::filesystem::remove_all(g_dir);
  return 0;
}
