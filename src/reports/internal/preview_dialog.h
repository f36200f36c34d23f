// The preview of a finished text report: a modal, resizable dialog whose
// only control is a list box in a fixed-pitch font, one entry per line.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/gui/dialog_window.h"
#include "platform/print/geometry.h"
#include "platform/runtime/value.h"

class QListWidget;
class QResizeEvent;

namespace reports {

// What the template "PreviewDialog" defines: the dialog and its list box
// (control 100, named "Preview") in 8-point "Courier New".
class PreviewDialogBase : public gui::DialogWindow {
 public:
  explicit PreviewDialogBase(QWidget* owner, const rt::Value& extra = {});
  QListWidget* oDCPreview = nullptr;
};

class PreviewDialog : public PreviewDialogBase {
 public:
  // One entry: the text shown and its value (the line's number from 0, or
  // NIL for a last line without a line end).
  struct Entry {
    std::string text;
    rt::Value value;
  };

  // Sized to the owner's client area (less 2 pixels) at its top left, and
  // filled with the text.
  PreviewDialog(QWidget* owner, const std::string& text);

  // Replaces the entries with the lines of a text (CR ends a line, LF is dropped).
  void Preview(const std::string& text);
  std::vector<Entry> Entries() const;
  // Fits the list box 5 pixels inside the size given (the dialog's own when
  // none); a call while one is being handled is ignored.
  void ResizeWindow(std::optional<print::Dimension> size = std::nullopt);

 protected:
  void resizeEvent(QResizeEvent* event) override;  // the dialog's Resize

 private:
  bool lInResize = false;
};

// The entries a text gives, as the preview shows them.
std::vector<PreviewDialog::Entry> PreviewEntries(const std::string& text);

}  // namespace reports
