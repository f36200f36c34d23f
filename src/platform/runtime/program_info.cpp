#include "program_info.h"

#include <unistd.h>
#include <cstdlib>

#include <filesystem>

namespace rt {

std::string ProgramFile() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : p.string();
}

std::string VersionText() { return "Rivodiva Runtime 1.0"; }

bool RunningAsRoot() { return geteuid() == 0; }

void SetEnvironmentDefault(const std::string& name, const std::string& value) { setenv(name.c_str(), value.c_str(), 0); }

}  // namespace rt
