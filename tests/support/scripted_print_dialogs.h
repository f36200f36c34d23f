// Print dialogs answered without a person, for tests.
#pragma once
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/print_dialog.h"

namespace gui {

// Records every request; answers from a queue of results, and cancels when
// the queue is empty.
class ScriptedPrintDialogs : public PrintDialogService {
 public:
  PrintDialogResult Show(const PrintDialogRequest& request) override;
  void Choose(const std::string& printerName);  // next answer: this printer
  void Cancel();                                // next answer: cancelled
  const std::vector<PrintDialogRequest>& shown() const { return shown_; }

 private:
  std::vector<PrintDialogRequest> shown_;
  std::deque<PrintDialogResult> answers_;
};

// Installs a ScriptedPrintDialogs for the lifetime of this object.
class ScopedScriptedPrintDialogs {
 public:
  ScopedScriptedPrintDialogs();
  ~ScopedScriptedPrintDialogs();
  ScriptedPrintDialogs& operator*() { return *dialogs_; }
  ScriptedPrintDialogs* operator->() { return dialogs_; }

 private:
  ScriptedPrintDialogs* dialogs_;
  std::unique_ptr<PrintDialogService> previous_;
};

}  // namespace gui
