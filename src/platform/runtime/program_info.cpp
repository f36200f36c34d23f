/*
 * Reads facts about the process through POSIX and Linux calls and sets environment defaults;
 * PrepareRuntimeFolder must run before Qt first reads XDG_RUNTIME_DIR.
 */
#include "program_info.h"

#include <pwd.h>
#include <sys/stat.h>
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

void SetEnvironmentDefault(const std::string& name, const std::string& value) {
  setenv(name.c_str(), value.c_str(), 0);
}

void PrepareRuntimeFolder() {
  // An empty value counts as unset.
  if (const char* set = std::getenv("XDG_RUNTIME_DIR"); set && *set) return;
  const passwd* user = getpwuid(geteuid());
  const std::string folder =
      "/tmp/runtime-" + (user && user->pw_name ? std::string(user->pw_name) : std::to_string(geteuid()));
  // A failing mkdir, such as for a folder already there, is judged by the check below.
  mkdir(folder.c_str(), 0700);
  struct stat st;
  // lstat, not stat, so a symbolic link at that path fails the directory test.
  if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() ||
      (st.st_mode & 0777) != 0700)
    return;  // not ours: Qt makes its own choice (and says so)
  setenv("XDG_RUNTIME_DIR", folder.c_str(), 0);
}

}  // namespace rt
