/*
 * Builds the modal preview dialog from its template, fills its list box with one item per report
 * line, and keeps the list box fitted to the dialog while it is resized. PreviewEntries splits the
 * text; Preview turns each entry into a list item and stores the line number under Qt::UserRole,
 * and Entries reads the items back. resizeEvent forwards the new size to ResizeWindow, whose
 * lInResize flag makes a nested call return at once.
 */
#include "reports/internal/preview_dialog.h"

#include <QApplication>
#include <QListWidget>
#include <QResizeEvent>

#include "platform/gui/fonts.h"

namespace reports {

PreviewDialogBase::PreviewDialogBase(QWidget* owner, const rt::Value&)
    : gui::DialogWindow(owner, "PreviewDialog", true) {
  // oDCPreview stays null when control 100 is missing or is not a QListWidget; every later use
  // checks it.
  if (gui::Control* c = GetControlById(100)) oDCPreview = qobject_cast<QListWidget*>(c->Widget());
  if (oDCPreview) {
    oDCPreview->setObjectName("Preview");
    oDCPreview->setFont(gui::MakeFont("Courier New", 8));
  }
  SetCaption("Preview");
  setObjectName("_PreviewDialog");
}

PreviewDialog::PreviewDialog(QWidget* owner, const std::string& text) : PreviewDialogBase(owner) {
  // Resizable: the template's fixed size no longer holds.
  setMinimumSize(0, 0);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  setSizeGripEnabled(true);
  if (owner && owner->isWindow()) {
    const QSize canvas = owner->size();
    // An 800 x 600 owner gives a 798 x 598 dialog; std::max keeps at least 1 pixel for a tiny
    // owner.
    resize(std::max(1, canvas.width() - 2), std::max(1, canvas.height() - 2));
    move(owner->mapToGlobal(QPoint(0, 0)));
  }
  Preview(text);
  if (oDCPreview) oDCPreview->setFocus();
}

std::vector<PreviewDialog::Entry> PreviewEntries(const std::string& text) {
  std::string t;
  t.reserve(text.size());
  // LF is dropped before splitting, so CR LF and LF CR each end one line at the CR, and a lone LF
  // ends none.
  for (char c : text)
    if (c != '\n') t += c;
  std::vector<PreviewDialog::Entry> entries;
  size_t at = 0;
  // For "a\r\rb": "a" gets 0, the empty piece becomes " " with 1, and the rest "b" gets NIL.
  for (size_t cr; (cr = t.find('\r', at)) != std::string::npos; at = cr + 1) {
    std::string piece = t.substr(at, cr - at);
    const int32_t number = int32_t(entries.size());
    entries.push_back({piece.empty() ? " " : piece, rt::Value(number)});
  }
  // A text ending in CR, or an empty text, adds no NIL entry.
  if (at < t.size()) entries.push_back({t.substr(at), rt::Value()});
  return entries;
}

void PreviewDialog::Preview(const std::string& text) {
  QApplication::processEvents();
  if (oDCPreview) {
    oDCPreview->clear();
    for (const Entry& e : PreviewEntries(text)) {
      auto* item = new QListWidgetItem(QString::fromStdString(e.text));
      // A NIL entry stores no data, so Entries finds an invalid QVariant and gives NIL back.
      if (!e.value.IsNil()) item->setData(Qt::UserRole, int(e.value.AsNumber()));
      oDCPreview->addItem(item);
    }
  }
  QApplication::processEvents();
}

std::vector<PreviewDialog::Entry> PreviewDialog::Entries() const {
  std::vector<Entry> entries;
  if (!oDCPreview) return entries;
  for (int i = 0; i < oDCPreview->count(); ++i) {
    QListWidgetItem* item = oDCPreview->item(i);
    QVariant v = item->data(Qt::UserRole);
    entries.push_back(
        {item->text().toStdString(), v.isValid() ? rt::Value(int32_t(v.toInt())) : rt::Value()});
  }
  return entries;
}

void PreviewDialog::resizeEvent(QResizeEvent* event) {
  PreviewDialogBase::resizeEvent(event);
  if (oDCPreview && oDCPreview->size().isValid())
    ResizeWindow(print::Dimension(event->size().width(), event->size().height()));
}

void PreviewDialog::ResizeWindow(std::optional<print::Dimension> size) {
  if (lInResize) return;
  lInResize = true;
  struct ClearGuard {
    bool& flag;
    ~ClearGuard() { flag = false; }
  } clear{lInResize};
  const print::Dimension d = size ? *size : print::Dimension(width(), height());
  // A 5-pixel margin on each side: a 798-wide dialog gives a box 788 wide at x 5, never below 0.
  if (oDCPreview) oDCPreview->setGeometry(5, 5, std::max(0, d.Width - 10), std::max(0, d.Height - 10));
}

}  // namespace reports
