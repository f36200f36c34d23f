/*
 * Wraps POSIX file calls for the run time. FileHandle owns one descriptor; most openers refuse
 * symbolic links and non-regular files; the read and write loops retry interrupted calls and
 * finish partial transfers. Higher helpers build on these: listing by case-insensitive wildcard,
 * renames that never replace, appends serialized by flock, a log that rotates by size, and
 * ReplaceFile, which writes a temporary file and renames it over the old one. Failures return
 * false, an invalid handle or -1, and several helpers save and restore errno around their cleanup
 * so that it still names the first failure.
 */
#include "files.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/runtime/strings.h"

namespace rt {

// "" stays "", so that joining it to a name keeps the name relative to the current folder; "a"
// becomes "a/".
std::string WithTrailingSlash(const std::string& folder) {
  if (folder.empty() || folder.back() == '/') return folder;
  return folder + "/";
}

// Falls back to "./" when the current folder cannot be read.
std::string WorkDir() {
  std::error_code ec;
  auto p = std::filesystem::current_path(ec);
  return WithTrailingSlash(ec ? std::string(".") : p.string());
}

// The self-move check keeps the descriptor from being closed and then taken back; otherwise this
// closes its own descriptor before taking the other's.
FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.Release();
  }
  return *this;
}

int FileHandle::Release() {
  int fd = fd_;
  fd_ = -1;
  return fd;
}

// An already empty handle counts as success. The handle is empty afterwards even when close fails.
bool FileHandle::Close() {
  if (fd_ < 0) return true;
  int fd = Release();
  // Linux releases the descriptor even when close reports EINTR.
  return ::close(fd) == 0 || errno == EINTR;
}

namespace {
int AccessFlags(OpenMode mode) {
  switch (mode) {
    case OpenMode::Read:
      return O_RDONLY;
    case OpenMode::Write:
      return O_WRONLY;
    case OpenMode::ReadWrite:
      return O_RDWR;
    case OpenMode::Append:
      return O_WRONLY | O_APPEND;
  }
  return O_RDONLY;
}
}  // namespace

// O_NONBLOCK keeps the open from waiting on a FIFO until the type is known, and it is cleared
// again once the file proves regular. O_NOFOLLOW makes a symbolic link at the end of the path
// fail.
FileHandle OpenRegular(const std::string& path, OpenMode mode) {
  int fd;
  const int access = AccessFlags(mode);
  do fd = ::open(path.c_str(), access | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return {};
  FileHandle file(fd);
  struct stat st;
  if (fstat(fd, &st) != 0) return {};
  if (!S_ISREG(st.st_mode)) {
    file.Close();
    // A folder reports EISDIR, and any other non-regular file reports EINVAL.
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return {};
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return file;
}

FileHandle CreateExclusive(const std::string& path, unsigned mode, OpenMode open) {
  int fd;
  do fd = ::open(path.c_str(), AccessFlags(open) | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  while (fd < 0 && errno == EINTR);
  return FileHandle(fd);
}

// Opens the file, or on ENOENT creates it exclusively. EEXIST means another process created it in
// between, so the open is tried again, for up to three rounds. *created is true only when this
// call made the file.
FileHandle OpenOrCreateForAppend(const std::string& path, bool* created) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (created) *created = false;
    FileHandle file = OpenRegular(path, OpenMode::Append);
    if (file || errno != ENOENT) return file;
    file = CreateExclusive(path, 0644, OpenMode::Append);
    if (created) *created = file.valid();
    if (file || errno != EEXIST) return file;  // EEXIST: another process made it just now
  }
  return {};
}

FileHandle CreateTruncated(const std::string& path, unsigned mode) {
  int fd;
  do fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
  while (fd < 0 && errno == EINTR);
  return FileHandle(fd);
}

// Unlike the other openers, this one follows links and checks no file type, so devices and FIFOs
// open as well. With createFile, an existing file is truncated.
FileHandle OpenPortForWriting(const std::string& path, bool createFile) {
  int fd;
  do fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | (createFile ? O_CREAT | O_TRUNC : 0), 0644);
  while (fd < 0 && errno == EINTR);
  return FileHandle(fd);
}

// O_TMPFILE makes a file that has no name in the folder at all.
FileHandle CreateUnnamedTemp(const std::string& folder) {
  int fd;
  do fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  while (fd < 0 && errno == EINTR);
  if (fd >= 0) return FileHandle(fd);
  // File systems without unnamed files: a named one, erased at once.
  std::string name = WithTrailingSlash(folder) + "rv-temp-XXXXXX";
  // mkostemp fills in the XXXXXX. Unlinking right away leaves only the descriptor, so the file
  // goes away when it is closed.
  fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return FileHandle();
  ::unlink(name.c_str());
  return FileHandle(fd);
}

// An empty TMPDIR is treated as unset.
std::string TempFolder() {
  const char* dir = std::getenv("TMPDIR");
  return WithTrailingSlash(dir && *dir ? dir : "/tmp");
}

// On failure path_ stays empty, so the destructor erases nothing, and createError_ keeps the errno
// of the last attempt. Example: at tick 5000 with suffix ".tmp", 5000.tmp is tried, then 5001.tmp,
// and so on.
NamedTempFile::NamedTempFile(const std::string& suffix, const std::string& folder) {
  const auto ticks = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
  // The millisecond clock names the file; a name in use takes the next number.
  for (long long n = ticks; n < ticks + 1000; ++n) {
    std::string path = WithTrailingSlash(folder) + std::to_string(n) + suffix;
    file_ = CreateExclusive(path, 0600, OpenMode::ReadWrite);
    if (file_) {
      path_ = path;
      return;
    }
    // Only a name clash moves on to the next number; any other error ends the search.
    if (errno != EEXIST) break;
  }
  createError_ = errno;
}

// Closes before erasing, and EraseRegular leaves the name alone if it no longer names a regular
// file.
NamedTempFile::~NamedTempFile() {
  file_.Close();
  if (!path_.empty()) EraseRegular(path_);
}

ssize_t ReadSome(int fd, void* buffer, size_t size) {
  ssize_t n;
  do n = ::read(fd, buffer, size);
  while (n < 0 && errno == EINTR);
  return n;
}

ssize_t ReadSomeAt(int fd, void* buffer, size_t size, int64_t offset) {
  ssize_t n;
  do n = ::pread(fd, buffer, size, off_t(offset));
  while (n < 0 && errno == EINTR);
  return n;
}

// Returns fewer than size bytes only at end of file. On an error it returns -1, and the count
// already read is not reported.
ssize_t ReadFull(int fd, void* buffer, size_t size) {
  size_t got = 0;
  while (got < size) {
    ssize_t n = ReadSome(fd, static_cast<char*>(buffer) + got, size - got);
    if (n < 0) return -1;
    if (n == 0) break;
    got += size_t(n);
  }
  return ssize_t(got);
}

bool WriteAll(int fd, const void* bytes, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(fd, static_cast<const char*>(bytes) + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that stores nothing is reported as ENOSPC, so the loop cannot spin.
      if (n == 0) errno = ENOSPC;
      return false;
    }
    done += size_t(n);
  }
  return true;
}

bool Seek(int fd, int64_t offset) { return lseek(fd, off_t(offset), SEEK_SET) >= 0; }

// bytes is cleared only after the open succeeds; a read error leaves part of the file in it.
bool ReadWholeFile(const std::string& path, std::string& bytes) {
  FileHandle file = OpenRegular(path);
  if (!file) return false;
  bytes.clear();
  char buffer[1 << 16];
  for (;;) {
    ssize_t n = ReadSome(file.fd(), buffer, sizeof buffer);
    if (n < 0) return false;
    if (n == 0) return true;
    bytes.append(buffer, size_t(n));
  }
}

// Uses lstat, so a symbolic link is never a regular file here, whereas IsDataFile follows it.
bool IsRegularFile(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsDataFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int64_t FileSize(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? int64_t(st.st_size) : -1;
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

int64_t ModifiedAt(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? int64_t(st.st_mtime) : -1;
}

// An empty path means the current folder; the result is in nanoseconds, or -1 on failure.
int64_t ChangedAtNs(const std::string& path) {
  struct stat st;
  if (stat(path.empty() ? "." : path.c_str(), &st) != 0) return -1;
  return int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

int64_t ChangedAtNs(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return -1;
  return int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// Returns 0 when the folder can be listed, written and entered with the effective ids, otherwise
// an errno-style code.
int FolderProblem(const std::string& folder) {
  const char* name = folder.empty() ? "." : folder.c_str();
  struct stat st;
  if (stat(name, &st) != 0) return errno;
  if (!S_ISDIR(st.st_mode)) return ENOTDIR;
  if (faccessat(AT_FDCWD, name, R_OK | W_OK | X_OK, AT_EACCESS) != 0) return errno;
  // Writable by its mode, but perhaps on a file system mounted read-only.
  struct statvfs fs;
  if (statvfs(name, &fs) == 0 && (fs.f_flag & ST_RDONLY)) return EROFS;
  return 0;
}

// Only ASCII letters fold case, so bytes of 0x80 and above must match exactly.
bool MatchesNoCase(std::string_view name, std::string_view pattern) {
  // Iterative matching with one point to come back to for the last '*'.
  size_t n = 0, p = 0, starP = std::string_view::npos, starN = 0;
  auto same = [](char a, char b) {
    return a == b ||
           (static_cast<unsigned char>(a) < 0x80 && static_cast<unsigned char>(b) < 0x80 &&
            std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b)));
  };
  // Example: for "abc.txt" against "*.TXT", '*' records starP=0 with p=1. Each mismatch of '.'
  // moves starN on, until n=3 matches '.', then t/T, x/X, t/T match and p reaches 5, the pattern's
  // end.
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || same(pattern[p], name[n]))) {
      ++p;
      ++n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// *complete is false only when the folder cannot be opened.
std::vector<std::string> ListFiles(const std::string& folder, std::string_view pattern, bool* complete) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (complete) *complete = dir != nullptr;
  if (!dir) return names;
  while (dirent* e = readdir(dir)) {
    std::string_view name = e->d_name;
    if (!MatchesNoCase(name, pattern)) continue;
    // The folder is joined to the name without a separator, so it must be empty or end in '/'.
    // DT_UNKNOWN entries are checked with lstat.
    if (e->d_type == DT_REG || (e->d_type == DT_UNKNOWN && IsRegularFile(folder + std::string(name))))
      names.emplace_back(name);
  }
  closedir(dir);
  return names;
}

// Takes the first case-insensitive match in directory order, or returns name unchanged when
// nothing matches or the folder cannot be read.
std::string NameOnDisk(const std::string& folder, const std::string& name) {
  if (Exists(folder + name)) return name;
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return name;
  std::string found = name;
  while (dirent* e = readdir(dir)) {
    if (EqualsNoCase(e->d_name, name)) {
      found = e->d_name;
      break;
    }
  }
  closedir(dir);
  return found;
}

// RENAME_NOREPLACE fails with EEXIST when the target exists.
bool RenameNoReplace(const std::string& from, const std::string& to) {
  if (syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
    return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without that rename: a hard link is made only when the
  // name is free, then the old name goes.
  if (link(from.c_str(), to.c_str()) != 0) return false;
  // If the old name cannot be removed, the new link goes again, so one name remains, and errno
  // from the unlink is restored.
  if (unlink(from.c_str()) != 0) {
    int error = errno;
    unlink(to.c_str());
    errno = error;
    return false;
  }
  return true;
}

// Does not follow links; a link or any other non-regular entry fails with EINVAL.
bool EraseRegular(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return false;
  if (!S_ISREG(st.st_mode)) {
    errno = EINVAL;
    return false;
  }
  return unlink(path.c_str()) == 0;
}

// The target must not exist yet. Any failure removes the partial copy.
bool CopyRegular(const std::string& from, const std::string& to) {
  FileHandle in = OpenRegular(from);
  if (!in) return false;
  FileHandle out = CreateExclusive(to);
  if (!out) return false;
  bool ok = true;
  char buffer[1 << 16];
  for (;;) {
    ssize_t n = ReadSome(in.fd(), buffer, sizeof buffer);
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    if (!WriteAll(out.fd(), buffer, size_t(n))) {
      ok = false;
      break;
    }
  }
  // Kept before Close and unlink can change errno, so the caller sees the error that stopped the
  // copy.
  int error = errno;
  ok = out.Close() && ok;
  if (!ok) {
    unlink(to.c_str());
    errno = error;
  }
  return ok;
}

// flock waits until the lock is exclusive, so appends from several processes do not interleave.
bool AppendLocked(int fd, std::string_view bytes, std::string_view separator) {
  while (flock(fd, LOCK_EX) != 0)
    if (errno != EINTR) return false;
  struct stat st {};
  std::string all;
  // The separator goes only between records: with "\n" and a file holding "a", appending "b"
  // writes "\nb", while an empty file gets just "b".
  if (!separator.empty() && fstat(fd, &st) == 0 && st.st_size > 0) all = separator;
  all.append(bytes);
  // O_APPEND descriptors write at the end; others are moved there first.
  bool ok = lseek(fd, 0, SEEK_END) >= 0 && WriteAll(fd, all);
  int error = errno;
  flock(fd, LOCK_UN);
  errno = error;
  return ok;
}

namespace {
bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}
}  // namespace

// Example: with limit 1000, a 900-byte file and 200 new bytes, the file is renamed to oldPath,
// replacing any file there, and the next round writes into a fresh file. A record larger than
// limit is still written, as long as the file is empty. After 8 rounds without writing, the call
// fails with EAGAIN.
bool AppendRotating(const std::string& path, const std::string& oldPath, std::string_view bytes,
                    uint64_t limit) {
  // A few rounds at most: each one that does not write found the file renamed
  // by another process (or renamed it itself) while it waited for the lock.
  for (int round = 0; round < 8; ++round) {
    FileHandle file = OpenOrCreateForAppend(path);  // a regular file only, never through a link
    if (!file) return false;
    while (flock(file.fd(), LOCK_EX) != 0)
      if (errno != EINTR) return false;
    struct stat held, named;
    if (fstat(file.fd(), &held) != 0) return false;
    // The lock is on the open file, so a name that now points elsewhere means this file was
    // rotated while the call waited.
    if (stat(path.c_str(), &named) != 0 || !SameFile(held, named)) continue;  // renamed meanwhile
    if (held.st_size > 0 && uint64_t(held.st_size) + bytes.size() > limit) {
      // Renamed while locked: whoever waits for this lock sees the rename and
      // opens the new file.
      if (rename(path.c_str(), oldPath.c_str()) != 0) return false;
      continue;
    }
    const bool written = WriteAll(file.fd(), bytes);
    const int error = errno;
    flock(file.fd(), LOCK_UN);
    errno = error;
    return file.Close() && written;
  }
  errno = EAGAIN;
  return false;
}

namespace {
// Truncates and then writes, so until it ends a reader can see the file empty or partly written.
bool WriteInPlace(const std::string& path, std::string_view bytes) {
  FileHandle file = OpenRegular(path, OpenMode::Write);
  if (!file) return false;
  bool ok = ftruncate(file.fd(), 0) == 0 && WriteAll(file.fd(), bytes) && fsync(file.fd()) == 0;
  return file.Close() && ok;
}
}  // namespace

// Writes a temporary file in the same folder, so that the rename replaces the old file in one
// step. fsync runs before the rename, so the name points only at contents that are already stored.
bool ReplaceFile(const std::string& path, std::string_view bytes) {
  struct stat old;
  // lstat makes a symbolic link at path count as non-regular, so it is refused.
  const bool existed = lstat(path.c_str(), &old) == 0;
  if (existed && !S_ISREG(old.st_mode)) {
    errno = EINVAL;
    return false;
  }
  // A file that we may not write is not replaced behind its back either:
  // the new file would take its place although the old one was read-only.
  if (existed && faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return false;
  std::string temp = path + ".tmp-XXXXXX";
  int fd = mkstemp(temp.data());
  if (fd < 0) {
    // No new file may be made here (a folder where only the file itself is
    // writable): the file is rewritten where it is.
    return existed && WriteInPlace(path, bytes);
  }
  FileHandle file(fd);
  bool ok = true;
  if (existed) {
    // The replacement keeps the old file's owner and mode; where the owner
    // cannot be kept, it is rewritten in place instead, so nothing changes
    // hands.
    if ((old.st_uid != geteuid() || old.st_gid != getegid()) && fchown(fd, old.st_uid, old.st_gid) != 0) {
      file.Close();
      unlink(temp.c_str());
      return WriteInPlace(path, bytes);
    }
    // Takes the permission bits together with setuid, setgid and sticky (07777), leaving out the
    // file-type bits.
    ok = fchmod(fd, old.st_mode & 07777) == 0;
  } else {
    // umask can only be read by setting it, so it is set to 0 and put back at once. A new file
    // then gets the usual 0666 less the mask, not mkstemp's 0600.
    mode_t mask = umask(0);
    umask(mask);
    ok = fchmod(fd, 0666 & ~mask) == 0;
  }
  ok = ok && WriteAll(fd, bytes) && fsync(fd) == 0;
  ok = file.Close() && ok;
  // Renaming onto path is the step that replaces the old file; any earlier failure leaves the old
  // file untouched and removes the temporary one.
  ok = ok && rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) {
    int error = errno;
    unlink(temp.c_str());
    errno = error;
  }
  return ok;
}

// Returns the C library's message for an errno value.
std::string FileErrorText(int error) { return std::strerror(error); }

}  // namespace rt
