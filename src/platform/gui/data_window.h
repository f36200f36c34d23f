// A data window: a dialog built from a template whose controls are bound to
// the fields of an attached data server by their names. It shows the
// server's current record and follows the server when the record pointer
// moves (the server's notification). Edits stay pending in the window until
// OK writes them into the record; Cancel drops them. Both then close the
// window; closing it any other way drops the edits like Cancel.
//
// On a shared table the record shown for editing is locked while the window
// shows it; a record that another user holds is shown read-only, after the
// message "Record in use by another user".
#pragma once
#include <map>
#include <memory>
#include <string>

#include "dialog_window.h"
#include "platform/db/dbserver.h"

namespace gui {

constexpr uint32_t WM_CLOSE = 16;

class DataWindow : public DialogWindow {
 public:
  DataWindow(QWidget* owner, const std::string& templateName, db::DBServer* server = nullptr);
  ~DataWindow() override;

  // Attaches a data server (nullptr detaches): controls named like its
  // fields show and edit them; the current record is shown.
  void Use(db::DBServer* server);
  db::DBServer* Server() const { return server_; }
  QWidget* Owner() const { return owner_; }

  // Writes the pending edits into the current record and commits it, then
  // closes the window. False (and the window stays open) when a value is
  // refused or the record cannot be written; the reason has been shown.
  bool OK();
  // Drops the pending edits and closes the window.
  void Cancel();
  // Closes the window; pending edits are dropped.
  void EndWindow();

  // Shows the server's current record in the bound controls; drops edits.
  void ShowRecord();
  bool HasPendingChanges() const { return !pending_.empty(); }
  // OK wrote the record (true from then on, also while the window closes).
  bool Accepted() const { return accepted_; }
  // Field name -> edited text, for the fields changed since the record was shown.
  const std::map<std::string, std::string>& PendingChanges() const { return pending_; }
  // A read-only window shows the record and takes no edits; OK then only closes.
  void SetReadOnly(bool readOnly);
  bool ReadOnly() const { return readOnly_; }
  bool IsBound(const std::string& controlName) const;
  // The record this window holds locked; 0 when none.
  uint32_t LockedRecord() const { return locked_; }

  // The window is closing (any way). The base detaches from the server; a
  // subclass adds its own steps. True lets the window close.
  virtual bool Close(const Event& event);

 protected:
  // Checks the record before OK writes it; false refuses OK (the subclass
  // shows why). Field values are those the record will get.
  virtual bool ValidateRecord() { return true; }
  // The value a field will have after OK: the pending edit or the record's.
  std::string FieldText(const std::string& field) const;
  void done(int result) override;

 private:
  struct Binding {
    Control* control;
    size_t field;  // 0-based position in the server's table
    char type;
  };
  void Bind();
  void Notified(const db::Notification& notice);
  // Locks the current record for editing (or makes the window read-only).
  void LockCurrent();
  void ReleaseLock();
  void Edited(const std::string& field, const std::string& text);
  std::string TextOfField(const Binding& b) const;
  bool WritePending();

  QWidget* owner_;
  db::DBServer* server_ = nullptr;
  std::map<std::string, Binding> bindings_;     // field name -> control
  std::map<std::string, std::string> pending_;  // field name -> edited text
  bool loading_ = false;                        // controls are being filled
  bool readOnly_ = false;
  bool closed_ = false;
  bool accepted_ = false;
  bool writing_ = false;  // OK is writing the record
  uint32_t locked_ = 0;
  std::shared_ptr<DataWindow*> self_;  // cleared when the window goes
};

}  // namespace gui
