#include "folder_notifier.h"

#include <linux/magic.h>
#include <sys/inotify.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <QAbstractEventDispatcher>
#include <QSocketNotifier>

#include <cerrno>

namespace rt {

namespace {
// Only what ends a file's arrival: written and closed, or moved in whole.
// Creation alone is not enough (the writer is still at work), and the folder
// itself going away ends the watch.
constexpr uint32_t kMask = IN_CLOSE_WRITE | IN_MOVED_TO | IN_ONLYDIR | IN_DELETE_SELF | IN_MOVE_SELF;
}  // namespace

FolderNotifier::FolderNotifier() = default;

bool FolderNotifier::ReportsEveryChange(const std::string& folder) {
  struct statfs fs;
  if (statfs(folder.empty() ? "." : folder.c_str(), &fs) != 0) return false;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case EXT4_SUPER_MAGIC:  // also ext2 and ext3
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case RAMFS_MAGIC:
    case F2FS_SUPER_MAGIC:
    case 0x2011BAB0UL:  // exfat
    case MSDOS_SUPER_MAGIC:
    case 0x5346544EUL:  // ntfs
    case 0x7366746EUL:  // ntfs3
      return true;
    default:
      return false;
  }
}

FolderNotifier::~FolderNotifier() { Remove(); }

bool FolderNotifier::Watch(const std::string& folder, Callback onFile) {
  Remove();
  int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return false;
  int wd = inotify_add_watch(fd, folder.empty() ? "." : folder.c_str(), kMask);
  if (wd < 0) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  wd_ = wd;
  folder_ = folder;
  onFile_ = std::move(onFile);
  if (QAbstractEventDispatcher::instance()) {
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { ReadEvents(); });
  }
  return true;
}

void FolderNotifier::Remove() {
  if (notifier_) {
    // Remove may be called from a callback, inside the notifier's own signal.
    notifier_->setEnabled(false);
    if (QAbstractEventDispatcher::instance())
      notifier_.release()->deleteLater();
    else
      notifier_.reset();
  }
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  wd_ = -1;
  folder_.clear();
  onFile_ = nullptr;
}

int FolderNotifier::ReadEvents() {
  int calls = 0;
  const int fd = fd_;
  alignas(inotify_event) char buf[16 * 1024];
  while (fd_ == fd && fd >= 0) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (char* p = buf; p < buf + n && fd_ == fd;) {
      auto* e = reinterpret_cast<inotify_event*>(p);
      p += sizeof(inotify_event) + e->len;
      // Copied first: the callback may remove the watch (and with it onFile_).
      Callback call = onFile_;
      if (e->mask & IN_Q_OVERFLOW) {
        ++calls;
        if (call) call("");
      } else if (e->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
        // The folder is gone (or no longer where it was): nothing more will
        // come from it; the poll carries on alone.
        if (wd_ >= 0 && !(e->mask & IN_IGNORED)) inotify_rm_watch(fd, wd_);
        wd_ = -1;
      } else if ((e->mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) && e->len > 0 && !(e->mask & IN_ISDIR)) {
        ++calls;
        if (call) call(std::string(e->name));
      }
    }
  }
  return calls;
}

}  // namespace rt
