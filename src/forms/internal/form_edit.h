// The form editor: a data window on the browser's data server and current
// record, with the form's name, its lines per page and its three templates
// under column rulers; the caption shows the caret's row and column.
#pragma once
#include "forms/internal/mle_position.h"
#include "platform/gui/data_window.h"

namespace forms {

class FormBrowser;

class FormEdit : public gui::DataWindow, public CursorPositionOwner {
 public:
  // Edits the browser's current record; newRecord tells that the browser
  // appended it for this editor (a cancelled new form is removed again).
  FormEdit(QWidget* owner, FormBrowser* browser, bool newRecord = false);
  ~FormEdit() override;

  void OkButton();
  void CancelButton();
  // Closes the editor and shows the browser again with its list refreshed.
  bool Close(const gui::Event& event) override;
  // Caption "actual row R, column C".
  void CursorPosition(int row, int column) override;

  FormBrowser* oBrowser;
  const bool lNewRecord;

 protected:
  // A form needs a name that no other form has (forms are found by name).
  bool ValidateRecord() override;

 private:
  // Detaches from the server, removes a new form that was not kept and
  // hands control back to the browser.
  void Finish(bool showBrowser);
};

}  // namespace forms
