#include "forms/internal/mle_position.h"

#include "platform/gui/control_classes.h"

namespace forms {

MLEPosition::MLEPosition(QWidget* parent) : gui::MultiLineEdit(parent) {}

int MLEPosition::Dispatch(const gui::Event& event) {
  int result = gui::MultiLineEdit::Dispatch(event);
  // Mouse clicks move the caret silently; the next key release shows it.
  if (event.message == gui::WM_KEYUP)
    if (auto* owner = dynamic_cast<CursorPositionOwner*>(window())) owner->CursorPosition(RowPos(), ColPos());
  return result;
}

void MLEPosition::Register() {
  gui::RegisterControlClass("MLEPosition", [](const gui::ControlTemplate& t, QWidget* parent) -> QWidget* {
    auto* edit = new MLEPosition(parent);
    edit->setVerticalScrollBarPolicy(t.HasStyle("vscroll") ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    edit->setHorizontalScrollBarPolicy(t.HasStyle("hscroll") ? Qt::ScrollBarAsNeeded
                                                             : Qt::ScrollBarAlwaysOff);
    // Enter inserts a line break (the edit keeps it), Tab moves to the next control.
    edit->setTabChangesFocus(true);
    return edit;
  });
}

}  // namespace forms
