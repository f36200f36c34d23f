// What the run time knows about the running program.
#pragma once
#include <string>

namespace rt {

// Full path of the program's file ("" when it cannot be read).
std::string ProgramFile();
// The run time's version text.
std::string VersionText();
// Does the program run with the rights of the superuser?
bool RunningAsRoot();
// Sets an environment variable for this process and the programs it starts,
// unless it is set already.
void SetEnvironmentDefault(const std::string& name, const std::string& value);
// Qt and its web engine keep runtime files in XDG_RUNTIME_DIR. Started
// without one (as root from a terminal, from cron), Qt falls back to
// /tmp/runtime-<user> and warns on standard error at every start; this sets
// that folder beforehand (made with mode 0700 when missing, used only when it
// is this user's own and closed to others), so the warning never shows.
void PrepareRuntimeFolder();

}  // namespace rt
