#include "print_server_main.h"

#include <QApplication>

#include "errors/def_error.h"
#include "platform/gui/termination.h"
#include "startup/app.h"

namespace app {

int RunPrintServer(int argc, char** argv, const std::function<void()>& beforeStart) {
  QApplication application(argc, argv);
  gui::CloseWindowsOnTerminationSignal();
  if (beforeStart) beforeStart();
  errors::StartErrorSystem();
  startup::App().Start();
  return 0;
}

}  // namespace app
