// Helpers for tests that use the private cupsd (see README.md here): where
// its capture queues write, and waiting for a job's file to arrive.
#pragma once
#include <cups/cups.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "support/commands.h"

namespace testcups {

inline std::string CupsDir() {
  const char* d = std::getenv("RV_CUPS_DIR");
  return d ? std::string(d) + "/" : std::string();
}

// The file in which the capture queue `queue` stores job `jobId`.
inline std::string CaptureFile(const std::string& queue, int jobId) {
  return CupsDir() + "out/" + queue + "/" + queue + "-" + std::to_string(jobId) + ".prn";
}

// Waits (up to timeoutMs) until the job's file is complete and returns its
// bytes; returns false when it did not arrive.
inline bool WaitForJob(const std::string& queue, int jobId, std::string* bytes, int timeoutMs = 15000) {
  const std::string path = CaptureFile(queue, jobId);
  return testsupport::WaitUntil(
      [&] {
        std::ifstream in(path, std::ios::binary);
        if (in) bytes->assign(std::istreambuf_iterator<char>(in), {});
        return bool(in);
      },
      timeoutMs);
}

// The names of the files in a folder; none when there is no such folder.
inline std::set<std::string> FileNames(const std::string& folder) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec))
    names.insert(e.path().filename().string());
  return names;
}

// Waits (up to timeoutMs) until a complete file that is not among `before`
// is in `folder` (a file still being written has a name starting with '.');
// its path, "" when none came.
inline std::string WaitForNewFile(const std::string& folder, const std::set<std::string>& before,
                                  int timeoutMs = 15000) {
  std::string arrived;
  testsupport::WaitUntil(
      [&] {
        for (const auto& name : FileNames(folder))
          if (name[0] != '.' && !before.count(name))
            arrived = (std::filesystem::path(folder) / name).string();
        return !arrived.empty();
      },
      timeoutMs);
  return arrived;
}

// While it lives, libcups talks to a scheduler that does not exist (a
// machine without a spooler).
class NoSpooler {
 public:
  NoSpooler() {
    const char* s = std::getenv("CUPS_SERVER");
    saved_ = s ? s : "";
    cupsSetServer("/nonexistent/cups.sock");
  }
  ~NoSpooler() { cupsSetServer(saved_.empty() ? nullptr : saved_.c_str()); }

 private:
  std::string saved_;
};

// While it lives, libcups talks to a scheduler that takes connections and
// never answers them (stalled, or stopped by a signal): a socket that
// listens and never accepts.
class StalledSpooler {
 public:
  explicit StalledSpooler(const std::string& socketPath) {
    const char* s = std::getenv("CUPS_SERVER");
    saved_ = s ? s : "";
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    ::unlink(socketPath.c_str());
    listening_ = fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                 listen(fd_, 16) == 0;
    cupsSetServer(socketPath.c_str());
  }
  ~StalledSpooler() {
    cupsSetServer(saved_.empty() ? nullptr : saved_.c_str());
    if (fd_ >= 0) ::close(fd_);
  }
  bool ok() const { return listening_; }

 private:
  std::string saved_;
  int fd_ = -1;
  bool listening_ = false;
};

}  // namespace testcups
