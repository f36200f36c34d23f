#include "multi_line_edit.h"

#include <QKeyEvent>
#include <QTextBlock>

namespace gui {

MultiLineEdit::MultiLineEdit(QWidget* parent) : QPlainTextEdit(parent) {
  // Lines are the typed lines: no wrapping, so rows and columns count them.
  setLineWrapMode(QPlainTextEdit::NoWrap);
}

int MultiLineEdit::RowPos() const { return textCursor().blockNumber() + 1; }

int MultiLineEdit::ColPos() const { return textCursor().positionInBlock() + 1; }

void MultiLineEdit::keyReleaseEvent(QKeyEvent* event) {
  QPlainTextEdit::keyReleaseEvent(event);
  Dispatch(Event{WM_KEYUP,
                 uintptr_t(event->nativeVirtualKey() ? event->nativeVirtualKey() : uint32_t(event->key())),
                 0});
}

}  // namespace gui
