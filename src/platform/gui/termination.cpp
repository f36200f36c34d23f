#include "termination.h"

#include <fcntl.h>
#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <unistd.h>
#include <csignal>

namespace gui {

namespace {
// The handler only writes a byte; the event loop reads it.
int terminationPipe[2] = {-1, -1};

// A program that is busy in a call that does not come back (a spooler that
// stalls) would never read the byte: it ends anyway after this many seconds,
// well within the time a service manager waits.
constexpr unsigned kSecondsToEnd = 5;

void OnTerminationSignal(int) {
  char c = 1;
  (void)!write(terminationPipe[1], &c, 1);
  // SIGALRM's own action ends the process; what a job left behind (its claim,
  // a held job at the spooler) is taken up at the next start.
  alarm(kSecondsToEnd);
}
}  // namespace

void CloseWindowsOnTerminationSignal() {
  if (terminationPipe[0] >= 0 || pipe2(terminationPipe, O_CLOEXEC) != 0) return;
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

}  // namespace gui
