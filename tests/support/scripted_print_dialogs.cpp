/*
 * ScriptedPrintDialogs records every request and hands out, in order, the results that Choose and
 * Cancel queue. The scoped class installs one and restores the previous service when it goes.
 */
#include "support/scripted_print_dialogs.h"

namespace gui {

PrintDialogResult ScriptedPrintDialogs::Show(const PrintDialogRequest& request) {
  shown_.push_back(request);
  // A default result is the cancel, the same value Cancel queues.
  if (answers_.empty()) return {};
  PrintDialogResult r = answers_.front();
  answers_.pop_front();
  return r;
}

void ScriptedPrintDialogs::Choose(const std::string& printerName) {
  PrintDialogResult r;
  r.accepted = true;
  r.printerName = printerName;
  answers_.push_back(r);
}

void ScriptedPrintDialogs::Cancel() { answers_.push_back({}); }

ScopedScriptedPrintDialogs::ScopedScriptedPrintDialogs() {
  auto owned = std::make_unique<ScriptedPrintDialogs>();
  dialogs_ = owned.get();
  previous_ = SetPrintDialogService(std::move(owned));
}

ScopedScriptedPrintDialogs::~ScopedScriptedPrintDialogs() { SetPrintDialogService(std::move(previous_)); }

}  // namespace gui
