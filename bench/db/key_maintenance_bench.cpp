// Index maintenance: appends (each record committed with NAME, D and N set)
// to a table with three tags, UPPER(NAME), DTOS(D) and STR(N,10), against
// the same appends with no tag. The tags' keys are compiled by the
// expression language (macro::InstallKeyCompiler), as the program does.
//
//   build/bench/db/key_maintenance_bench [--records=N]   (default 100000)
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdio>
#include <filesystem>

#include "platform/db/internal/dbf_writer.h"
#include "platform/db/keys.h"
#include "platform/db/table.h"
#include "platform/macro/macro.h"

namespace {

long g_records = 100000;
std::string g_dir;

void BM_Appends(benchmark::State& state) {
  bool tagged = state.range(0) != 0, shared = state.range(1) != 0;
  macro::InstallKeyCompiler();
  for (auto _ : state) {
    state.PauseTiming();
    std::string path = g_dir + "APPEND.DBF";
    std::filesystem::remove(g_dir + "APPEND.CDX");
    db::Table t;
    db::Status s = db::CreateDbf(path, {{"NAME", 'C', 20, 0}, {"D", 'D', 8, 0}, {"N", 'N', 10, 0}});
    if (s.ok()) s = t.Open(path, shared, false);
    if (tagged)
      for (const char* e : {"UPPER(NAME)", "DTOS(D)", "STR(N,10)"})
        if (s.ok()) s = t.CreateTag(std::string("T") + std::to_string(t.TagNames().size()), e);
    state.ResumeTiming();
    for (long i = 0; s.ok() && i < g_records; ++i) {
      s = t.Append();
      if (s.ok()) s = t.FieldPut(0, rt::Value("name " + std::to_string((i * 7919) % g_records)));
      if (s.ok()) s = t.FieldPut(1, rt::Value(rt::Date{2451545 + int32_t((i * 31) % 9000)}));
      if (s.ok()) s = t.FieldPut(2, rt::Value(double((i * 104729) % 1000000)));
      if (s.ok()) s = t.Commit();
    }
    if (s.ok()) s = t.Close();
    if (!s.ok()) {
      state.SkipWithError(s.description.c_str());
      break;
    }
  }
  db::SetKeyCompiler({});
  state.SetItemsProcessed(int64_t(state.iterations()) * g_records);
}

// Arguments: tags (0 none, 1 three), shared use (0 exclusive, 1 shared).
BENCHMARK(BM_Appends)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1});

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]).rfind("--records=", 0) == 0) g_records = std::stol(argv[i] + 10);
  g_dir =
      std::filesystem::temp_directory_path().string() + "/rv-keys-bench-" + std::to_string(::getpid()) + "/";
  std::filesystem::create_directories(g_dir);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(g_dir);
  return 0;
}
