// The one place of the tests for running commands and for waiting: every
// wait is for a condition, with a deadline, never a fixed sleep.
#pragma once
#include <functional>
#include <string>

namespace testsupport {

// Runs a command line through the shell; its exit status (-1 when it did
// not end normally).
int Run(const std::string& command);
// What a command line writes on its standard output.
std::string CommandOutput(const std::string& command);

// Polls every 20 ms until the condition holds; false after the deadline.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 20000);
// Waits until `value` has stayed the same for `quietMs` (nothing more
// happens); false when it still changed at the deadline.
bool WaitUntilSteady(const std::function<std::string()>& value, int quietMs = 1000, int timeoutMs = 20000);

// A cupsd of a test's own in `dir` (see tests/cups/README.md), with more
// lines for its cupsd.conf and optionally its spool folder on a small tmpfs.
// CUPS_SERVER names it while the object lives (and the test's cupsd again
// afterwards).
class PrivateCupsd {
 public:
  PrivateCupsd(const std::string& dir, const std::string& extraConf, const std::string& spoolSize = "");
  ~PrivateCupsd();
  bool ok() const { return ok_; }
  const std::string& socket() const { return socket_; }
  bool Stop();
  // Starts it (again, keeping its queues, spool and output when `restart`).
  bool Start(bool restart = false);

 private:
  std::string dir_, extraConf_, spoolSize_, socket_, previous_;
  bool ok_ = false;
};

}  // namespace testsupport
