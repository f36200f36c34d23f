// A systemd service unit run the way the service manager runs it, for a
// machine where no service manager runs (the tests' containers): the
// [Service] section's working directory, environment and command, with the
// instance specifiers expanded, a clean environment with the manager's
// variables, standard output and error into one file (where the journal
// would be), and the unit's kill signal to stop it.
#pragma once
#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace unittest {

struct ServiceUnit {
  std::string workingDirectory;
  std::map<std::string, std::string> environment;
  std::vector<std::string> execStart;  // program and arguments
  std::string killSignal = "SIGTERM";
  std::string restart;
  std::string ambientCapabilities;
  std::string runtimeDirectory;
  int timeoutStopSec = 90;
};

// "/srv/print-room/" -> "srv-print\x2droom" (systemd-escape --path), and back
// (systemd-escape --unescape: "srv/print-room").
std::string EscapePathInstance(const std::string& folder);
std::string UnescapeInstance(const std::string& instance);
// Reads the unit's [Service] section with %i, %I and %t expanded.
ServiceUnit ReadServiceUnit(const std::string& unitFile, const std::string& instance,
                            const std::string& runtimeDir);

class RunningService {
 public:
  // Starts the unit's command; `dropIn` adds environment entries (like a
  // drop-in's Environment=); output goes to `outputFile`.
  RunningService(const ServiceUnit& unit, const std::map<std::string, std::string>& dropIn,
                 const std::string& outputFile);
  ~RunningService();
  bool Running();
  pid_t Pid() const { return pid_; }
  // Sends the kill signal and waits up to the unit's stop time-out; the
  // milliseconds it took, or -1 when it had to be killed. exitStatus() is
  // then the wait status.
  long Stop();
  int exitStatus() const { return status_; }

 private:
  pid_t pid_ = -1;
  int status_ = -1;
  int timeoutStopSec_ = 90;
  int killSignal_ = 15;
};

}  // namespace unittest
