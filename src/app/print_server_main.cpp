#include "print_server_main.h"

#include <QApplication>
#include <cstdio>

#include "errors/def_error.h"
#include "errors/headless_answer_log.h"
#include "platform/gui/headless_boxes.h"
#include "platform/gui/termination.h"
#include "platform/gui/translations.h"
#include "platform/runtime/files.h"
#include "platform/runtime/journal.h"
#include "platform/runtime/program_info.h"
#include "startup/app.h"

namespace app {

int RunPrintServer(int argc, char** argv, const std::function<void()>& beforeStart) {
  if (!gui::DisplayConfigured()) {
    std::fprintf(stderr,
                 "rivodiva: no display found (DISPLAY is not set).\n"
                 "Start it under a virtual display (xvfb-run -a rivodiva), or without any window as a\n"
                 "headless server: QT_QPA_PLATFORM=offscreen rivodiva\n");
    return 1;
  }
  rt::PrepareRuntimeFolder();
  QApplication application(argc, argv);
  gui::LoadQtTranslations();
  gui::CloseWindowsOnTerminationSignal();
  // Without a display (a service) nobody answers a box and nobody sees the
  // window: boxes answer themselves, and what the window shows goes to the
  // journal.
  bool headless = !gui::DisplayAvailable();
  if (headless || rt::RunningUnderServiceManager()) rt::SetJournalEnabled(true);
  if (headless) errors::InstallHeadlessBoxes();
  if (beforeStart) beforeStart();
  errors::StartErrorSystem();
  rt::JournalLine(rt::JournalPriority::Notice, "Rivodiva rududor started in " + rt::WorkDir());
  startup::App().Start();
  rt::JournalLine(rt::JournalPriority::Notice, "Rivodiva rududor ended");
  return 0;
}

}  // namespace app
