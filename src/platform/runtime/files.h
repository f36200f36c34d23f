// File services of the run time: the work directory, reading and writing
// with interrupted calls handled, opens that never block, listings matched
// without regard to case, copying, erasing regular files only, exclusive
// creation, locked appends and the atomic replace.
//
// Every operation that can fail reports it through its result and leaves the
// system's error number in errno (FileErrorText turns it into words), so a
// caller can say why.
#pragma once
#include <sys/types.h>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rt {

// The work directory (the process's current directory), ending in '/'.
std::string WorkDir();
// Appends '/' to a folder path that does not end in one ("" stays "").
std::string WithTrailingSlash(const std::string& folder);

// An open file descriptor, closed when the object goes.
class FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(int fd) : fd_(fd) {}
  FileHandle(FileHandle&& other) noexcept : fd_(other.Release()) {}
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() { Close(); }
  int fd() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  explicit operator bool() const { return valid(); }
  int Release();
  // False when closing reported an error (data not written).
  bool Close();

 private:
  int fd_ = -1;
};

enum class OpenMode { Read, Write, ReadWrite, Append };

// Opens an existing regular file without ever waiting: the open is
// non-blocking (a FIFO or device named like the file cannot stall it), links
// are not followed, and the type is checked on the open descriptor, so a
// name swapped between a check and the open is caught. The descriptor is
// blocking again when returned. Invalid (errno set) when it is not a regular
// file or cannot be opened.
FileHandle OpenRegular(const std::string& path, OpenMode mode = OpenMode::Read);
// Creates a new file; fails (EEXIST) when the name is taken.
FileHandle CreateExclusive(const std::string& path, unsigned mode = 0644, OpenMode open = OpenMode::Write);
// Opens a regular file for appending, creating it when missing; `created`
// tells which. Invalid (errno set) when neither works.
FileHandle OpenOrCreateForAppend(const std::string& path, bool* created = nullptr);
// Opens a file for reading and writing, created empty (truncated when it
// exists); never follows a link.
FileHandle CreateTruncated(const std::string& path, unsigned mode = 0644);
// Opens a printer port for writing: a device as it is (never created; the
// open may wait for the device, as writing to it does), or a file created
// or emptied when `createFile`. Links are followed, as a port's name may be
// one. Invalid (errno set) when it cannot be opened.
FileHandle OpenPortForWriting(const std::string& path, bool createFile);
// The system's folder for temporary files: TMPDIR, else "/tmp"; ends in '/'.
std::string TempFolder();

// A new file for reading and writing under a name of its own in `folder`: a
// number and `suffix` ("1733990400123.PRT"), created exclusively with mode
// 0600, so that no file already there is ever taken over. The file is erased
// when the object goes.
class NamedTempFile {
 public:
  explicit NamedTempFile(const std::string& suffix, const std::string& folder = TempFolder());
  ~NamedTempFile();
  NamedTempFile(const NamedTempFile&) = delete;
  NamedTempFile& operator=(const NamedTempFile&) = delete;
  bool Created() const { return !path_.empty(); }
  const std::string& Path() const { return path_; }
  int Fd() const { return file_.fd(); }             // -1 once closed
  bool Close() { return file_.Close(); }            // false (errno set) when data was not written
  int CreateError() const { return createError_; }  // errno when not created

 private:
  std::string path_;
  FileHandle file_;
  int createError_ = 0;
};

// A new temporary file for reading and writing in `folder` that has no name
// (it goes when its descriptor is closed). Invalid (errno set) on failure.
FileHandle CreateUnnamedTemp(const std::string& folder = "/tmp");

// One read: the bytes read, 0 at the end of the file, -1 on an error.
ssize_t ReadSome(int fd, void* buffer, size_t size);
// The same at `offset`, leaving the descriptor's position alone.
ssize_t ReadSomeAt(int fd, void* buffer, size_t size, int64_t offset);
// Reads until `size` bytes or the end; the count, -1 on an error.
ssize_t ReadFull(int fd, void* buffer, size_t size);
// Writes everything; false when the file took less.
bool WriteAll(int fd, const void* bytes, size_t size);
inline bool WriteAll(int fd, std::string_view bytes) { return WriteAll(fd, bytes.data(), bytes.size()); }
// Moves the position; false on an error.
bool Seek(int fd, int64_t offset);

// The whole of a regular file; false (errno set) when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string& bytes);

// Lexical tests of a name (no trailing '/' in `path`).
bool IsRegularFile(const std::string& path);  // not following links
bool IsFolder(const std::string& path);       // following links
bool IsDataFile(const std::string& path);     // a regular file, also behind a link
// The size of a regular file in bytes (not following links); -1 when it is
// not one or is not there.
int64_t FileSize(const std::string& path);
bool Exists(const std::string& path);  // anything, also a dangling link
// Modification time in seconds; -1 when the file is not there.
int64_t ModifiedAt(const std::string& path);
// Modification time in nanoseconds (following links; of an open file);
// -1 when it cannot be told.
int64_t ChangedAtNs(const std::string& path);
int64_t ChangedAtNs(int fd);
// 0 when jobs can be taken from `folder` (it is a folder this process may
// list, enter and change), else the system's error number.
int FolderProblem(const std::string& folder);

// Does `name` match `pattern` without regard to case? '*' stands for any
// run of characters, '?' for one.
bool MatchesNoCase(std::string_view name, std::string_view pattern);
// Names of the regular files in `folder` (ending in '/', "" for the current
// directory) matching `pattern` without regard to case, in the order the
// file system lists them. Links and devices never count. `complete` (when
// given) is false when the folder could not be read.
std::vector<std::string> ListFiles(const std::string& folder, std::string_view pattern,
                                   bool* complete = nullptr);
// The name on disk of `name` in `folder`, matched without regard to case
// (the exact name first); `name` itself when there is none.
std::string NameOnDisk(const std::string& folder, const std::string& name);

// Renames within one file system and never over an existing name (EEXIST).
bool RenameNoReplace(const std::string& from, const std::string& to);
// Erases a regular file; never a link's target, a folder or a device.
bool EraseRegular(const std::string& path);
// Copies a regular file to a new name (which must not exist yet); on failure
// nothing is left under `to`.
bool CopyRegular(const std::string& from, const std::string& to);

// Appends in one write under an exclusive lock of the file, so that
// appenders in several processes never interleave. `separator` is written
// first when the file is not empty.
bool AppendLocked(int fd, std::string_view bytes, std::string_view separator = {});

// Appends to the file `path` (created when missing) in one write under an
// exclusive lock. When the bytes would take a file that is not empty past
// `limit`, it is first renamed to `oldPath` (over an older one) and a new
// file is started; the rename happens under the lock, so appenders in
// several processes never write into a renamed file or rename twice.
bool AppendRotating(const std::string& path, const std::string& oldPath, std::string_view bytes,
                    uint64_t limit);
// Replaces the contents of `path` so that a reader sees either the old or the
// new bytes: a temporary file in the same folder, flushed and renamed over
// it, with the old file's owner and mode. Where no new file may be made in
// the folder, the file is rewritten in place (truncated, written, flushed).
// A file that may not be written (read-only) is left as it is: false.
bool ReplaceFile(const std::string& path, std::string_view bytes);

// The words for a system error number.
std::string FileErrorText(int error);

}  // namespace rt
