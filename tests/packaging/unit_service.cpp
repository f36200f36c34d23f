#include "unit_service.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace unittest {

namespace {

// Strips spaces and tabs at both ends; a line of only blanks becomes empty.
std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

std::string Expand(const std::string& s, const std::string& instance, const std::string& runtimeDir) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    char c = s[++i];
    if (c == 'i')
      out += instance;
    else if (c == 'I')
      out += UnescapeInstance(instance);
    else if (c == 't')
      out += runtimeDir;
    else if (c == '%')
      out += '%';
    else
      throw std::invalid_argument(std::string("specifier %") + c + " is not known to the test");
  }
  return out;
}

// Splits on whitespace only: quotes stay as characters, and an argument containing spaces becomes
// several words.
std::vector<std::string> Words(const std::string& s) {
  std::vector<std::string> words;
  std::istringstream in(s);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// Only these three names are accepted; any other KillSignal, including a number, throws.
int SignalNumber(const std::string& name) {
  if (name == "SIGTERM") return SIGTERM;
  if (name == "SIGINT") return SIGINT;
  if (name == "SIGHUP") return SIGHUP;
  throw std::invalid_argument("kill signal " + name);
}

}  // namespace

// Drops trailing '/' but keeps a lone '/', and skips the first character, taken to be the leading
// '/'. Each further '/' becomes '-', and every byte that is not alphanumeric, '_' or a '.' after
// the first position becomes \xHH. So "/srv/print-room/" gives "srv-print\x2droom".
std::string EscapePathInstance(const std::string& folder) {
  std::string path = folder;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  std::string out;
  for (size_t i = 1; i < path.size(); ++i) {
    char c = path[i];
    if (c == '/')
      out += '-';
    else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || (c == '.' && i > 1))
      out += c;
    else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(c));
      out += hex;
    }
  }
  return out;
}

// Turns '-' back into '/' and each \xHH whose two hex digits are present into that byte. The
// leading '/' is not restored, so "srv-print\x2droom" gives "srv/print-room".
std::string UnescapeInstance(const std::string& instance) {
  std::string out;
  for (size_t i = 0; i < instance.size(); ++i) {
    if (instance[i] == '-')
      out += '/';
    else if (instance.compare(i, 2, "\\x") == 0 && i + 3 < instance.size()) {
      out += char(std::stoi(instance.substr(i + 2, 2), nullptr, 16));
      i += 3;
    } else
      out += instance[i];
  }
  return out;
}

// Reads the file line by line, skipping blank lines and lines starting with # or ;. It tracks the
// current [section] and takes key=value lines only inside [Service]. A repeated key replaces the
// earlier one, except Environment, which keeps one entry per variable name; keys not handled are
// ignored. Throws when the file cannot be opened or TimeoutStopSec is not a number.
ServiceUnit ReadServiceUnit(const std::string& unitFile, const std::string& instance,
                            const std::string& runtimeDir) {
  std::ifstream in(unitFile);
  if (!in) throw std::runtime_error("cannot read " + unitFile);
  ServiceUnit unit;
  std::string section;
  for (std::string line; std::getline(in, line);) {
    line = Trim(line);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line[0] == '[') {
      section = line;
      continue;
    }
    if (section != "[Service]") continue;
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = Trim(line.substr(0, eq));
    std::string value = Expand(Trim(line.substr(eq + 1)), instance, runtimeDir);
    if (key == "WorkingDirectory")
      unit.workingDirectory = value;
    else if (key == "Environment") {
      // One VAR=VALUE per Environment line; only the first '=' splits, so the value may itself
      // contain '='.
      size_t e = value.find('=');
      unit.environment[value.substr(0, e)] = value.substr(e + 1);
    } else if (key == "ExecStart")
      unit.execStart = Words(value);
    else if (key == "KillSignal")
      unit.killSignal = value;
    else if (key == "Restart")
      unit.restart = value;
    else if (key == "AmbientCapabilities")
      unit.ambientCapabilities = value;
    else if (key == "RuntimeDirectory")
      unit.runtimeDirectory = runtimeDir + "/" + value;
    else if (key == "TimeoutStopSec")
      unit.timeoutStopSec = std::stoi(value);
  }
  return unit;
}

RunningService::RunningService(const ServiceUnit& unit, const std::map<std::string, std::string>& dropIn,
                               const std::string& outputFile) {
  if (unit.execStart.empty()) throw std::invalid_argument("the unit has no ExecStart");
  // The runtime directory is created through the shell, with parents and mode 0700, before the
  // fork.
  if (!unit.runtimeDirectory.empty())
    std::system(("mkdir -p -m 0700 '" + unit.runtimeDirectory + "'").c_str());
  // The manager's environment: a plain PATH and locale, the invocation id,
  // the unit's and the drop-in's entries; nothing of the caller's.
  std::map<std::string, std::string> env = {
      {"PATH", "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"}, {"LANG", "C.UTF-8"}};
  std::mt19937_64 random(std::random_device{}());
  char id[40];
  // INVOCATION_ID is two 64-bit random numbers written as 32 hex digits, which fit the 40-byte
  // buffer with the terminating zero.
  std::snprintf(id, sizeof id, "%016llx%016llx", (unsigned long long)random(), (unsigned long long)random());
  env["INVOCATION_ID"] = id;
  // In the map, later insertions win: a drop-in entry overrides the unit's, and a unit entry
  // overrides PATH or LANG.
  for (const auto& [k, v] : unit.environment) env[k] = v;
  for (const auto& [k, v] : dropIn) env[k] = v;
  std::vector<std::string> envText;
  for (const auto& [k, v] : env) envText.push_back(k + "=" + v);

  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) {
    if (!unit.workingDirectory.empty() && chdir(unit.workingDirectory.c_str()) != 0)
      _exit(200);  // as systemd: CHDIR
    // Output is appended, so a file reused across runs keeps earlier output. stdout and stderr
    // share one descriptor.
    int out = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    int devnull = ::open("/dev/null", O_RDONLY);
    dup2(devnull, 0);
    dup2(out, 1);
    dup2(out, 2);
    // setsid puts the service in its own session and process group, apart from the test's
    // terminal.
    setsid();
    std::vector<char*> argv, envp;
    for (const auto& a : unit.execStart) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : envText) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    // execve does not search PATH, so ExecStart must name the program by its path. If execve
    // returns, the child ends with 203.
    execve(argv[0], argv.data(), envp.data());
    _exit(203);  // as systemd: EXEC
  }
  // Set in the parent only, after the fork; Stop reads them.
  timeoutStopSec_ = unit.timeoutStopSec;
  killSignal_ = SignalNumber(unit.killSignal);
}

RunningService::~RunningService() {
  if (Running()) Stop();
}

// Polls without blocking: 0 from waitpid means the child still runs. When the child has ended, its
// wait status is kept. In that case and on any waitpid error, pid_ becomes -1, so later calls
// return false at once.
bool RunningService::Running() {
  if (pid_ <= 0) return false;
  int status;
  pid_t r = waitpid(pid_, &status, WNOHANG);
  if (r == 0) return true;
  if (r == pid_) status_ = status;
  pid_ = -1;
  return false;
}

// Returns 0 when the child had already ended. Otherwise it polls every 5 ms until TimeoutStopSec
// has passed; with a time-out of 0 the loop never runs and SIGKILL follows at once.
long RunningService::Stop() {
  if (!Running()) return 0;
  auto start = std::chrono::steady_clock::now();
  kill(pid_, killSignal_);
  auto deadline = start + std::chrono::seconds(timeoutStopSec_);
  while (std::chrono::steady_clock::now() < deadline) {
    int status;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      status_ = status;
      pid_ = -1;
      return long(
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
              .count());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // After SIGKILL the wait blocks until the child is reaped. The -1 tells the caller that the kill
  // signal was not enough.
  kill(pid_, SIGKILL);
  waitpid(pid_, &status_, 0);
  pid_ = -1;
  return -1;
}

}  // namespace unittest
