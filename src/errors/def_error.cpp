/*
 * Default run-time error handling. DefError turns the error value into an rt::Error and checks for
 * network errors, which only set the net-error flag and return false. Any other error gets its
 * field text plus up to five call stack levels, tones, a record in the error log when logging is
 * on, and a task-modal box; AnswerChoice turns the answer into the handler's result or ends the
 * program. DefErrorGen builds error objects from records through g_scratch, the same scratch
 * record AsError fills. StartErrorSystem installs the handler block, the generator (first start
 * only), table closing, the log writer and the tone output.
 */
#include "def_error.h"

#include <QApplication>
#include <QGuiApplication>

#include <new>

#include "error_log.h"
#include "platform/db/workarea.h"
#include "platform/gui/message_box.h"
#include "platform/runtime/callstack.h"
#include "platform/runtime/error_log_writer.h"
#include "platform/runtime/international.h"
#include "platform/runtime/strings.h"

namespace errors {

namespace {

// Line ends of the error text; ErrorBox turns each CR LF back into a plain LF for display.
const std::string CRLF = "\r\n";

// The scratch record shared with DefErrorGen; valid until the next error.
rt::ErrorRecord g_scratch;

std::string Num(uint64_t n) { return rt::NumToText(static_cast<long long>(n)); }

// Only errors that allow a default count: an open failing on a sharing or lock violation, or an
// append-lock error.
bool IsNetworkError(const rt::Error& e) {
  if (!e.CanDefault) return false;
  if (e.GenCode == rt::EG_OPEN && (e.OsCode == rt::OS_SHARING_VIOLATION || e.OsCode == rt::OS_LOCK_VIOLATION))
    return true;
  return e.GenCode == rt::EG_APPENDLOCK;
}

// A box of the converter: no owner, OK button.
void PlainBox(const std::string& text) {
  // Not task-modal and with no owner, unlike the boxes ErrorBox shows.
  gui::MessageBoxRequest r;
  r.text = text;
  r.title = "FROM DefErrorGen";
  r.taskModal = false;
  gui::MessageBoxes().Show(r);
}

}  // namespace

// A value that is already an rt::Error is used as it is; anything else becomes a wrong-class error
// of severity 2 with the value's text as its argument.
std::shared_ptr<rt::Error> AsError(const rt::Value& object) {
  if (auto e = std::dynamic_pointer_cast<rt::Error>(object.AsObject())) return e;
  std::string arg = object.ToText();
  // Cleared first so no field of an earlier error shows up in this one.
  g_scratch = rt::ErrorRecord{};
  g_scratch.GenCode = rt::EG_WRONGCLASS;
  g_scratch.Severity = 2;
  g_scratch.FuncSym = "DefError";
  g_scratch.Arg = arg.c_str();
  g_scratch.ArgNum = 1;
  g_scratch.CanDefault = 1;
  auto e = rt::ErrorFromRecord(g_scratch);
  g_scratch = rt::ErrorRecord{};  // its pointers die with this call
  return e;
}

// Severity 1 starts with "WARNING : ", anything else with "Error Code: " plus a space. With
// GenCode 0 the description takes the code's place. File names are cut to 40 characters.
std::string ErrorText(const rt::Error& e) {
  std::string s = e.Severity == 1 ? "WARNING : " : "Error Code: ";
  s += " ";
  if (e.GenCode == 0)
    s += e.Description;
  else
    s += Num(e.GenCode) + " [ " + rt::Upper(rt::GenCodeText(e.GenCode)) + " ]";
  s += CRLF;
  if (!e.SubSystem.empty()) s += "Subsystem: " + e.SubSystem + CRLF;
  if (e.SubCode != 0) {
    s += "Error Subcode: " + Num(e.SubCode);
    if (!e.SubCodeText.empty()) s += " (" + e.SubCodeText + ")";
    s += CRLF;
  }
  if (!e.Operation.empty()) s += "Operation: " + e.Operation + CRLF;
  if (!e.FuncSym.empty()) s += "Function: " + e.FuncSym.name + CRLF;
  if (!e.FileName.empty()) s += "Filename: " + rt::Left(e.FileName, 40) + CRLF;
  if (!e.Arg.empty()) {
    s += "Argument: " + e.Arg + CRLF;
    // The argument's type is printed only when there is an argument; the requested type only when
    // it differs from the actual one.
    if (e.ArgType != 0) s += "Type: " + rt::TypeName(e.ArgType) + CRLF;
  }
  if (e.ArgNum != 0) s += "Argument Number: " + Num(e.ArgNum) + CRLF;
  if (e.ArgTypeReq != 0 && e.ArgTypeReq != e.ArgType)
    s += "Requested type: " + rt::TypeName(e.ArgTypeReq) + CRLF;
  if (!e.Description.empty()) s += "Description: " + e.Description + CRLF;
  return s;
}

std::string CallStackText(size_t maxLevels) {
  auto stack = rt::CallStack(maxLevels);
  // No frames give an empty text, so DefError appends nothing.
  if (stack.empty()) return {};
  std::string s = "CallStack: " + CRLF;
  for (const auto& a : stack) s += a.name + " (Line: " + Num(a.line) + ")" + CRLF;
  return s;
}

void ErrorTones() {
  if (!rt::Beep()) return;
  rt::Tone(440, 1);
  rt::Tone(494, 1);
  rt::Tone(523, 1);
}

// Changes e: an EG_NOVAR error can never be retried.
OfferedAnswers Offer(rt::Error& e) {
  if (e.GenCode == rt::EG_NOVAR) e.CanRetry = false;
  OfferedAnswers o;
  o.offerDefault = e.CanDefault || e.CanSubstitute;
  o.offerRetry = e.CanRetry;
  o.breakWord = rt::CanBreak() ? BREAK_ACTIVE : BREAK_NONE;
  return o;
}

// Default yields an empty value of the substitute type when substitution is allowed, else false;
// retry yields true. Any other answer resets the FPU, breaks to the error when a break is
// possible, then sets the error level to the error's GenCode, closes the work areas if asked, and
// quits.
rt::Value AnswerChoice(rt::Error& e, int choice, bool closeWorkAreas) {
  if (choice == ANSWER_DEFAULT)
    return e.CanSubstitute ? rt::Value::EmptyOf(e.SubstituteType) : rt::Value(false);
  if (choice == ANSWER_RETRY) return rt::Value(true);
  rt::ResetFpu();
  if (rt::CanBreak()) rt::BreakTo(rt::Value(std::static_pointer_cast<rt::Object>(e.shared_from_this())));
  rt::SetErrorLevel(static_cast<int>(e.GenCode));
  if (closeWorkAreas) rt::CloseAllWorkAreas();
  rt::Quit();
}

rt::Value DefError(const rt::Value& object) {
  std::shared_ptr<rt::Error> e = AsError(object);

  if (IsNetworkError(*e)) {
    rt::SetNetErr(true);
    return rt::Value(false);
  }

  std::string caption = e->Severity == 1 ? "WARNING" : "ERROR";
  // Raised after the caption was chosen, so a pointer-substitute error keeps its WARNING or ERROR
  // caption.
  if (e->SubstituteType == static_cast<uint32_t>(rt::Type::Ptr)) e->Severity = 3;

  std::string text = ErrorText(*e) + CallStackText(5);

  ErrorTones();
  OfferedAnswers offer = Offer(*e);

  if (rt::ErrorLog()) {
    ErrorLogHandle log = ErrorLogOpen();
    if (log.valid()) ErrorLogWrite(log, text, *e);
  }

  // Retry is passed as 2 when offered and 0 when not, the value ErrorBox tests for.
  int answer = ErrorBox(text, caption, offer.offerDefault, offer.offerRetry ? 2 : 0, offer.breakWord);
  return AnswerChoice(*e, answer, true);
}

// Without memory for the error, a box is shown and nullptr returned; a null record gives a box and
// an unfilled error. A record other than g_scratch is first copied into it, so AsError's own
// record is not copied onto itself.
std::shared_ptr<rt::Error> DefErrorGen(const rt::ErrorRecord* record) {
  std::shared_ptr<rt::Error> e;
  try {
    e = std::make_shared<rt::Error>();
  } catch (const std::bad_alloc&) {
    PlainBox("No error object created !");
    return nullptr;
  }
  if (!record) {
    PlainBox("Error structure has wrong tag");
    return e;
  }
  if (record != &g_scratch) g_scratch = *record;
  rt::FillError(*e, g_scratch);
  return e;
}

int ErrorBox(const std::string& text, const std::string& caption, bool offerDefault, int retry,
             uint32_t breakWord) {
  gui::MessageBoxRequest r;
  // The box shows plain line ends.
  for (size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) r.text += text[i];
  r.title = caption;
  r.icon = caption == "WARNING" ? gui::BoxIcon::Warning : gui::BoxIcon::Error;
  r.taskModal = true;
  if (offerDefault) r.customButtons.emplace_back("Default", ANSWER_DEFAULT);
  if (retry == 2) r.customButtons.emplace_back("Retry", ANSWER_RETRY);
  // Cancel needs both low bits of breakWord set; otherwise the button says Quit, and both give
  // ANSWER_QUIT.
  bool canBreak = (breakWord & 3) == 3;
  r.customButtons.emplace_back(canBreak ? "Cancel" : "Quit", ANSWER_QUIT);
  // Enter never starts an endless retry: it takes the default, else ends.
  r.defaultAnswer = offerDefault ? ANSWER_DEFAULT : ANSWER_QUIT;
  r.quitAnswer = ANSWER_QUIT;
  if (retry == 2) r.retryAnswer = ANSWER_RETRY;
  return gui::MessageBoxes().Show(r);
}

rt::Value DefErrorBlock() {
  return rt::Value(rt::CodeBlock(
      [](const std::vector<rt::Value>& a) { return DefError(a.empty() ? rt::Value() : a[0]); }));
}

void StartErrorSystem() {
  // An error block already set is kept; the default block is installed only when there is none.
  if (rt::ErrorBlock().IsNil()) rt::SetErrorBlock(DefErrorBlock());
  rt::SetInternational(rt::Symbol("WINDOWS"));
  // The error object generator is installed only on the first start.
  if (rt::StartCount() == 1) rt::SetErrorFunc(DefErrorGen);
  // Ending the program after an error closes the tables first.
  rt::SetCloseAllWorkAreas(db::DbCloseAll);
  // Failures nobody can be asked about get a record in the error log, as the
  // print server's own events do.
  rt::SetErrorLogWriter(LogServerEvent);
  // A display rings its bell; offscreen there is nothing to hear.
  rt::SetToneOutput([](int, int) {
    // Beeps only when a QApplication exists and the platform is not offscreen.
    if (qApp && QGuiApplication::platformName() != "offscreen") QApplication::beep();
  });
}

}  // namespace errors
