/*
 * Wraps one Qt widget of a dialog behind a single interface: each accessor finds out at run time,
 * with qobject_cast, which widget class it holds and uses that class's own property, and it does
 * nothing, or gives an empty or false result, for a class that lacks that property. Value and
 * SetValue both go through the text, so the picture set by SetPicture shapes what an edit accepts
 * and how numbers are shown in it.
 */
#include "control.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "platform/gui/internal/picture.h"

namespace gui {

Control::Control(const ControlTemplate& tmpl, QWidget* widget)
    : id_(tmpl.id),
      name_(tmpl.name),
      kind_(tmpl.kind),
      widget_(widget),
      visible_(tmpl.visible),
      sorted_(tmpl.HasStyle("sorted")) {}

// The casts are tried in order, and QAbstractButton covers push buttons and check boxes alike, so
// a check box gives its caption, not its state. A plain container widget matches none of them and
// gives "".
std::string Control::Text() const {
  QString s;
  if (auto* b = qobject_cast<QAbstractButton*>(widget_))
    s = b->text();
  else if (auto* e = qobject_cast<QLineEdit*>(widget_))
    s = e->text();
  else if (auto* m = qobject_cast<QPlainTextEdit*>(widget_))
    s = m->toPlainText();
  else if (auto* c = qobject_cast<QComboBox*>(widget_))
    s = c->currentText();
  else if (auto* l = qobject_cast<QLabel*>(widget_))
    s = l->text();
  else if (auto* g = qobject_cast<QGroupBox*>(widget_))
    s = g->title();
  return s.toStdString();
}

void Control::SetText(const std::string& text) {
  QString s = QString::fromStdString(text);
  if (auto* b = qobject_cast<QAbstractButton*>(widget_))
    b->setText(s);
  else if (auto* e = qobject_cast<QLineEdit*>(widget_))
    e->setText(s);
  else if (auto* m = qobject_cast<QPlainTextEdit*>(widget_)) {
    // The multi-line edit keeps CR LF line ends in its text; Qt shows LF.
    m->setPlainText(s.replace("\r\n", "\n"));
  } else if (auto* c = qobject_cast<QComboBox*>(widget_))
    c->setCurrentText(s);
  else if (auto* l = qobject_cast<QLabel*>(widget_))
    l->setText(s);
  else if (auto* g = qobject_cast<QGroupBox*>(widget_))
    g->setTitle(s);
  // The observer gets the text as it was passed in, with any CR LF still in it, and it runs even
  // when the widget matched none of the classes above.
  if (textObserver_) textObserver_(text);
}

double Control::Value() const { return QString::fromStdString(Text()).trimmed().toDouble(); }

void Control::SetValue(double value) {
  // Without a picture, QString::number uses at most 6 significant digits, so 1234567.0 shows as
  // "1.23457e+06". Going through SetText means the text observer sees the formatted value too.
  SetText((picture_.empty() ? QString::number(value) : FormatForPicture(value, picture_)).toStdString());
}

void Control::SetToolTip(const std::string& text) { widget_->setToolTip(QString::fromStdString(text)); }

std::string Control::ToolTip() const { return widget_->toolTip().toStdString(); }

void Control::SetPicture(const std::string& picture) {
  picture_ = picture;
  // Only a single-line edit gets a validator; it is parented to the edit, so Qt deletes it with
  // the edit. The picture is kept for every kind, so that SetValue formats by it.
  if (auto* e = qobject_cast<QLineEdit*>(widget_)) e->setValidator(new PictureValidator(picture, e));
}

bool Control::Checked() const {
  auto* b = qobject_cast<QAbstractButton*>(widget_);
  // Anything that is not a button reports false, and so does a push button that is not checkable.
  return b && b->isChecked();
}

void Control::SetChecked(bool on) {
  if (auto* b = qobject_cast<QAbstractButton*>(widget_)) b->setChecked(on);
}

void Control::Enable() { widget_->setEnabled(true); }
void Control::Disable() { widget_->setEnabled(false); }
bool Control::IsEnabled() const { return widget_->isEnabled(); }
void Control::SetFont(const QFont& font) { widget_->setFont(font); }

void Control::FillList(const std::vector<std::string>& items) {
  auto* c = qobject_cast<QComboBox*>(widget_);
  if (!c) return;
  c->clear();
  QStringList list;
  for (const auto& i : items) list << QString::fromStdString(i);
  // Only this batch is sorted, case-insensitively: ["b", "A", "c"] is added as A, b, c.
  if (sorted_) list.sort(Qt::CaseInsensitive);
  c->addItems(list);
}

std::vector<std::string> Control::ListItems() const {
  std::vector<std::string> out;
  if (auto* c = qobject_cast<QComboBox*>(widget_))
    for (int i = 0; i < c->count(); ++i) out.push_back(c->itemText(i).toStdString());
  return out;
}

// An index of -1 leaves no item selected.
void Control::SelectItem(int index) {
  if (auto* c = qobject_cast<QComboBox*>(widget_)) c->setCurrentIndex(index);
}

}  // namespace gui
