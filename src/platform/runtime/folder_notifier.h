// Instant notice of new files in a folder (inotify): a file closed after
// writing or a file moved in. A poll keeps its place beside it: where the file
// system tells nothing (a network share written by another machine, the lower
// layer of an overlay), nothing arrives here and only the poll finds the file.
#pragma once
#include <functional>
#include <memory>
#include <string>

class QSocketNotifier;

namespace rt {

class FolderNotifier {
 public:
  // Called with the name of the file (without the folder); with "" when the
  // kernel dropped events (queue overflow), so anything may have arrived.
  using Callback = std::function<void(const std::string& name)>;

  FolderNotifier();
  ~FolderNotifier();
  FolderNotifier(const FolderNotifier&) = delete;
  FolderNotifier& operator=(const FolderNotifier&) = delete;

  // Watches `folder` (a previous watch is removed first). With a Qt event
  // loop on this thread the callback runs from it; otherwise the owner
  // waits for Fd() to become readable and calls ReadEvents. False when the
  // folder cannot be watched (missing, not a folder, no inotify instances
  // or watches left): the caller then relies on its poll alone.
  bool Watch(const std::string& folder, Callback onFile);
  // Stops watching; no callback runs afterwards.
  void Remove();

  // True while a watch is set; false after Remove, or when the folder went
  // away (deleted, unmounted).
  bool Watching() const { return wd_ >= 0; }
  const std::string& Folder() const { return folder_; }
  int Fd() const { return fd_; }

  // True when the folder lies on a local file system of this machine whose
  // every change passes through this kernel (ext4, xfs, btrfs, tmpfs ...),
  // so that a watch, and the folder's time stamp, see every new file. False
  // for network shares, FUSE, overlays and anything not known: there only a
  // listing shows what arrived.
  static bool ReportsEveryChange(const std::string& folder);

  // Reads every pending event and runs the callback for each file; returns
  // how many callbacks ran. Does not block.
  int ReadEvents();

 private:
  int fd_ = -1;
  int wd_ = -1;
  std::string folder_;
  Callback onFile_;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace rt
