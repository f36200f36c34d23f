#include "forms/internal/form_edit.h"

#include <QLabel>
#include <QPlainTextEdit>

#include "forms/form_browser.h"
#include "forms/tables.h"
#include "platform/gui/fonts.h"
#include "platform/gui/message_box.h"
#include "platform/runtime/strings.h"

namespace forms {

namespace {
// The template's edits are of the class MLEPosition: registered before the
// window builds its controls.
std::string FormEditTemplate() {
  MLEPosition::Register();
  return "FormEdit";
}

void Refuse(const std::string& text) {
  gui::MessageBoxRequest r;
  r.text = text;
  r.title = "Form modification";
  r.icon = gui::BoxIcon::Error;
  gui::MessageBoxes().Show(r);
}
}  // namespace

FormEdit::FormEdit(QWidget* owner, FormBrowser* browser, bool newRecord)
    : gui::DataWindow(owner, FormEditTemplate()), oBrowser(browser), lNewRecord(newRecord) {
  RegisterOperation("OkButton", [this] { OkButton(); });
  RegisterOperation("CancelButton", [this] { CancelButton(); });
  // Templates in "Courier New" 8 pt under rulers in "MS LineDraw" 8 pt, whose
  // text starts where the edits' text starts, so that digit n stands over
  // column 10 x n.
  QFont templateFont = gui::MakeFont("Courier New", 8);
  QFont rulerFont = gui::MakeFont("MS LineDraw", 8);
  int textLeft = 0;
  for (const char* name : {"PHEADER", "POSITION", "PFOOTER"})
    if (gui::Control* c = GetControl(name)) {
      c->SetFont(templateFont);
      auto* edit = static_cast<QPlainTextEdit*>(c->Widget());
      textLeft = edit->frameWidth() + int(edit->document()->documentMargin());
    }
  for (const char* name : {"SC_LINEAL1", "SC_LINEAL2"})
    if (gui::Control* c = GetControl(name)) {
      c->SetFont(rulerFont);
      static_cast<QLabel*>(c->Widget())->setContentsMargins(textLeft, 0, 0, 0);
    }
  if (browser) Use(browser->Server());
}

FormEdit::~FormEdit() {
  // Destroyed while still open (its owner went): closed without showing the browser.
  if (oBrowser) Finish(false);
}

void FormEdit::OkButton() { OK(); }

void FormEdit::CancelButton() { Cancel(); }

bool FormEdit::ValidateRecord() {
  std::string name = rt::Trim(rt::Upper(FieldText("FORMNAME")));
  if (name.empty()) {
    Refuse("Please give the form a name.");
    return false;
  }
  // Another record with that name? (The index key is the upper-case name; a
  // seek finds the first key that starts with it.)
  Form others(std::nullopt, true, true);
  if (!others.Used()) return true;
  uint32_t self = Server()->RecNo();
  for (bool found = others.Seek(rt::Value(name)); found && !others.EoF(); others.Skip(1)) {
    std::string other = rt::Trim(rt::Upper(others.FieldGet("FORMNAME").AsString()));
    if (other.compare(0, name.size(), name) != 0) break;
    if (other == name && others.RecNo() != self) {
      Refuse("A form named " + name + " already exists.");
      return false;
    }
  }
  return true;
}

bool FormEdit::Close(const gui::Event& event) {
  Finish(true);
  return true;
}

void FormEdit::Finish(bool showBrowser) {
  db::DBServer* server = Server();
  gui::DataWindow::Close(gui::Event{gui::WM_CLOSE, 0, 0});
  // A new form that was not kept leaves no blank record behind.
  if (lNewRecord && !Accepted() && server && server->Used() && !server->EoF()) {
    server->Delete();
    server->Commit();
  }
  FormBrowser* browser = oBrowser;
  oBrowser = nullptr;
  if (!browser) return;
  browser->oEditor = nullptr;
  if (showBrowser) browser->Show(1);
}

void FormEdit::CursorPosition(int row, int column) {
  SetCaption("actual row " + std::to_string(row) + ", column " + std::to_string(column));
}

}  // namespace forms
