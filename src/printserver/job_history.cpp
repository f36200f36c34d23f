#include "job_history.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "errors/error_log.h"

namespace {

// Names and reasons come from outside (file names, spooler texts): a tab or a
// line end must not start a field or a line of its own.
std::string Field(const std::string& text) {
  std::string out;
  for (unsigned char c : text) out.push_back(c < 0x20 || c == 0x7F ? ' ' : char(c));
  return out;
}

std::string OutcomeText(const JobHistoryEntry& e) {
  switch (e.outcome) {
    case JobOutcome::Printed: return "printed";
    case JobOutcome::Kept: {
      std::string s = "kept as " + Field(e.keptAs);
      if (!e.reason.empty()) s += ": " + Field(e.reason);
      return s;
    }
    case JobOutcome::Waiting: {
      std::string s = "waiting for the spooler";
      if (!e.reason.empty()) s += ": " + Field(e.reason);
      return s;
    }
  }
  return "";
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

std::string JobHistoryLine(const JobHistoryEntry& e) {
  char when[32] = "";
  std::tm local{};
  if (localtime_r(&e.when, &local)) std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
  return std::string(when) + "\t" + Field(e.jobName) + "\t" + std::to_string(e.bytes) + " bytes\t" +
         Field(e.printer) + "\t" + std::to_string(e.pages) + (e.pages == 1 ? " page\t" : " pages\t") +
         OutcomeText(e);
}

bool JobHistoryAppend(const std::string& folder, const JobHistoryEntry& entry, uint64_t limit) {
  const std::string path = folder + kJobHistoryName;
  const std::string old = folder + kJobHistoryOldName;
  const std::string line = JobHistoryLine(entry) + "\r\n";
  // A few rounds at most: each one that does not write found the file renamed
  // by another process (or renamed it itself) while it waited for the lock.
  for (int round = 0; round < 8; ++round) {
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    while (::flock(fd, LOCK_EX) != 0) {
      if (errno != EINTR) {
        ::close(fd);
        return false;
      }
    }
    struct stat held, named;
    if (::fstat(fd, &held) != 0) {
      ::close(fd);
      return false;
    }
    if (::stat(path.c_str(), &named) != 0 || !SameFile(held, named)) {
      ::close(fd);   // renamed meanwhile: append to the new file
      continue;
    }
    if (held.st_size > 0 && uint64_t(held.st_size) + line.size() > limit) {
      // Renamed while locked: whoever waits for this lock sees the rename and
      // opens the new file.
      bool renamed = std::rename(path.c_str(), old.c_str()) == 0;
      ::close(fd);
      if (!renamed) return false;
      continue;
    }
    bool written = errors::AppendAll(fd, line);
    ::flock(fd, LOCK_UN);
    ::close(fd);
    return written;
  }
  return false;
}
