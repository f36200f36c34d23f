// Process start of the print server: the error system, then the application.
#include <QApplication>

#include "errors/def_error.h"
#include "platform/gui/scripted_boxes_env.h"
#include "platform/gui/termination.h"
#include "startup/app.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  gui::CloseWindowsOnTerminationSignal();
  gui::InstallScriptedBoxesFromEnvironment();
  errors::StartErrorSystem();
  startup::App().Start();
  return 0;
}
