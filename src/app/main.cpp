// Process start of the print server: the error system, then the application.
#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <csignal>
#include <unistd.h>

#include "errors/def_error.h"
#include "errors/headless_answer_log.h"
#include "platform/gui/headless_boxes.h"
#include "platform/gui/scripted_boxes_env.h"
#include "platform/runtime/files.h"
#include "platform/runtime/journal.h"
#include "startup/app.h"

namespace {
int terminationPipe[2] = {-1, -1};

void OnTerminationSignal(int) {
  char c = 1;
  (void)!write(terminationPipe[1], &c, 1);
}

// SIGTERM and SIGINT close the windows, so the program ends the way it ends
// when the operator closes the main dialog.
void CloseWindowsOnTerminationSignal() {
  if (pipe(terminationPipe) != 0) return;
  auto* notifier = new QSocketNotifier(terminationPipe[0], QSocketNotifier::Read, qApp);
  QObject::connect(notifier, &QSocketNotifier::activated, [] {
    char c;
    (void)!read(terminationPipe[0], &c, 1);
    QApplication::closeAllWindows();
    // The signal may come before the main dialog shows (a box of its
    // construction is waiting): it is closed as soon as it is there.
    auto* again = new QTimer(qApp);
    QObject::connect(again, &QTimer::timeout, [] { QApplication::closeAllWindows(); });
    again->start(50);
  });
  struct sigaction sa = {};
  sa.sa_handler = OnTerminationSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
}
}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  CloseWindowsOnTerminationSignal();
  // Without a display (a service) nobody answers a box and nobody sees the
  // window: boxes answer themselves, and what the window shows goes to the
  // journal.
  bool headless = !gui::DisplayAvailable();
  if (headless || rt::RunningUnderServiceManager()) rt::SetJournalEnabled(true);
  if (!gui::InstallScriptedBoxesFromEnvironment() && headless) errors::InstallHeadlessBoxes();
  errors::StartErrorSystem();
  rt::JournalLine(rt::JournalPriority::Notice, "Rivodiva rududor started in " + rt::WorkDir());
  startup::App().Start();
  rt::JournalLine(rt::JournalPriority::Notice, "Rivodiva rududor ended");
  return 0;
}
