// Index keys through the expression language.
#include "platform/db/keys.h"
#include "platform/macro/internal/expression.h"
#include "platform/macro/internal/parser.h"

namespace macro {

db::KeyEvaluator CompileKey(const std::string& expression, const db::DbfHeader& header) {
  Compiled c = detail::CompileFor(expression, &header, nullptr);
  if (!c) return {};
  // A trial on a blank record: an expression that fails there, or whose
  // value cannot be a key, is not taken.
  std::string blank = db::BlankRecord(header);
  db::RecordView record(header, blank, rt::CodePage::Ansi1250);
  try {
    rt::Value v = c->Eval(detail::Context{&record}).v;
    if (!(v.IsString() || v.IsNumber() || v.IsLogic() || v.type() == rt::Type::Date)) return {};
  } catch (detail::Abort&) {
    return {};
  }
  return [c](const db::RecordView& r) -> rt::Value {
    try {
      return c->Eval(detail::Context{&r}).v;
    } catch (detail::Abort&) {
      return rt::Value();  // the engine reports a key of no type
    }
  };
}

void InstallKeyCompiler() { db::SetKeyCompiler(macro::CompileKey); }

}  // namespace macro
