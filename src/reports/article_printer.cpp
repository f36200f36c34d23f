#include "reports/internal/article_printer.h"

#include <deque>
#include <string>
#include <string_view>

#include "forms/form_eval.h"
#include "platform/db/workarea.h"
#include "platform/runtime/memvars.h"
#include "platform/runtime/strings.h"
#include "reports/internal/text_block.h"

namespace reports {

namespace {

// The name of a part of the form ("HEADER", "POSITION", "FOOTER"), made once
// for the many sections of a list. There are three: a short list, looked
// through in turn.
const rt::Value& PartName(const char* part) {
  static std::deque<std::pair<std::string, rt::Value>> names;  // names stay where they are
  const std::string_view name(part);
  for (const auto& [known, value] : names)
    if (known == name) return value;
  return names.emplace_back(std::string(name), rt::Value(rt::Symbol(part))).second;
}

// A section of the form with the server's work area selected for the
// fields it names; the previous selection comes back afterwards.
void EvalSection(db::DBServer& server, forms::SingleForm& form, const char* part, std::string& text) {
  const std::string previous = db::Alias();
  const std::string& alias = server.AliasName();
  // The list's own table stays selected from one article to the next.
  const bool select = previous != alias;
  if (select) db::DbSelectArea(alias);
  form.FormEval(PartName(part), text);
  if (select && !previous.empty()) db::DbSelectArea(previous);
  rt::RTrimInPlace(text);
}

std::string EvalSection(db::DBServer& server, forms::SingleForm& form, const char* part) {
  std::string text;
  EvalSection(server, form, part, text);
  return text;
}

}  // namespace

ArticlePrinter::ArticlePrinter(db::DBServer* server, forms::SingleForm* form,
                               std::optional<print::PrintingDevice> device)
    : EnhancedPrinter("Article list", std::move(device)), oServer(server), oForm(form) {
  nPage = 0;
  SetFontSize(12, 6);
  nCount = 0;
}

void ArticlePrinter::Section(const char* part, std::string& text) {
  text.clear();
  if (oServer && oForm) EvalSection(*oServer, *oForm, part, text);
}

bool ArticlePrinter::PrintSection(const char* part) {
  // The text's room is kept from section to section (a section printed
  // while another is under way takes a room of its own).
  std::string text = std::move(sectionRoom_);
  Section(part, text);
  // A position is mostly one line: printed as it is (the section comes
  // trimmed), without splitting it into a list of one.
  if (text.find('\r') == std::string::npos && text.find('\n') == std::string::npos) {
    if (!text.empty()) PrintLine(text);
  } else {
    for (const std::string& line : TextBlock2Array(text)) PrintLine(line);
  }
  sectionRoom_ = std::move(text);
  // A part of the form that cannot be evaluated gives up the job: a list
  // without it is not the list, and each further try would show its box.
  if (oForm && !oForm->FailedExpression().empty()) {
    AbandonJob();
    return false;
  }
  return true;
}

bool ArticlePrinter::PrinterExpose(int) {
  ++nPage;
  nY = int32_t(nTop) - 2 * int32_t(nLineHeight);
  rt::MemVarPut("S", rt::Value(int32_t(nPage)));
  rt::MemVarPut("TOTAL", rt::Value(int32_t(0)));
  if (!PrintSection("HEADER")) return false;
  if (!oServer) return false;
  const long countBefore = nCount;
  while (!oServer->EoF() && nY > int32_t(nLineHeight)) {
    if (!PrintSection("POSITION")) return false;
    ++nCount;
    if (!oServer->Skip(1)) return false;  // a table that cannot move on ends the job
  }
  if (oServer->EoF()) {
    rt::MemVarPut("TOTAL", rt::Value(int32_t(nCount)));
    if (!PrintSection("FOOTER")) return false;
  }
  // A header that leaves no room for a position would print pages without end.
  return !oServer->EoF() && nCount > countBefore;
}

std::string ArticleListText(db::DBServer& server, forms::SingleForm& form) {
  std::string text;
  auto add = [&text](const std::string& section) {
    for (const std::string& line : TextBlock2Array(section)) {
      text += line;
      text += "\r\n";
    }
  };
  rt::MemVarPut("S", rt::Value(int32_t(1)));
  rt::MemVarPut("TOTAL", rt::Value(int32_t(0)));
  add(EvalSection(server, form, "HEADER"));
  int32_t count = 0;
  // The first part that cannot be evaluated ends the text: the caller refuses it.
  while (!server.EoF() && form.FailedExpression().empty()) {
    add(EvalSection(server, form, "POSITION"));
    ++count;
    if (!server.Skip(1)) break;
  }
  if (!form.FailedExpression().empty()) return text;
  rt::MemVarPut("TOTAL", rt::Value(count));
  add(EvalSection(server, form, "FOOTER"));
  return text;
}

}  // namespace reports
