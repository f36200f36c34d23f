// Runs rivodiva-toolkit as a user would, offscreen, in a work directory.
#pragma once
#include <QProcess>
#include <csignal>
#include <string>
#include <vector>

namespace formtest {

struct ToolkitRun {
  int exitCode = -1;
  bool running = false;  // still running when the wait ended (then stopped)
  std::string output;    // standard output and error
};

// Starts the toolkit with args in dir; waits up to waitMs for its end. A
// program still running then is ended with SIGTERM. Offscreen, or on the X
// display given (":N").
inline ToolkitRun RunToolkit(const std::string& dir, const std::vector<std::string>& args, int waitMs,
                             const std::string& display = "") {
  QProcess p;
  auto env = QProcessEnvironment::systemEnvironment();
  if (display.empty()) {
    env.insert("QT_QPA_PLATFORM", "offscreen");
  } else {
    env.insert("DISPLAY", QString::fromStdString(display));
    env.insert("QT_QPA_PLATFORM", "xcb");
  }
  p.setProcessEnvironment(env);
  p.setWorkingDirectory(QString::fromStdString(dir));
  p.setProcessChannelMode(QProcess::MergedChannels);
  QStringList list;
  for (const auto& a : args) list << QString::fromStdString(a);
  p.start(QString::fromStdString(std::string(std::getenv("RV_BINARY_DIR")) + "/rivodiva-toolkit"), list);
  ToolkitRun r;
  if (!p.waitForStarted(10000)) return r;
  if (!p.waitForFinished(waitMs)) {
    r.running = true;
    ::kill(pid_t(p.processId()), SIGTERM);
    p.waitForFinished(10000);
  }
  r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.output = p.readAll().toStdString();
  return r;
}

}  // namespace formtest
