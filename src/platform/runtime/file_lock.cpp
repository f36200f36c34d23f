/*
 * Claims a file for this process with a non-blocking exclusive flock, taken right after a guarded
 * open. It also checks that a name still points at that open file, keeps short notes in extended
 * attributes, and builds a content identity string. OpenLocked and CreateLocked share LockNow,
 * which reports whether a refusal came from a lock that another open file holds.
 */
#include "platform/runtime/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <cerrno>
#include <cinttypes>
#include <cstdio>

namespace rt {

namespace {

bool LockNow(const FileHandle& file, bool* heldElsewhere) {
  int rc;
  // Retried only when a signal interrupts. EWOULDBLOCK means another open file holds the lock, and
  // any other errno means a real failure.
  do rc = ::flock(file.fd(), LOCK_EX | LOCK_NB);
  while (rc != 0 && errno == EINTR);
  if (rc == 0) return true;
  // *heldElsewhere is written only on failure, so the callers set it to false beforehand.
  if (heldElsewhere) *heldElsewhere = errno == EWOULDBLOCK;
  return false;
}

}  // namespace

FileHandle OpenLocked(const std::string& path, bool* heldElsewhere) {
  if (heldElsewhere) *heldElsewhere = false;
  FileHandle file = OpenRegular(path, OpenMode::ReadWrite);
  // A file that may not be opened for writing is locked through a read-only descriptor, since
  // flock does not need write access.
  if (!file && (errno == EACCES || errno == EROFS || errno == EPERM))
    file = OpenRegular(path, OpenMode::Read);
  if (!file) return {};
  if (!LockNow(file, heldElsewhere)) return {};
  return file;
}

FileHandle CreateLocked(const std::string& path, bool* heldElsewhere) {
  if (heldElsewhere) *heldElsewhere = false;
  int fd;
  // O_NONBLOCK keeps the open from waiting on a FIFO, and O_NOFOLLOW refuses a symbolic link as
  // the last part of the path.
  do fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  while (fd < 0 && errno == EINTR);
  FileHandle file(fd);
  if (!file) return {};
  struct stat st;
  // Anything but a regular file is refused with EINVAL.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    errno = EINVAL;
    return {};
  }
  if (!LockNow(file, heldElsewhere)) return {};
  return file;
}

bool SameFile(const FileHandle& file, const std::string& path) {
  struct stat open {
  }, named{};
  // lstat keeps a symbolic link at path from matching the file it points to.
  if (!file || fstat(file.fd(), &open) != 0 || lstat(path.c_str(), &named) != 0) return false;
  return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

bool SetFileNote(const FileHandle& file, const std::string& name, const std::string& text) {
  return file && ::fsetxattr(file.fd(), ("user." + name).c_str(), text.data(), text.size(), 0) == 0;
}

std::string FileNote(const FileHandle& file, const std::string& name) {
  if (!file) return "";
  char buffer[1024];
  // A value longer than the 1024-byte buffer makes fgetxattr fail, so it reads as "", the same as
  // a missing note.
  const ssize_t got = ::fgetxattr(file.fd(), ("user." + name).c_str(), buffer, sizeof buffer);
  return got > 0 ? std::string(buffer, size_t(got)) : "";
}

std::string FileIdentity(const FileHandle& file) {
  struct stat st {};
  if (!file || fstat(file.fd(), &st) != 0) return "";
  // Nanoseconds since the epoch: 5 s and 7 ns give 5000000007, printed as 12a05f207.
  const uint64_t mtime = uint64_t(st.st_mtim.tv_sec) * 1000000000u + uint64_t(st.st_mtim.tv_nsec);
  char text[64];
  std::snprintf(text, sizeof text, "%" PRIx64 "-%" PRIx64 "-%" PRIx64, uint64_t(st.st_ino),
                uint64_t(st.st_size), mtime);
  return text;
}

}  // namespace rt
