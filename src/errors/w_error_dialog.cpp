/*
 * Shows a modal error dialog over the active window with a caption, a message and a call stack,
 * and keeps which button closed it. The constructor fills the controls by id and turns buttons on
 * or off from bit tests on its flags. Each button operation stores its choice in nChoice_ and ends
 * the dialog. Printing reuses the stored caption, message and stack with the device last given to
 * SetPrintDevice, which stays nullptr until that is called.
 */
#include "errors/internal/w_error_dialog.h"

#include <QApplication>

#include "errors/internal/error_printer.h"
#include "errors/internal/w_def_error.h"

namespace errors {

namespace {
const print::PrintingDevice* g_printDevice = nullptr;

// Drops the '\r' of every "\r\n" pair and keeps a lone '\r': "a\r\nb" becomes "a\nb".
std::string PlainLineEnds(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i)
    if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) out += s[i];
  return out;
}
}  // namespace

void WErrorDialog::SetPrintDevice(const print::PrintingDevice* device) { g_printDevice = device; }

WErrorDialog::WErrorDialog(const rt::Value& cMessage, const rt::Value& cCaption, const rt::Value& aStack,
                           uint32_t nDefault, uint32_t nRetry, uint32_t nBreak)
    : gui::DialogWindow(QApplication::activeWindow(), "WErrorDialog", true) {
  RegisterOperation("CancelButton", [this] { CancelButton(); });
  RegisterOperation("IgnoreButton", [this] { IgnoreButton(); });
  RegisterOperation("RetryButton", [this] { RetryButton(); });
  RegisterOperation("PrintButton", [this] { PrintButton(); });

  cCaption_ = cCaption.IsString() ? cCaption.AsString() : WText(502);
  SetCaption(cCaption_);
  if (cMessage.IsString()) {
    cMessage_ = cMessage.AsString();
    if (auto* c = GetControlById(100)) c->SetText(PlainLineEnds(cMessage_));
  }
  if (auto a = aStack.AsArray()) {
    std::string detail;
    for (const auto& v : *a) {
      aStack_.push_back(v.ToText());
      detail += v.ToText() + "\r\n";
    }
    if (auto* c = GetControlById(101)) c->SetText(detail);
  }
  // Button 103 stays on only when bit 0 of nDefault is set, and button 104 only when bit 1 of
  // nRetry is set, so nRetry 2 enables it and 1 disables it.
  if (auto* c = GetControlById(103); c && !(nDefault & 1)) c->Disable();
  if (auto* c = GetControlById(104); c && !(nRetry & 2)) c->Disable();
  if (auto* c = GetControlById(102)) {
    // Text 504 is used only when both low bits of nBreak are set: nBreak 3 gives 504, while 1 or 2
    // gives 512.
    c->SetText(WText((nBreak & 3) == 3 ? 504 : 512));
    c->Widget()->setFocus();
  }
}

WErrorDialog::~WErrorDialog() = default;

void WErrorDialog::CancelButton() {
  // The result passed to EndDialog is always 0, so the choice lives only in nChoice_: ignore 1,
  // retry 2, cancel 3.
  nChoice_ = 3;
  EndDialog(0);
}

void WErrorDialog::IgnoreButton() {
  nChoice_ = 1;
  EndDialog(0);
}

void WErrorDialog::RetryButton() {
  nChoice_ = 2;
  EndDialog(0);
}

void WErrorDialog::PrintButton() {
  // The printed text always ends with its line end, so its last line shows.
  std::string message = cMessage_;
  if (!message.ends_with("\r\n")) message += "\r\n";
  ErrorPrinter printer(cCaption_, message, aStack_, g_printDevice);
  if (printer.IsValid()) printer.Start();
}

}  // namespace errors
