/*
 * Implements DbFile over a POSIX descriptor: opening and creating files, positioned reads and
 * writes that retry after EINTR and loop until the whole range is moved, and byte-range locks
 * through fcntl's open-file-description commands. ScopedLock takes a waiting lock in its
 * constructor and releases it in its destructor only if the lock was granted. ResolveCase and
 * FileExists find a file whose name matches apart from letter case by scanning its folder.
 * Failures become Status values carrying the errno's text and code.
 */
#include "file.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include <thread>

namespace db {

namespace {
Status OsError(uint32_t gen, const std::string& file, const std::string& what, int err) {
  // Messages read "name: what (errno text)"; the errno also becomes the status's code.
  return Status::Error(gen, file + ": " + what + " (" + std::strerror(err) + ")", uint32_t(err));
}
}  // namespace

DbFile::~DbFile() { Close(); }

std::string DbFile::name() const {
  auto slash = path_.rfind('/');
  return slash == std::string::npos ? path_ : path_.substr(slash + 1);
}

Status DbFile::Open(const std::string& path, bool readOnly) {
  Close();
  path_ = path;
  fd_ = ::open(path.c_str(), (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC);
  if (fd_ < 0) return OsError(rt::EG_OPEN, name(), "cannot open", errno);
  struct stat st;
  // A directory or device opened by path fails with EG_OPEN; if fstat itself fails, the open
  // stands.
  if (::fstat(fd_, &st) == 0 && !S_ISREG(st.st_mode)) {
    Close();
    return Status::Error(rt::EG_OPEN, path + ": not a regular file");
  }
  return Status::Ok();
}

Status DbFile::Create(const std::string& path) {
  Close();
  path_ = path;
  // The 0666 mode is further narrowed by the process umask.
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) return OsError(rt::EG_CREATE, name(), "cannot create", errno);
  return Status::Ok();
}

void DbFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

Status DbFile::ReadAt(uint64_t offset, void* buf, size_t n) const {
  int error = 0;
  size_t got = ReadSome(offset, buf, n, &error);
  // A read error outranks a short count; the offset given is where reading stopped.
  if (error != 0)
    return OsError(rt::EG_READ, name(), "read failed at offset " + std::to_string(offset + got), error);
  // Ending early counts as corruption: 10 bytes asked at offset 100 of a 105-byte file give "file
  // ends at byte 105".
  if (got != n) {
    return Status::Corrupt(name(), "file ends at byte " + std::to_string(offset + got) + ", expected " +
                                       std::to_string(n) + " bytes at offset " + std::to_string(offset));
  }
  return Status::Ok();
}

size_t DbFile::ReadSome(uint64_t offset, void* buf, size_t n, int* error) const {
  size_t done = 0;
  if (error) *error = 0;
  while (done < n) {
    ssize_t r = ::pread(fd_, static_cast<char*>(buf) + done, n - done, off_t(offset + done));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && error) *error = errno;
    // Zero means end of file; a failure stops the loop too, and without an error pointer the
    // caller sees only the short count.
    if (r <= 0) break;
    done += size_t(r);
  }
  return done;
}

Status DbFile::WriteAt(uint64_t offset, const void* buf, size_t n) {
  size_t done = 0;
  while (done < n) {
    ssize_t r = ::pwrite(fd_, static_cast<const char*>(buf) + done, n - done, off_t(offset + done));
    if (r < 0 && errno == EINTR) continue;
    // A pwrite returning 0 sets no errno, so it is reported as ENOSPC.
    if (r <= 0) return OsError(rt::EG_WRITE, name(), "write failed", r < 0 ? errno : ENOSPC);
    done += size_t(r);
  }
  return Status::Ok();
}

uint64_t DbFile::Size() const {
  struct stat st;
  // A failing fstat reads as size 0.
  return ::fstat(fd_, &st) == 0 ? uint64_t(st.st_size) : 0;
}

static int LockCommand(int fd, int cmd, short type, uint64_t offset, uint64_t length) {
  struct flock fl;
  // Open-file-description locks require l_pid to be 0, hence the zeroed struct.
  std::memset(&fl, 0, sizeof fl);
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = off_t(offset);
  // A length of 0 covers from offset to any future end of file, as fcntl defines it.
  fl.l_len = off_t(length);
  int r;
  do r = ::fcntl(fd, cmd, &fl);
  while (r != 0 && errno == EINTR);
  return r;
}

Status DbFile::Lock(uint64_t offset, uint64_t length, bool exclusive) {
  if (fd_ < 0) return Status::Error(rt::EG_LOCK, name() + ": file is not open", EBADF);
  // F_OFD_SETLKW waits for conflicting holders; an interrupted wait is retried by LockCommand.
  if (LockCommand(fd_, F_OFD_SETLKW, exclusive ? F_WRLCK : F_RDLCK, offset, length) != 0)
    return OsError(rt::EG_LOCK, name(), "cannot lock", errno);
  return Status::Ok();
}

bool DbFile::TryLock(uint64_t offset, uint64_t length, bool exclusive) {
  // Returns at once; any failure, including a closed descriptor, reads as false.
  return LockCommand(fd_, F_OFD_SETLK, exclusive ? F_WRLCK : F_RDLCK, offset, length) == 0;
}

bool DbFile::LockWithin(uint64_t offset, uint64_t length, bool exclusive, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  std::chrono::milliseconds pause{1};
  while (!TryLock(offset, length, exclusive)) {
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
    // Pauses run 1, 2, 4, 8, 16 ms and then stay at 16; each is cut to the time left, so the last
    // try comes at the deadline.
    pause = std::min(pause * 2, std::chrono::milliseconds(16));
  }
  return true;
}

void DbFile::Unlock(uint64_t offset, uint64_t length) {
  // A failing unlock is not reported.
  LockCommand(fd_, F_OFD_SETLK, F_UNLCK, offset, length);
}

ScopedLock::ScopedLock(DbFile& f, uint64_t offset, uint64_t length, bool exclusive, bool active)
    : file_(f), offset_(offset), length_(length) {
  // An inactive lock holds nothing: its status stays default and its destructor unlocks nothing.
  if (!active) return;
  status_ = f.Lock(offset, length, exclusive);
  held_ = status_.ok();
}

ScopedLock::~ScopedLock() {
  if (held_) file_.Unlock(offset_, length_);
}

std::string ResolveCase(const std::string& path) {
  struct stat st;
  // An existing exact path is returned without scanning the folder.
  if (::stat(path.c_str(), &st) == 0) return path;
  auto slash = path.rfind('/');
  // The folder keeps its trailing slash so an entry's name can be appended directly; a bare name
  // is searched in ".".
  std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string found = path;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      // Only the last component is matched without case; the first matching entry in readdir order
      // wins.
      if (::strcasecmp(e->d_name, base.c_str()) == 0) {
        // A bare name stays bare rather than gaining a "./" prefix.
        found = (slash == std::string::npos ? std::string() : dir) + e->d_name;
        break;
      }
    }
    ::closedir(d);
  }
  return found;
}

bool FileExists(const std::string& path) {
  struct stat st;
  return ::stat(ResolveCase(path).c_str(), &st) == 0;
}

}  // namespace db
