// A multi-line edit that keeps the classic event path: after the edit has
// handled a key release itself, the release is passed to Dispatch as the
// key-release event (WM_KEYUP), which subclasses extend. RowPos and ColPos
// give the caret's line and column, 1-based.
#pragma once
#include <QPlainTextEdit>

#include "dialog_window.h"

namespace gui {

constexpr uint32_t WM_KEYUP = 257;

class MultiLineEdit : public QPlainTextEdit {
 public:
  explicit MultiLineEdit(QWidget* parent = nullptr);

  // Events the edit has already handled; the base answers 0.
  virtual int Dispatch(const Event& event) { return 0; }

  int RowPos() const;  // line of the caret
  int ColPos() const;  // column where the next character goes

 protected:
  void keyReleaseEvent(QKeyEvent* event) override;
};

}  // namespace gui
