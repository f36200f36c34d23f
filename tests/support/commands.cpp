/*
 * Runs shell commands and polls conditions with deadlines for the tests, and drives a private
 * cupsd through the cupsd-start.sh and cupsd-stop.sh scripts under the source tree's tests/cups
 * folder. PrivateCupsd remembers CUPS_SERVER when it is made, points both the environment and the
 * CUPS library at its own socket on every Start, and on destruction stops the daemon, removes its
 * folder and puts the remembered server back. WaitUntilQueueIdle asks whichever server the CUPS
 * library names at that moment.
 */
#include "support/commands.h"

#include <cups/cups.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace testsupport {

int Run(const std::string& command) {
  int status = std::system(command.c_str());
  // A process killed by a signal gives -1 rather than the signal number.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string CommandOutput(const std::string& command) {
  std::string out;
  // A command that cannot be started yields "", the same as one that prints nothing.
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    pclose(p);
  }
  return out;
}

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // The condition is checked before the deadline, so a timeout of 0 still tests it once.
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool WaitUntilSteady(const std::function<std::string()>& value, int quietMs, int timeoutMs) {
  using clock = std::chrono::steady_clock;
  auto end = clock::now() + std::chrono::milliseconds(timeoutMs);
  std::string last = value();
  auto since = clock::now();
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::string now = value();
    if (now != last) {
      last = now;
      since = clock::now();
    } else if (clock::now() - since >= std::chrono::milliseconds(quietMs)) {
      return true;
    }
    if (clock::now() >= end) return false;
  }
}

bool WaitUntilQueueIdle(const std::string& queue, int timeoutMs) {
  return WaitUntil(
      [&] {
        cups_job_t* jobs = nullptr;
        int active = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.c_str(), 0, CUPS_WHICHJOBS_ACTIVE);
        cupsFreeJobs(active, jobs);
        // A failed request also returns no jobs, so the error check keeps an unreachable server
        // from counting as idle.
        return active == 0 && cupsLastError() <= IPP_STATUS_OK_CONFLICTING;
      },
      timeoutMs);
}

namespace {
std::string Quoted(const std::string& s) { return "'" + s + "'"; }
std::string ScriptDir() {
  const char* src = std::getenv("RV_SOURCE_DIR");
  return std::string(src ? src : ".") + "/tests/cups/";
}
}  // namespace

PrivateCupsd::PrivateCupsd(const std::string& dir, const std::string& extraConf, const std::string& spoolSize)
    : dir_(dir), extraConf_(extraConf), spoolSize_(spoolSize), socket_(dir + "/run/cups.sock") {
  const char* current = std::getenv("CUPS_SERVER");
  // Unset becomes "", which the destructor turns back into the CUPS library's default server.
  previous_ = current ? current : "";
  ok_ = Start();
}

PrivateCupsd::~PrivateCupsd() {
  Stop();
  // Stopped first, so the daemon no longer uses the folder while it is deleted.
  Run("rm -rf " + Quoted(dir_));
  setenv("CUPS_SERVER", previous_.c_str(), 1);
  cupsSetServer(previous_.empty() ? nullptr : previous_.c_str());
}

bool PrivateCupsd::Start(bool restart) {
  std::string env = "RV_CUPSD_CONF=" + Quoted(extraConf_) + " RV_CUPSD_SPOOL_SIZE=" + Quoted(spoolSize_) +
                    (restart ? " RV_CUPSD_RESTART=1" : "");
  bool started = Run(env + " " + ScriptDir() + "cupsd-start.sh " + Quoted(dir_) + " >/dev/null 2>&1") == 0;
  // Set even when the script failed: the environment for child processes, cupsSetServer for this
  // process's own CUPS calls.
  setenv("CUPS_SERVER", socket_.c_str(), 1);
  cupsSetServer(socket_.c_str());
  return started;
}

bool PrivateCupsd::Stop() {
  return Run(ScriptDir() + "cupsd-stop.sh " + Quoted(dir_) + " >/dev/null 2>&1") == 0;
}

}  // namespace testsupport
