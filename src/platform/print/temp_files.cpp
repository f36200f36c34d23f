/*
 * Creates temporary PDF files whose names carry the creating process id, and removes such files
 * left behind by processes that have ended. TempPdfFile tries exclusive creation until a name is
 * free, holds the descriptor until TakeFd hands it over, and unlinks the path when destroyed,
 * taken or not. SweepLeftoverFiles reads each name back through OwnerOf and deletes only regular
 * files of the effective user whose process is gone.
 */
#include "platform/print/temp_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "platform/runtime/files.h"

namespace print {

namespace {

constexpr const char* kPrefix = "rivodiva-";
constexpr const char* kSuffix = ".pdf";

std::string FolderOrTemp(const std::string& folder) {
  return folder.empty() ? rt::TempFolder() : rt::WithTrailingSlash(folder);
}

// The process id in a name made by TempPdfFile; 0 for any other name.
pid_t OwnerOf(const std::string& name) {
  const std::string prefix = kPrefix, suffix = kSuffix;
  if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
    return 0;
  const size_t dash = name.find('-', prefix.size());
  // Rejects an empty pid (dash right after the prefix) or an empty unique part;
  // "rivodiva-123-0-ab.pdf" gives 123.
  if (dash == std::string::npos || dash == prefix.size() || dash + 1 >= name.size() - suffix.size()) return 0;
  pid_t pid = 0;
  for (size_t i = prefix.size(); i < dash; ++i) {
    // Stops before pid * 10 could overflow pid_t.
    if (name[i] < '0' || name[i] > '9' || pid > 100000000) return 0;
    pid = pid * 10 + (name[i] - '0');
  }
  return pid;
}

// Signal 0 only probes: EPERM means the process lives under another user, so its files stay.
bool ProcessIsGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

}  // namespace

TempPdfFile::TempPdfFile(const std::string& folder) {
  static std::atomic<unsigned> counter{0};
  static const unsigned salt = std::random_device{}();
  const std::string dir = FolderOrTemp(folder);
  // Only EEXIST retries, with the next counter and a different hex part; any other error ends at
  // once, leaving Created() false.
  for (int attempt = 0; attempt < 100; ++attempt) {
    char unique[32];
    std::snprintf(unique, sizeof unique, "%u-%08x", counter++, salt + unsigned(attempt) * 2654435761u);
    const std::string path = dir + kPrefix + std::to_string(::getpid()) + "-" + unique + kSuffix;
    rt::FileHandle file = rt::CreateExclusive(path, 0600);
    if (file) {
      path_ = path;
      fd_ = file.Release();
      return;
    }
    createError_ = errno;
    if (errno != EEXIST) return;
  }
}

TempPdfFile::~TempPdfFile() {
  if (fd_ >= 0) ::close(fd_);
  // Unlinked even after TakeFd: the holder keeps writing through its descriptor.
  if (!path_.empty()) ::unlink(path_.c_str());
}

int TempPdfFile::TakeFd() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

int SweepLeftoverFiles(const std::string& folder) {
  const std::string dir = FolderOrTemp(folder);
  DIR* listing = ::opendir(dir.c_str());
  if (!listing) return 0;
  int removed = 0;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    const pid_t pid = OwnerOf(name);
    // This process's own files are never swept.
    if (pid <= 0 || pid == ::getpid() || !ProcessIsGone(pid)) continue;
    struct stat st;
    // Only regular files of this user: a shared folder holds other users' files.
    if (::fstatat(::dirfd(listing), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != ::geteuid())
      continue;
    if (::unlinkat(::dirfd(listing), name.c_str(), 0) == 0) ++removed;
  }
  ::closedir(listing);
  return removed;
}

}  // namespace print
