// A walk through a shared table, for counting the system calls per record
// (walk_syscalls.sh runs it under strace) and timing the walk alone.
//
//   walk_bench make DIR RECORDS     creates DIR/ORDERS.DBF with tags CUSTNO
//                                   (keys in record order) and NAME (random
//                                   names: keys scattered over the records)
//   walk_bench walk DIR ORDER       opens it shared and read-only and walks
//                                   it from top to end; ORDER is "natural",
//                                   "CUSTNO" or "NAME"; "open" only opens it
// Prints the records walked and the seconds the walk took.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "platform/db/settings.h"
#include "platform/db/table.h"
#include "platform/db/workarea.h"
#include "platform/runtime/strings.h"

namespace {

int Fail(const db::Status& s) {
  std::fprintf(stderr, "walk_bench: %s\n", s.description.c_str());
  return 1;
}

int Make(const std::string& dir, int records) {
  const std::string path = dir + "/ORDERS.DBF";
  if (!db::DbCreate(
          path, {{"CUSTNO", 'C', 8, 0}, {"NAME", 'C', 24, 0}, {"CITY", 'C', 16, 0}, {"AMOUNT", 'N', 10, 2}}))
    return 1;
  db::Table t;
  if (db::Status s = t.Open(path, false, false); !s.ok()) return Fail(s);
  std::mt19937 random(20261213);
  for (int i = 1; i <= records; ++i) {
    db::Status s = t.Append();
    if (s.ok()) s = t.FieldPut(0, rt::Value(rt::PadL(std::to_string(i), 8, '0')));
    if (s.ok()) s = t.FieldPut(1, rt::Value("Customer " + std::to_string(random() % 10000000)));
    if (s.ok()) s = t.FieldPut(2, rt::Value(std::string(i % 2 ? "Budapest" : "Szeged")));
    if (s.ok()) s = t.FieldPut(3, rt::Value((i % 9973) * 1.25));
    if (!s.ok()) return Fail(s);
  }
  if (db::Status s = t.CreateTag("CUSTNO", "CUSTNO"); !s.ok()) return Fail(s);
  if (db::Status s = t.CreateTag("NAME", "NAME"); !s.ok()) return Fail(s);
  return t.Close().ok() ? 0 : 1;
}

int Walk(const std::string& dir, const std::string& order) {
  db::SetDeleted(true);
  db::Table t;
  if (db::Status s = t.Open(dir + "/ORDERS.DBF", true, true); !s.ok()) return Fail(s);
  long records = 0;
  auto t0 = std::chrono::steady_clock::now();
  if (order != "open") {
    if (db::Status s = t.SetOrder(order == "natural" ? "" : order); !s.ok()) return Fail(s);
    if (db::Status s = t.GoTop(); !s.ok()) return Fail(s);
    std::string text;
    for (; !t.Eof(); ++records) {
      if (db::Status s = t.FieldGetFormatted(1, text); !s.ok()) return Fail(s);
      if (db::Status s = t.Skip(1); !s.ok()) return Fail(s);
    }
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf("%ld records in %.3f s\n", records, seconds);
  return t.Close().ok() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string what = argc > 1 ? argv[1] : "";
  if (what == "make" && argc == 4) return Make(argv[2], std::atoi(argv[3]));
  if (what == "walk" && argc == 4) return Walk(argv[2], argv[3]);
  std::fprintf(stderr, "usage: walk_bench make DIR RECORDS | walk DIR natural|CUSTNO|NAME|open\n");
  return 2;
}
