// Any bytes as an expression: compiling and evaluating it (against a table
// with one record and a few memory variables) and compiling it as an index
// key must end in a value or a failure, never a crash, a hang or a leak.
#include <cstdint>
#include <string>

#include "fuzz_common.h"
#include "platform/db/dbf_format.h"
#include "platform/db/workarea.h"
#include "platform/macro/macro.h"
#include "platform/runtime/memvars.h"

namespace {
void Prepare() {
  std::string file = fuzz::ScratchDir() + "PEOPLE.DBF";
  db::DbCreate(
      file,
      {{"NAME", 'C', 10, 0}, {"N", 'N', 10, 2}, {"D", 'D', 8, 0}, {"L", 'L', 1, 0}, {"NOTE", 'M', 10, 0}});
  db::DbUseArea(file, "", "", false);
  db::DbAppend();
  db::FieldPutAlias("PEOPLE", "NAME", rt::Value("Kovács"));
  db::FieldPutAlias("PEOPLE", "N", rt::Value(-12.5));
  db::FieldPutAlias("PEOPLE", "D", rt::Value(rt::Date::FromYmd(2024, 2, 29)));
  db::FieldPutAlias("PEOPLE", "NOTE", rt::Value("memo text"));
  db::DbCommit();
  rt::MemVarPut("S", rt::Value(1.0));
  rt::MemVarPut("TOTAL", rt::Value(100.0));
  rt::MemVarPut("TEXT", rt::Value("árvíztűrő"));
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool prepared = (Prepare(), true);
  (void)prepared;
  std::string text(reinterpret_cast<const char*>(data), size);
  macro::Failure failure;
  if (macro::Compiled c = macro::Compile(text, &failure)) {
    rt::Value v;
    macro::TryEvaluate(c, v, &failure);
  }
  if (db::Table* t = db::SelectedTable()) {
    if (db::KeyEvaluator key = macro::CompileKey(text, t->header())) {
      std::string record = db::BlankRecord(t->header());
      db::RecordView view(t->header(), record, rt::CodePage::Ansi1250);
      key(view);
    }
  }
  return 0;
}
