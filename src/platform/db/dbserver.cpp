/*
 * Wraps one work area's table as a data server. Each operation finds the table through its alias
 * with table(), runs the table's own call, and passes the Status to Check, which raises a run-time
 * error and makes the operation return false. Operations that move or change records go through
 * Notify, which after success tells every attached view unless notification is suspended. Field
 * positions here are 1-based and become the table's 0-based indexes; labels_ holds one optional
 * label per field, sized when the table opens.
 */
#include "dbserver.h"

#include "platform/db/internal/db_error.h"
#include "platform/runtime/strings.h"
#include "workarea.h"

namespace db {

DBServer::DBServer(const std::string& file, std::optional<bool> shared, bool readOnly,
                   const std::string& driver, const std::vector<std::string>&) {
  // When OpenArea gives an empty alias, table() returns nullptr and Used() is false.
  alias_ = OpenArea(file, driver, "", shared, readOnly);
  if (Table* t = table()) {
    std::string base = t->FileName();
    // Upper case up to the last dot: "cust.dbf" gives "CUST"; a name without a dot is kept whole.
    name_ = rt::Upper(base.substr(0, base.rfind('.')));
    // One empty label per field until SetHyperLabel fills it.
    labels_.resize(t->FieldCount());
  }
}

Table* DBServer::table() const {
  if (alias_.empty()) return nullptr;
  // Looked up by its alias once while no work area closes: a printed list
  // asks for it at every field.
  if (!found_ || foundAt_ != AreasClosed()) {
    found_ = TableOf(alias_);
    foundAt_ = AreasClosed();
  }
  return found_;
}

DBServer::~DBServer() {
  // Views are dropped first, so the Closed notice from Close calls none of them.
  views_.clear();  // views may be gone before their server
  Close();
}

bool DBServer::Check(const Status& s, const char* operation) {
  if (s.ok()) return true;
  // With the table gone, the error carries an empty path.
  RaiseError(s, operation, table() ? table()->path() : "", false);
  return false;
}

bool DBServer::Notify(const Status& s, const char* operation, Notice what, const std::string& field) {
  if (!Check(s, operation)) return false;
  if (suspended_ == 0) {
    Notification n{what, field};
    // Indexing by position keeps the loop valid when a view attaches another and views_ grows;
    // views attached during the loop are called too.
    for (size_t i = 0; i < views_.size(); ++i) views_[i](n);  // a view may attach another
  }
  return true;
}

int DBServer::Position(std::string_view field, const char* operation) {
  int pos = FieldPos(field);
  // An unknown name raises an argument error only while a table is open; either way the caller
  // gets 0.
  if (pos == 0 && table())
    Check(Status::Error(rt::EG_ARG, table()->FileName() + ": no field " + std::string(field)), operation);
  return pos;
}

rt::Value DBServer::FieldGet(std::string_view field) {
  int pos = Position(field, "FIELDGET");
  return pos == 0 ? rt::Value() : FieldGet(size_t(pos));
}

rt::Value DBServer::FieldGet(size_t position) {
  rt::Value v;
  Table* t = table();
  if (!t || position < 1) return v;
  // A position past the field count is left to the table to report.
  Check(t->FieldGet(position - 1, v), "FIELDGET");
  return v;
}

std::string DBServer::FieldGetFormatted(std::string_view field) {
  int pos = Position(field, "FIELDGETFORMATTED");
  return pos == 0 ? "" : FieldGetFormatted(size_t(pos));
}

std::string DBServer::FieldGetFormatted(size_t position) {
  std::string text;
  FieldGetFormatted(position, text);
  return text;
}

bool DBServer::FieldGetFormatted(size_t position, std::string& out) {
  out.clear();
  Table* t = table();
  if (!t || position < 1) return false;
  return Check(t->FieldGetFormatted(position - 1, out), "FIELDGETFORMATTED");
}

bool DBServer::FieldPut(std::string_view field, const rt::Value& value) {
  int pos = Position(field, "FIELDPUT");
  return pos != 0 && FieldPut(size_t(pos), value);
}

bool DBServer::FieldPut(size_t position, const rt::Value& value) {
  if (!table() || position < 1) return false;
  // The notice names the changed field by its stored name.
  return Notify(table()->FieldPut(position - 1, value), "FIELDPUT", Notice::FieldChanged,
                FieldName(position));
}

int DBServer::FieldPos(std::string_view field) const { return table() ? table()->FieldPos(field) + 1 : 0; }

std::string DBServer::FieldName(size_t position) const {
  if (!table() || position < 1 || position > table()->FieldCount()) return "";
  return table()->header().fields[position - 1].name;
}

size_t DBServer::FCount() const { return table() ? table()->FieldCount() : 0; }

std::optional<FieldDescription> DBServer::DataField(size_t position) const {
  if (!table() || position < 1 || position > table()->FieldCount()) return std::nullopt;
  const FieldDesc& f = table()->header().fields[position - 1];
  return FieldDescription{f.name, f.type, f.length, f.decimals, labels_[position - 1]};
}

bool DBServer::SetHyperLabel(size_t position, const HyperLabel& label) {
  if (!table() || position < 1 || position > labels_.size()) return false;
  labels_[position - 1] = label;
  return true;
}

bool DBServer::GoTop() { return table() && Notify(table()->GoTop(), "GOTOP", Notice::RecordMoved); }
bool DBServer::GoBottom() { return table() && Notify(table()->GoBottom(), "GOBOTTOM", Notice::RecordMoved); }
bool DBServer::GoTo(uint32_t recno) {
  return table() && Notify(table()->GoTo(recno), "GOTO", Notice::RecordMoved);
}
bool DBServer::Skip(long count) {
  return table() && Notify(table()->Skip(count), "SKIP", Notice::RecordMoved);
}

bool DBServer::Seek(const rt::Value& key, bool soft) {
  bool found = false;
  // Returns true only when the seek succeeded and found the key; a soft seek that misses still
  // tells views the record moved, yet returns false.
  return table() && Notify(table()->Seek(key, soft, found), "SEEK", Notice::RecordMoved) && found;
}

bool DBServer::SetOrder(const std::string& tag) {
  return table() && Check(table()->SetOrder(tag), "SETORDER");
}

bool DBServer::Append() {
  if (!table()) return false;
  Status s = table()->Append();
  // NetErr mirrors the append's outcome, set before any error is raised.
  rt::SetNetErr(!s.ok());
  return Notify(s, "APPEND", Notice::Appended);
}

bool DBServer::Commit() {
  if (!table()) return false;
  // Read before Commit: with nothing pending, a successful commit tells views nothing.
  bool pending = table()->Pending();
  Status s = table()->Commit();
  if (!pending) return Check(s, "COMMIT");
  return Notify(s, "COMMIT", Notice::Committed);
}

bool DBServer::Cancel() { return table() && Notify(table()->Cancel(), "CANCEL", Notice::ChangesDropped); }
bool DBServer::Pending() const { return table() && table()->Pending(); }
bool DBServer::Delete() { return table() && Notify(table()->Delete(), "DELETE", Notice::Deleted); }
bool DBServer::Unlock(uint32_t recno) { return table() && Check(table()->Unlock(recno), "UNLOCK"); }

bool DBServer::Close() {
  if (!table()) return true;
  std::string alias = alias_;
  // Cleared before CloseArea, so table() yields nullptr from here on and a second Close returns
  // true at once.
  alias_.clear();
  bool closed = CloseArea(alias);
  // Views hear Closed even when CloseArea reports failure.
  if (suspended_ == 0)
    for (size_t i = 0; i < views_.size(); ++i) views_[i]({Notice::Closed, ""});
  return closed;
}

uint32_t DBServer::RecNo() const { return table() ? table()->RecNo() : 0; }

uint32_t DBServer::RecCount() {
  uint32_t n = 0;
  // A failing count raises the error and returns 0.
  if (table()) Check(table()->RecCount(n), "RECCOUNT");
  return n;
}

// Without a table the server reads as both at end and at beginning, with nothing found and nothing
// deleted.
bool DBServer::EoF() const { return !table() || table()->Eof(); }
bool DBServer::BoF() const { return !table() || table()->Bof(); }
bool DBServer::Found() const { return table() && table()->Found(); }
bool DBServer::Deleted() const { return table() && table()->Deleted(); }

}  // namespace db
