#include "file_use.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>

namespace rt {

namespace {

// Raises the capability to lease others' files into the effective set when
// it is permitted (a service unit grants it); true when it is effective.
bool RaiseLeaseCapability() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  const unsigned bit = 1u << (CAP_LEASE % 32);
  auto& word = data[CAP_LEASE / 32];
  if (word.effective & bit) return true;
  if (!(word.permitted & bit)) return false;
  word.effective |= bit;
  return syscall(SYS_capset, &header, data) == 0;
}

void PrepareLeases() {
  static std::once_flag once;
  std::call_once(once, [] {
    // A lease break is announced with SIGIO, whose default action ends the process.
    struct sigaction old {};
    sigaction(SIGIO, nullptr, &old);
    if (old.sa_handler == SIG_DFL) signal(SIGIO, SIG_IGN);
    RaiseLeaseCapability();
  });
}

// Does an open descriptor of another process refer to this file?
FileUse ScanProcesses(const struct stat& file) {
  DIR* proc = opendir("/proc");
  if (!proc) return FileUse::Unknown;
  bool complete = true;
  bool found = false;
  const std::string self = std::to_string(getpid());
  while (!found) {
    dirent* p = readdir(proc);
    if (!p) break;
    if (p->d_name[0] < '0' || p->d_name[0] > '9' || self == p->d_name) continue;
    const std::string fdDir = std::string("/proc/") + p->d_name + "/fd";
    DIR* fds = opendir(fdDir.c_str());
    if (!fds) {
      if (errno != ENOENT) complete = false;  // another user's process (ENOENT: it just ended)
      continue;
    }
    while (dirent* f = readdir(fds)) {
      if (f->d_name[0] == '.') continue;
      struct stat target;
      if (stat((fdDir + "/" + f->d_name).c_str(), &target) == 0 && target.st_dev == file.st_dev &&
          target.st_ino == file.st_ino) {
        found = true;
        break;
      }
    }
    closedir(fds);
  }
  closedir(proc);
  if (found) return FileUse::InUse;
  return complete ? FileUse::Free : FileUse::Unknown;
}

// Does a descriptor of this process that holds its lock on the file (flock,
// as a claim's lock is held) refer to it, and no other one beside `fd`?
// Such a lock keeps a lease from being granted as another process's open
// would; any other second descriptor counts as a use of the file.
bool OnlyOwnLocksBeside(int fd, const struct stat& file) {
  DIR* fds = opendir("/proc/self/fd");
  if (!fds) return false;
  bool locks = false, other = false;
  const int listing = dirfd(fds);
  while (dirent* f = readdir(fds)) {
    if (f->d_name[0] == '.') continue;
    const int n = std::atoi(f->d_name);
    struct stat target;
    if (n == fd || n == listing || fstat(n, &target) != 0 || target.st_dev != file.st_dev ||
        target.st_ino != file.st_ino)
      continue;
    std::ifstream info(std::string("/proc/self/fdinfo/") + f->d_name);
    const std::string text((std::istreambuf_iterator<char>(info)), std::istreambuf_iterator<char>());
    (text.find("FLOCK") != std::string::npos ? locks : other) = true;
  }
  closedir(fds);
  return locks && !other;
}

}  // namespace

FileUse OpenElsewhere(int fd) {
  PrepareLeases();
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return FileUse::Unknown;
  if (fcntl(fd, F_SETLEASE, F_WRLCK) == 0) {
    fcntl(fd, F_SETLEASE, F_UNLCK);
    return FileUse::Free;
  }
  if (errno == EAGAIN || errno == EBUSY)
    return OnlyOwnLocksBeside(fd, st) ? ScanProcesses(st) : FileUse::InUse;
  // Not the owner without the capability, or no leases on this file system.
  return ScanProcesses(st);
}

}  // namespace rt
