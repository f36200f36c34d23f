// The form browser on a form table of 10,000 forms: from its creation to the
// filled list (opening the table, reading every name, filling the sorted
// list box), and RefreshListBox alone.
//
//   QT_QPA_PLATFORM=offscreen build/bench/forms/forms_bench [--forms=N]
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <QApplication>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "forms/form_browser.h"
#include "platform/db/workarea.h"
#include "startup/app.h"

namespace {

long g_forms = 10000;

void MakeTable(const std::string& dir) {
  startup::App().Prepare(dir);
  forms::Form form;
  char name[16];
  // Names in no particular order, as forms get made over the years.
  for (long i = 1; i < g_forms; ++i) {
    std::snprintf(name, sizeof name, "F%09ld", (i * 7919) % 1000003);
    form.Append();
    form.FieldPut("FORMNAME", rt::Value(std::string(name)));
    form.FieldPut("LINES", rt::Value(60.0));
  }
  form.Commit();
}

void BM_BrowserStartToFilledList(benchmark::State& state) {
  for (auto _ : state) {
    forms::FormBrowser browser(nullptr);
    benchmark::DoNotOptimize(browser.FormList()->ItemCount());
    if (browser.FormList()->ItemCount() != g_forms) state.SkipWithError("list not filled");
    state.PauseTiming();
    db::DbCloseAll();
    state.ResumeTiming();
  }
  state.counters["forms"] = double(g_forms);
}

void BM_RefreshListBox(benchmark::State& state) {
  forms::FormBrowser browser(nullptr);
  for (auto _ : state) browser.RefreshListBox();
  state.counters["forms"] = double(g_forms);
}

BENCHMARK(BM_BrowserStartToFilledList)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_RefreshListBox)->Unit(benchmark::kMillisecond)->MinTime(3);

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--forms=", 8) == 0) g_forms = std::atol(argv[i] + 8);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  std::string dir =
      std::filesystem::temp_directory_path().string() + "/rv-forms-bench-" + std::to_string(getpid()) + "/";
  std::filesystem::create_directories(dir);
  std::filesystem::current_path(dir);
  MakeTable(dir);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  db::DbCloseAll();
  std::filesystem::remove_all(dir);
  return 0;
}
