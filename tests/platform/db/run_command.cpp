/*
 * Runs a shell command through popen, appends all of its standard output to out when out is given,
 * and returns its exit code, or -1 when it cannot start or ends without a normal exit.
 */
#include <sys/wait.h>
#include <cstdio>

#include "error_recorder.h"

namespace testsupport {

int RunCommand(const std::string& command, std::string* out) {
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return -1;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
    if (out) out->append(buf, n);
  int status = ::pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace testsupport
