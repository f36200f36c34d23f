/*
 * Binds the controls of a template dialog to the fields of a data server by matching control names
 * to field names, shows the current record in them, and keeps edited texts in pending_ until OK
 * converts, writes and commits them. Use binds the controls, subscribes to the server's notices
 * through a weak pointer to self_, locks the record and shows it. Each later notice then refreshes
 * the controls, moves the lock, or on Closed drops the server. done routes every way of closing
 * through Close once, which releases the lock and detaches.
 */
#include "data_window.h"

#include <QLineEdit>
#include <QPlainTextEdit>

#include "message_box.h"
#include "platform/runtime/strings.h"

namespace gui {

namespace {
// Turns each bare LF into CR LF and leaves an existing CR LF alone: "a\nb\r\nc" becomes
// "a\r\nb\r\nc".
std::string CrLf(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 16);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

void ShowRefusal(const std::string& text) {
  MessageBoxRequest r;
  r.text = text;
  r.title = "Error";
  r.icon = BoxIcon::Error;
  MessageBoxes().Show(r);
}
}  // namespace

DataWindow::DataWindow(QWidget* owner, const std::string& templateName, db::DBServer* server)
    : DialogWindow(owner, templateName, false), owner_(owner), self_(std::make_shared<DataWindow*>(this)) {
  if (server) Use(server);
}

DataWindow::~DataWindow() { *self_ = nullptr; }

void DataWindow::Use(db::DBServer* server) {
  // The lock is released while server_ still names the old server, so Unlock reaches the table
  // that holds it; the bindings and edits also belonged to that table.
  ReleaseLock();
  bindings_.clear();
  pending_.clear();
  server_ = server;
  if (!server_ || !server_->Used()) return;
  Bind();
  // Follow the server: what it tells reaches this window while it uses it.
  std::weak_ptr<DataWindow*> weak = self_;
  server_->Attach(db::DBServer::View([weak, server](const db::Notification& n) {
    auto window = weak.lock();
    // Notices from any server other than the one in use now are dropped, such as one this window
    // used before.
    if (window && *window && (*window)->server_ == server) (*window)->Notified(n);
  }));
  LockCurrent();
  ShowRecord();
}

void DataWindow::Notified(const db::Notification& notice) {
  switch (notice.what) {
    case db::Notice::Closed:
      // The table is gone, so the lock is forgotten without an Unlock call; afterwards ShowRecord
      // and FieldText give empty results because server_ is null.
      locked_ = 0;
      server_ = nullptr;
      bindings_.clear();
      pending_.clear();
      return;
    case db::Notice::FieldChanged:
    case db::Notice::Committed:
      // While WritePending puts values, each FieldChanged notice would otherwise refill the
      // controls and clear pending_ before the write is done.
      if (!writing_) ShowRecord();
      return;
    default:
      // Another record: its lock replaces the old one.
      if (locked_ && locked_ != server_->RecNo()) {
        ReleaseLock();
        LockCurrent();
      }
      ShowRecord();
  }
}

void DataWindow::LockCurrent() {
  // Only a window that edits fields of a shared, writable table locks.
  if (readOnly_ || bindings_.empty() || locked_ || server_->EoF()) return;
  db::Table* table = server_->table();
  if (!table->shared() || table->readOnly()) return;
  uint32_t recno = server_->RecNo();
  db::Status s = table->RLock(recno);
  if (s.ok()) {
    locked_ = recno;
    return;
  }
  MessageBoxRequest r;
  // A lock conflict (EG_LOCK) gets the fixed message, and any other failure shows the status's own
  // description. Either way the window becomes read-only, which also reloads the controls and
  // drops edits.
  r.text = s.genCode == rt::EG_LOCK ? "Record in use by another user" : s.description;
  r.title = Caption();
  r.icon = BoxIcon::Information;
  MessageBoxes().Show(r);
  SetReadOnly(true);
}

void DataWindow::ReleaseLock() {
  // The server raises a failure as every other of its operations does.
  if (locked_ && server_ && server_->Used()) server_->Unlock(locked_);
  locked_ = 0;
}

void DataWindow::Bind() {
  const auto& fields = server_->table()->header().fields;
  for (const auto& c : Controls()) {
    int pos = server_->FieldPos(c->Name());
    // FieldPos is 1-based and gives 0 when no field has that name, so a control named after no
    // field stays unbound.
    if (pos == 0) continue;
    const db::FieldDesc& f = fields[size_t(pos - 1)];
    Binding b{c.get(), size_t(pos - 1), f.type};
    bindings_[f.name] = b;
    std::string field = f.name;
    if (auto* e = qobject_cast<QLineEdit*>(c->Widget())) {
      // A character field's edit accepts no more characters than the field's length: a C field of
      // 10 takes 10.
      if (f.type == 'C') e->setMaxLength(f.length);
      QObject::connect(e, &QLineEdit::textEdited, this,
                       [this, field](const QString& t) { Edited(field, t.toStdString()); });
    } else if (auto* m = qobject_cast<QPlainTextEdit*>(c->Widget())) {
      // QLineEdit's textEdited comes only from typing, but textChanged here also fires when
      // ShowRecord calls SetText, which is why Edited ignores calls while loading_ is set.
      QObject::connect(m, &QPlainTextEdit::textChanged, this,
                       [this, field, m] { Edited(field, m->toPlainText().toStdString()); });
    }
  }
}

bool DataWindow::IsBound(const std::string& controlName) const {
  for (const auto& [field, b] : bindings_)
    if (b.control->Name() == controlName) return true;
  return false;
}

std::string DataWindow::TextOfField(const Binding& b) const {
  // FieldGet takes a 1-based position, hence b.field + 1.
  rt::Value v = server_->FieldGet(b.field + 1);
  switch (b.type) {
    case 'C':
      return rt::RTrim(v.AsString());
    case 'M':
      return v.AsString();
    default:
      // Other types take the server's formatted text, looked up by field name and trimmed on both
      // sides; character fields lose only trailing blanks, and memos are shown as stored.
      return rt::Trim(server_->FieldGetFormatted(server_->table()->header().fields[b.field].name));
  }
}

void DataWindow::ShowRecord() {
  pending_.clear();
  if (!server_ || !server_->Used()) return;
  loading_ = true;
  // At EoF every bound control is emptied.
  for (auto& [field, b] : bindings_) b.control->SetText(server_->EoF() ? std::string() : TextOfField(b));
  loading_ = false;
}

void DataWindow::Edited(const std::string& field, const std::string& text) {
  // Edits on a read-only window are dropped, and a field edited twice keeps only its latest text.
  if (loading_ || readOnly_) return;
  pending_[field] = text;
}

std::string DataWindow::FieldText(const std::string& field) const {
  auto p = pending_.find(field);
  if (p != pending_.end()) return p->second;
  auto b = bindings_.find(field);
  // A field with no pending edit and no binding gives "", as does any field when the window has no
  // server or stands at EoF.
  return b == bindings_.end() || !server_ || server_->EoF() ? std::string() : TextOfField(b->second);
}

void DataWindow::SetReadOnly(bool readOnly) {
  readOnly_ = readOnly;
  for (auto& [field, b] : bindings_) {
    if (auto* e = qobject_cast<QLineEdit*>(b.control->Widget()))
      e->setReadOnly(readOnly);
    else if (auto* m = qobject_cast<QPlainTextEdit*>(b.control->Widget()))
      m->setReadOnly(readOnly);
  }
  // Turning read-only on discards pending edits by reloading the record; turning it off leaves the
  // controls as they are.
  if (readOnly) ShowRecord();
}

bool DataWindow::WritePending() {
  // Every value is checked before the first one is written, so a refused
  // value leaves the record as it was.
  std::map<std::string, rt::Value> values;
  for (const auto& [field, text] : pending_) {
    const Binding& b = bindings_.at(field);
    switch (b.type) {
      case 'C':
        values[field] = rt::Value(text);
        break;
      case 'M':
        // Text from a multi-line edit has LF line ends, so it gets CR LF before it is stored; a
        // memo bound to a single-line edit is stored as typed.
        values[field] = rt::Value(qobject_cast<QPlainTextEdit*>(b.control->Widget()) ? CrLf(text) : text);
        break;
      case 'N':
      case 'F':
      case 'I':
      case 'B':
      case 'Y': {
        QString t = QString::fromStdString(text).trimmed();
        bool ok = true;
        double n = t.isEmpty() ? 0.0 : t.toDouble(&ok);
        if (!ok) {
          ShowRefusal(field + ": \"" + text + "\" is not a number.");
          return false;
        }
        values[field] = rt::Value(n);
        break;
      }
      case 'L': {
        std::string t = rt::Upper(rt::Trim(text));
        // Only T, Y or .T., in any case after trimming, mean true; anything else, an empty text
        // included, stores false.
        values[field] = rt::Value(t == "T" || t == "Y" || t == ".T.");
        break;
      }
      default:
        ShowRefusal(field + ": this field cannot be edited here.");
        return false;
    }
  }
  writing_ = true;
  bool written = true;
  for (const auto& [field, value] : values)
    if (!(written = server_->FieldPut(field, value))) break;
  // A value that could not be put leaves the record as it was on disk.
  written = written ? server_->Commit() : (server_->Cancel(), false);
  writing_ = false;
  return written;
}

bool DataWindow::OK() {
  // A read-only window, one without a usable server, and one at EoF skip validation and writing
  // and simply close.
  if (!readOnly_ && server_ && server_->Used() && !server_->EoF()) {
    if (!ValidateRecord()) return false;
    if (!pending_.empty() && !WritePending()) return false;
  }
  pending_.clear();
  accepted_ = true;
  EndWindow();
  return true;
}

void DataWindow::Cancel() {
  pending_.clear();
  EndWindow();
}

void DataWindow::EndWindow() { done(0); }

bool DataWindow::Close(const Event&) {
  ReleaseLock();
  pending_.clear();
  bindings_.clear();
  server_ = nullptr;
  return true;
}

void DataWindow::done(int result) {
  if (!closed_) {
    // closed_ makes Close run only once even if done is reached again; a Close that returns false
    // keeps the window open, and done can be tried again later.
    if (!Close(Event{WM_CLOSE, 0, 0})) return;
    closed_ = true;
  }
  DialogWindow::done(result);
}

}  // namespace gui
