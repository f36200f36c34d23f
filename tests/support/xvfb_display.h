// A private X server (Xvfb) for tests of windows that must be visible: it
// picks a free display number itself and is stopped, by its process id, when
// the object goes.
#pragma once
#include <QProcess>
#include <string>

namespace testsupport {

class XvfbDisplay {
 public:
  XvfbDisplay() {
    server_.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
    if (!server_.waitForStarted(10000)) return;
    // The server writes its display number once it accepts clients.
    std::string number;
    while (number.empty() || number.back() != '\n') {
      if (!server_.waitForReadyRead(20000)) return;
      number += server_.readAllStandardOutput().toStdString();
    }
    number.pop_back();
    display_ = ":" + number;
  }
  ~XvfbDisplay() {
    if (server_.state() == QProcess::NotRunning) return;
    server_.terminate();  // SIGTERM to the server's own process id
    server_.waitForFinished(10000);
  }
  XvfbDisplay(const XvfbDisplay&) = delete;
  XvfbDisplay& operator=(const XvfbDisplay&) = delete;

  // ":N", or "" when the server did not start.
  const std::string& Display() const { return display_; }

 private:
  QProcess server_;
  std::string display_;
};

}  // namespace testsupport
