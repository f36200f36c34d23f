// Watches a folder for writes and closes (inotify), which shows every local
// writer, also those of other users whose open files cannot be looked at.
#pragma once
#include <map>
#include <string>

namespace rt {

class WriteWatch {
 public:
  WriteWatch() = default;
  ~WriteWatch();
  WriteWatch(const WriteWatch&) = delete;
  WriteWatch& operator=(const WriteWatch&) = delete;

  // Starts watching `folder` (any earlier folder is let go); false (errno
  // set) when it cannot be watched.
  bool Watch(const std::string& folder);
  void Stop();
  bool Active() const { return fd_ >= 0; }
  const std::string& Folder() const { return folder_; }

  enum class Writes {
    Unknown,  // nothing seen since the watch began
    Open,     // written, and its writer has not closed it since
    Closed,   // its last writer closed it (or it was moved in whole)
  };
  // What the watch saw of a name in the folder, events read up to now.
  Writes StateOf(const std::string& name);
  // Reads the events that are waiting, without blocking. True when the
  // folder's entries changed since the last call.
  bool Update();
  // The descriptor to wait on for events (-1 when not active).
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
  std::string folder_;
  std::map<std::string, Writes> names_;
};

}  // namespace rt
