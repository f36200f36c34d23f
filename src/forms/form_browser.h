// The form browser: a data window on the form table that lists the forms by
// name and opens the form editor to modify one or to create a new one.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "forms/tables.h"
#include "platform/gui/data_window.h"
#include "platform/gui/list_box.h"

namespace forms {

class FormEdit;

class FormBrowser : public gui::DataWindow {
 public:
  // Opens the form table (Form with its defaults: shared, read-write) and
  // fills the list.
  explicit FormBrowser(QWidget* owner);
  ~FormBrowser() override;

  // Refreshes the list, then shows the window (a show state of 0 hides it).
  void Show(int showState = 1);
  // Rebuilds aFormList from the table and fills the list box from it, with
  // the server's notifications stopped; the record pointer stays.
  void RefreshListBox();
  // Opens the editor on the selected form; nothing when none is selected.
  void ModifyRecord();
  // Appends a blank form and opens the editor on it.
  void AddRecord();

  gui::ListBox* FormList() const { return oFormList; }
  // The editor this browser opened while it is open; nullptr otherwise.
  FormEdit* Editor() const { return oEditor; }

  // Each form's name (as stored, 10 characters) and record number, in the
  // server's order.
  std::vector<std::pair<std::string, uint32_t>> aFormList;

 private:
  friend class FormEdit;
  void OpenEditor(bool newRecord);

  std::unique_ptr<Form> oForm;
  gui::ListBox* oFormList = nullptr;
  FormEdit* oEditor = nullptr;
};

}  // namespace forms
