// Toolkit command "forms": the form browser on the work directory's form
// table, until the user closes it.
#include <QEventLoop>

#include "forms/form_browser.h"
#include "startup/app.h"
#include "toolkit_commands.h"

namespace {

int RunForms(std::vector<std::string> args) {
  toolkit::RejectUnknownOptions(args);
  if (!args.empty()) throw toolkit::UsageError("forms takes no arguments");
  toolkit::NeedDisplay("forms");
  // The tables are made as the program's start makes them when they are missing.
  startup::App().Prepare();
  forms::FormBrowser browser(nullptr);
  if (!browser.Server() || !browser.Server()->Used())
    throw toolkit::CommandFailed("the form table FORM.DBF cannot be opened");
  QEventLoop loop;
  QObject::connect(&browser, &QDialog::finished, &loop, &QEventLoop::quit);
  browser.Show(1);
  loop.exec();
  return toolkit::kDone;
}

toolkit::Registration reg{{"forms", "", "the form browser and editor of the form table", RunForms}};

}  // namespace
