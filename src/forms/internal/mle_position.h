// The template edits of the form editor: a multi-line edit that, after each
// key release, tells its window the caret's row and column.
#pragma once
#include "platform/gui/multi_line_edit.h"

namespace forms {

// A window that shows the caret position of its template edits.
class CursorPositionOwner {
 public:
  virtual ~CursorPositionOwner() = default;
  virtual void CursorPosition(int row, int column) = 0;
};

class MLEPosition : public gui::MultiLineEdit {
 public:
  explicit MLEPosition(QWidget* parent = nullptr);
  int Dispatch(const gui::Event& event) override;

  // Makes "class": "MLEPosition" in a template create this edit.
  static void Register();
};

}  // namespace forms
