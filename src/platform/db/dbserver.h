// The data server: a table opened in a work area of its own, with record
// navigation, field access, record locks, pending changes that are kept
// (Commit) or dropped (Cancel), and notification of attached views.
// Failures are raised as run-time errors; the operations then report false.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/runtime/value.h"
#include "table.h"

namespace db {

// The label of a field as a window or report shows it.
struct HyperLabel {
  std::string name;         // the field name
  std::string caption;      // what a column or control shows
  std::string description;  // free text
};

// Description of one field of a server (DataField).
struct FieldDescription {
  std::string name;
  char type = 'C';
  int length = 0;
  int decimals = 0;
  std::optional<HyperLabel> hyperLabel;  // present when the program gave the field a label
};

// What happened to a server, as attached views are told.
enum class Notice {
  RecordMoved,     // the record pointer moved (or the record was re-read)
  FieldChanged,    // a field of the current record changed (field names it)
  Appended,        // a blank record was appended and made current
  Committed,       // the current record's changes were written
  ChangesDropped,  // the current record's pending changes were dropped
  Deleted,         // the current record was marked deleted
  Closed,          // the server was closed
};

struct Notification {
  Notice what;
  std::string field;  // FieldChanged: the field's name
};

class DBServer {
 public:
  // Opens file shared or exclusive (default: the run time's default mode),
  // read-only or not, with driver ("" = the default driver). Used() tells
  // whether the open succeeded.
  DBServer(const std::string& file, std::optional<bool> shared = std::nullopt, bool readOnly = false,
           const std::string& driver = "", const std::vector<std::string>& moreDrivers = {});
  virtual ~DBServer();
  DBServer(const DBServer&) = delete;
  DBServer& operator=(const DBServer&) = delete;

  bool Used() const { return table() != nullptr; }
  rt::Symbol AliasSym() const { return rt::Symbol(alias_); }
  const std::string& AliasName() const { return alias_; }  // as AliasSym names it (aliases are upper case)
  std::string Name() const { return name_; }  // the table's name: file name without folder and extension
  // The work area's table; nullptr once the server or its area was closed.
  Table* table() const;

  // Fields; positions are 1-based.
  rt::Value FieldGet(std::string_view field);
  rt::Value FieldGet(size_t position);
  std::string FieldGetFormatted(std::string_view field);
  std::string FieldGetFormatted(size_t position);
  // The same into `out`, whose room is used again; false when it fails.
  bool FieldGetFormatted(size_t position, std::string& out);
  bool FieldPut(std::string_view field, const rt::Value& value);
  bool FieldPut(size_t position, const rt::Value& value);
  int FieldPos(std::string_view field) const;    // 0 when absent
  std::string FieldName(size_t position) const;  // "" when out of range
  size_t FCount() const;
  // The description of field position; nullopt when out of range.
  std::optional<FieldDescription> DataField(size_t position) const;
  // Gives field position the label that DataField reports.
  bool SetHyperLabel(size_t position, const HyperLabel& label);

  bool GoTop();
  bool GoBottom();
  bool GoTo(uint32_t recno);
  bool Skip(long count = 1);
  bool Seek(const rt::Value& key, bool soft = false);  // true when found
  bool SetOrder(const std::string& tag);               // "" = record order
  bool Append();
  bool Commit();  // writes the pending changes of the current record
  bool Cancel();  // drops them; the record shows what is on disk
  bool Pending() const;
  bool Delete();
  bool Unlock(uint32_t recno = 0);  // 0 = every lock of this server
  bool Close();

  uint32_t RecNo() const;
  uint32_t RecCount();
  bool EoF() const;
  bool BoF() const;
  bool Found() const;
  bool Deleted() const;

  // Views attached to the server are told what happened, unless
  // notification is suspended. ResetNotification restarts it.
  using View = std::function<void(const Notification&)>;
  void Attach(View view) { views_.push_back(std::move(view)); }
  void Attach(std::function<void()> view) {
    views_.push_back([v = std::move(view)](const Notification&) { v(); });
  }
  void SuspendNotification() { ++suspended_; }
  void ResetNotification() { suspended_ = 0; }

 private:
  bool Check(const Status& s, const char* operation);
  bool Notify(const Status& s, const char* operation, Notice what, const std::string& field = "");
  int Position(std::string_view field, const char* operation);

  std::string alias_;               // alias of the work area; "" when closed
  mutable Table* found_ = nullptr;  // the table of alias_, as table() last found it
  mutable uint64_t foundAt_ = 0;    // AreasClosed() then
  std::string name_;
  std::vector<View> views_;
  std::vector<std::optional<HyperLabel>> labels_;
  int suspended_ = 0;
};

}  // namespace db
