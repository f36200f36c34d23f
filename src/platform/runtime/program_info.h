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

}  // namespace rt
