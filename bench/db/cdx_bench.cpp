// Index figures on a table of 1,000,000 records: building a CDX tag in one
// go, and 1,000,000 random Seeks of existing keys through the data layer.
//
//   build/bench/db/cdx_bench [--records=N]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "platform/db/internal/dbf_writer.h"
#include "platform/db/table.h"
#include "platform/runtime/strings.h"

namespace {

// Record count for both benchmarks; `--records=N` in main replaces it before any benchmark runs.
long g_records = 1000000;
// A per-process temporary directory ending in "/", so file names can be appended to it directly.
std::string g_dir;

std::string Key(long i) {
  char buf[16];
  // The key is "K" plus the number zero-padded to nine digits, e.g. 42 gives "K000000042". That
  // fills NAME C(10) exactly, and string order matches numeric order.
  std::snprintf(buf, sizeof buf, "K%09ld", i);
  return buf;
}

// Setting up the data must work: figures over a broken table say nothing.
void Must(const db::Status& s) {
  if (s.ok()) return;
  std::fprintf(stderr, "%s\n", s.description.c_str());
  std::exit(1);
}

// A table of NAME C(10) and AMOUNT N(10,2), keys in random order, written
// in one piece.
std::string MakeTable() {
  std::string path = g_dir + "BENCH.DBF";
  db::DbfHeader h;
  Must(db::CreateDbf(path, {{"NAME", 'C', 10, 0}, {"AMOUNT", 'N', 10, 2}}, &h));
  std::vector<long> ids(static_cast<size_t>(g_records));
  for (long i = 0; i < g_records; ++i) ids[size_t(i)] = i;
  // A fixed seed writes the same shuffled order on every run, so repeated runs build identical
  // tables.
  std::shuffle(ids.begin(), ids.end(), std::mt19937(42));
  std::string records;
  // One recordLen per record, plus one byte for the end marker.
  records.reserve(size_t(g_records) * h.recordLen + 1);
  // A blank deletion byte, the 10-character key, then the id modulo 1000 formatted with width 10
  // and 2 decimals for AMOUNT. For example, id 1234 stores 234.00.
  for (long id : ids) records += " " + Key(id) + rt::Str(double(id % 1000), 10, 2);
  // The 0x1A end-of-file byte that DBF files carry after their last record.
  records += '\x1A';
  h.recCount = uint32_t(g_records);
  db::DbFile f;
  Must(f.Open(path, false));
  std::string head = db::EncodeDbfHeader(h);
  Must(f.WriteAt(0, head.data(), head.size()));
  // Records begin at headerLen, right after the encoded header.
  Must(f.WriteAt(h.headerLen, records.data(), records.size()));
  return path;
}

db::KeyEvaluator NameKey() {
  return [](const db::RecordView& r) { return r.FieldGet(size_t(0)); };
}

void BM_BuildTag(benchmark::State& state) {
  std::string path = MakeTable();
  for (auto _ : state) {
    // Each of the three iterations starts with no index file.
    std::filesystem::remove(g_dir + "BENCH.CDX");
    db::Table t;
    db::Status s = t.Open(path, false, false);
    if (s.ok()) s = t.CreateTag("NAME", "NAME", NameKey());
    if (s.ok()) s = t.Close();
    if (!s.ok()) {
      std::fprintf(stderr, "%s\n", s.description.c_str());
      state.SkipWithError("cannot build the tag");
      return;
    }
  }
  state.counters["records"] = double(g_records);
  // Size of the index file left by the last iteration.
  state.counters["cdx_bytes"] = double(std::filesystem::file_size(g_dir + "BENCH.CDX"));
}

void BM_RandomSeek(benchmark::State& state) {
  std::string path = g_dir + "BENCH.DBF";
  // If BM_BuildTag already ran, its table and tag are reused; otherwise they are built here.
  if (!std::filesystem::exists(g_dir + "BENCH.CDX")) {
    MakeTable();
    db::Table t;
    Must(t.Open(path, false, false));
    Must(t.CreateTag("NAME", "NAME", NameKey()));
  }
  db::Table t;
  db::Status s = t.Open(path, state.range(0) != 0, true);
  if (s.ok()) s = t.SetOrder("NAME");  // a table opens in record order
  if (!s.ok()) {
    state.SkipWithError(s.description.c_str());
    return;
  }
  std::mt19937 rng(7);
  std::vector<rt::Value> keys;
  keys.reserve(size_t(g_records));
  // Every key names an existing record; duplicates can occur. Any count under "misses" therefore
  // points to a lookup failure.
  for (long i = 0; i < g_records; ++i) keys.emplace_back(Key(long(rng() % uint32_t(g_records))));
  long misses = 0;
  for (auto _ : state) {
    for (const rt::Value& k : keys) {
      bool found;
      // A failed seek ends the inner loop, and the error is reported after the timed loop.
      if (s = t.Seek(k, false, found); !s.ok()) break;
      misses += !found;
    }
  }
  if (!s.ok()) {
    state.SkipWithError(s.description.c_str());
    return;
  }
  // Each seek counts as one item, so the rate reads as seeks per second.
  state.SetItemsProcessed(int64_t(state.iterations()) * g_records);
  state.counters["seeks"] = double(g_records);
  state.counters["misses"] = double(misses);
}

BENCHMARK(BM_BuildTag)->Unit(benchmark::kMillisecond)->Iterations(3);
// Argument: 1 = shared use (locks and change checks on every seek), 0 = exclusive.
BENCHMARK(BM_RandomSeek)->Unit(benchmark::kMillisecond)->Iterations(1)->Arg(1)->Arg(0);

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]).rfind("--records=", 0) == 0) g_records = std::stol(argv[i] + 10);
  g_dir =
      std::filesystem::temp_directory_path().string() + "/rv-cdx-bench-" + std::to_string(::getpid()) + "/";
  std::filesystem::create_directories(g_dir);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Removes the table and index built by the benchmarks.
  std::filesystem::remove_all(g_dir);
  return 0;
}
