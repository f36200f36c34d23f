// A second copy of the program editing a form: opens the form browser in
// the work directory, opens the editor on one form, types a text at the
// start of its position template and keeps the editor open until the file
// "peer-go" appears in the work directory; then presses OK.
//
//   form_edit_peer WORKDIR FORMNAME TEXT
// Prints "OPEN editing" or "OPEN read-only", every message box ("BOX <text>")
// and "DONE" on standard output.
#include <unistd.h>
#include <QApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "forms/form_browser.h"
#include "forms/internal/form_edit.h"
#include "forms/type_text.h"
#include "platform/runtime/strings.h"
#include "startup/app.h"
#include "support/scripted_boxes.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  if (chdir(argv[1]) != 0) return 2;
  QApplication app(argc, argv);
  auto* boxes = new gui::ScriptedMessageBoxes;
  gui::SetMessageBoxService(std::unique_ptr<gui::MessageBoxService>(boxes));
  startup::App().Prepare();
  forms::FormBrowser browser(nullptr);
  for (int i = 1; i <= browser.FormList()->ItemCount(); ++i)
    if (rt::RTrim(browser.FormList()->GetItem(i)) == argv[2]) browser.FormList()->SetCurrentItemNo(i);
  browser.ModifyRecord();
  forms::FormEdit* editor = browser.Editor();
  if (!editor) return 1;
  std::printf("OPEN %s\n", editor->ReadOnly() ? "read-only" : "editing");
  for (const auto& b : boxes->shown()) std::printf("BOX %s\n", b.text.c_str());
  std::fflush(stdout);
  auto* position = static_cast<QPlainTextEdit*>(editor->GetControl("POSITION")->Widget());
  position->moveCursor(QTextCursor::Start);
  formtest::Type(position, QString::fromUtf8(argv[3]));
  for (int waited = 0; !QFileInfo::exists("peer-go") && waited < 60000; waited += 20) {
    QEventLoop loop;
    QTimer::singleShot(20, &loop, &QEventLoop::quit);
    loop.exec();
  }
  editor->OkButton();
  std::printf("DONE\n");
  return 0;
}
