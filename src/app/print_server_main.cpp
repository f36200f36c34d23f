#include "print_server_main.h"

#include <QApplication>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "errors/def_error.h"
#include "errors/error_log.h"
#include "errors/headless_answer_log.h"
#include "platform/gui/fonts.h"
#include "platform/gui/headless_boxes.h"
#include "platform/gui/message_box.h"
#include "platform/gui/termination.h"
#include "platform/gui/translations.h"
#include "platform/runtime/file_lock.h"
#include "platform/runtime/files.h"
#include "platform/runtime/international.h"
#include "platform/runtime/journal.h"
#include "platform/runtime/program_info.h"
#include "printserver/main_dialog.h"
#include "settings_check.h"
#include "startup/app.h"

namespace app {

namespace {

// Told in a box (answered by itself without a display), in the error log
// and on the journal.
void RefuseSecondServer() {
  const std::string folder = rt::WorkDir();
  rt::JournalLine(rt::JournalPriority::Error, "Another print server already runs in " + folder +
                                                  " (it holds " + kWorkFolderLock + "); this one ends");
  rt::Error error;
  error.SubSystem = "Spool";
  error.GenCode = rt::EG_PRINT;
  error.Severity = 2;
  error.Operation = "Start";
  error.Description = "Another print server already runs in " + folder + "; this one ends";
  error.FileName = folder + kWorkFolderLock;
  error.FuncSym = rt::Symbol("Start");
  errors::LogServerEvent(error);
  gui::MessageBoxRequest box;
  box.text = "Ebben a munkamappában már fut egy nyomtatószerver:\n" + folder;
  box.title = "Hiba";
  box.icon = gui::BoxIcon::Error;
  box.buttons = gui::MB_OK;
  box.taskModal = true;
  gui::MessageBoxes().Show(box);
}

// A service ends at once, with one journal line, on settings it cannot serve
// by: nobody would see the window's boxes, and an idle service looks healthy.
bool ServiceCanStart() {
  ParamsRecord rec;
  const std::string problem = ServiceSettingsProblem(ParamsFilePath(), rec);
  if (problem.empty()) return true;
  rt::JournalLine(rt::JournalPriority::Error, problem);
  return false;
}
}  // namespace

int RunPrintServer(int argc, char** argv, const std::function<void()>& beforeStart) {
  // The one option beside Qt's own: the program's version, for packaging
  // and support.
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("rivodiva %s\n", RV_VERSION);
    return 0;
  }
  if (!gui::DisplayConfigured()) {
    std::fprintf(stderr,
                 "rivodiva: no display found (DISPLAY is not set).\n"
                 "Start it under a virtual display (xvfb-run -a rivodiva), or without any window as a\n"
                 "headless server: QT_QPA_PLATFORM=offscreen rivodiva\n");
    return 1;
  }
  rt::PrepareRuntimeFolder();
  gui::UseEmbeddableFontFiles();
  QApplication application(argc, argv);
  rt::UsePointForNumbers();
  // Qt has taken its own options (-platform, -display ...): anything left is
  // a wrong call, refused before a server starts.
  if (argc > 1) {
    std::fprintf(stderr, "rivodiva: unknown argument %s\nUsage: rivodiva\n       rivodiva --version\n",
                 argv[1]);
    return kExitWrongCall;
  }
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
  // One server per work folder: a second one would share its settings, logs
  // and claims. The lock lives as long as this process.
  bool anotherServer = false;
  rt::FileHandle ownership = rt::CreateLocked(rt::WorkDir() + kWorkFolderLock, &anotherServer);
  if (!ownership && anotherServer) {
    RefuseSecondServer();
    return kExitAnotherServer;
  }
  if (!ownership)
    rt::JournalLine(rt::JournalPriority::Warning,
                    rt::WorkDir() + kWorkFolderLock + " cannot be made (" + rt::FileErrorText(errno) +
                        "); a second server started in " + rt::WorkDir() + " would not be refused");
  rt::JournalLine(rt::JournalPriority::Notice, "Rivodiva rududor started in " + rt::WorkDir());
  if (rt::RunningUnderServiceManager() && !ServiceCanStart()) return kConfigurationError;
  startup::App().Start();
  rt::JournalLine(rt::JournalPriority::Notice, "Rivodiva rududor ended");
  return 0;
}

}  // namespace app
