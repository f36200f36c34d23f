// Locks that say which live process owns a file: a claimed job, the work
// folder of a running server. The lock belongs to the open file (flock), so
// closing another descriptor of the same file does not drop it, and it goes
// with the process when that ends in any way. On a network file system the
// kernel turns it into the server's byte-range lock, so it holds between
// machines too.
#pragma once
#include <string>

#include "platform/runtime/files.h"

namespace rt {

// Opens an existing regular file (never a link, FIFO or device) and locks it
// for this process without waiting. Invalid when the file cannot be opened
// or another open file holds the lock; *heldElsewhere tells the latter.
// The file is opened for reading and writing where allowed (some network
// file systems grant exclusive locks only then), else for reading.
FileHandle OpenLocked(const std::string& path, bool* heldElsewhere = nullptr);
// Opens (creating it, mode 0644) and locks a file that marks ownership of
// its folder. Invalid when another process holds it (*heldElsewhere) or it
// cannot be made.
FileHandle CreateLocked(const std::string& path, bool* heldElsewhere = nullptr);
// True when `path` names the very file open as `file` (the name was not
// renamed away or replaced since).
bool SameFile(const FileHandle& file, const std::string& path);

// A short text kept with a file's data (an extended attribute in the user
// name space), where the file system keeps them. False (errno set) where it
// does not.
bool SetFileNote(const FileHandle& file, const std::string& name, const std::string& text);
// The text, or "" when the file has none.
std::string FileNote(const FileHandle& file, const std::string& name);

// The identity of a file's contents that survives renames and is the same
// for every process and machine that sees the file: its inode number, size
// and modification time, as hexadecimal digits ("1a2b-400-18f3e2c1d4a5b6c7").
// "" when the file cannot be examined.
std::string FileIdentity(const FileHandle& file);

}  // namespace rt
