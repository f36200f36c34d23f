/*
 * Lists the forms of its own Form server by name and opens a FormEdit on one of them. The
 * constructor opens the table, attaches it with Use and fills the list. ModifyRecord and AddRecord
 * move to or append a record, hide the browser and create an editor that deletes itself when
 * closed. While oEditor is set, neither opens another editor.
 */
#include "form_browser.h"

#include "forms/internal/form_edit.h"

namespace forms {

FormBrowser::FormBrowser(QWidget* owner) : gui::DataWindow(owner, "FormBrowser") {
  // oFormList stays nullptr when the control is missing or is not a ListBox, and RefreshListBox
  // and ModifyRecord then do nothing.
  if (gui::Control* list = GetControl("FormList")) oFormList = dynamic_cast<gui::ListBox*>(list->Widget());
  RegisterOperation("ModifyRecord", [this] { ModifyRecord(); });
  RegisterOperation("AddRecord", [this] { AddRecord(); });
  RegisterOperation("EndWindow", [this] { EndWindow(); });
  oForm = std::make_unique<Form>();
  Use(oForm.get());
  RefreshListBox();
}

FormBrowser::~FormBrowser() {
  // An editor still open works on this browser's server: it goes first.
  delete oEditor;
  Use(nullptr);
}

void FormBrowser::Show(int showState) {
  RefreshListBox();
  setVisible(showState != 0);
}

void FormBrowser::RefreshListBox() {
  db::DBServer* server = oForm.get();
  if (!server || !server->Used() || !oFormList) return;
  server->SuspendNotification();
  uint32_t current = server->RecNo();
  server->GoTop();
  aFormList.clear();
  while (!server->EoF()) {
    aFormList.emplace_back(server->FieldGet("FORMNAME").AsString(), server->RecNo());
    // Stops if a skip fails, so the walk cannot loop forever before EoF.
    if (!server->Skip(1)) break;
  }
  server->GoTo(current);
  server->ResetNotification();
  std::vector<std::pair<std::string, rt::Value>> entries;
  entries.reserve(aFormList.size());
  // Each entry carries its record number as a numeric value, which ModifyRecord reads back.
  for (const auto& [name, recno] : aFormList) entries.emplace_back(name, rt::Value(double(recno)));
  oFormList->FillUsing(entries);
}

void FormBrowser::ModifyRecord() {
  int item = oFormList ? oFormList->CurrentItemNo() : 0;
  // Item 0 means nothing is selected.
  if (item == 0 || oEditor) return;
  // The list box is sorted; the entry's own value names its record.
  uint32_t recno = uint32_t(oFormList->GetItemValue(item).AsNumber());
  // If recno is 0 or the GoTo fails, the browser stays shown and no editor opens.
  if (recno == 0 || !oForm->GoTo(recno)) return;
  OpenEditor(false);
}

void FormBrowser::AddRecord() {
  if (oEditor || !oForm->Used() || !oForm->Append()) return;
  OpenEditor(true);
}

void FormBrowser::OpenEditor(bool newRecord) {
  hide();
  oEditor = new FormEdit(Owner(), this, newRecord);
  oEditor->setAttribute(Qt::WA_DeleteOnClose);
  oEditor->show();
}

}  // namespace forms
