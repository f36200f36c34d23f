/*
 * Keeps an inotify watch on one folder and a per-name record of writes. Watch opens a non-blocking
 * descriptor, Update drains the queued events into names_, and StateOf calls Update first, so each
 * answer includes every event read so far. Stop and the destructor close the descriptor and forget
 * all names.
 */
#include "write_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace rt {

WriteWatch::~WriteWatch() { Stop(); }

void WriteWatch::Stop() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  folder_.clear();
  names_.clear();
}

bool WriteWatch::Watch(const std::string& folder) {
  Stop();
  int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return false;
  const uint32_t mask = IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE |
                        IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
  if (inotify_add_watch(fd, folder.empty() ? "." : folder.c_str(), mask) < 0) {
    // errno is saved across close, so the caller sees the inotify_add_watch failure.
    int error = errno;
    ::close(fd);
    errno = error;
    return false;
  }
  fd_ = fd;
  folder_ = folder;
  return true;
}

bool WriteWatch::Update() {
  if (fd_ < 0) return false;
  bool changed = false;
  alignas(inotify_event) char buffer[16 * 1024];
  for (;;) {
    ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (char* p = buffer; p < buffer + n;) {
      auto* e = reinterpret_cast<inotify_event*>(p);
      // Each record is the fixed header plus len bytes of padded name, so p steps from record to
      // record.
      p += sizeof(inotify_event) + e->len;
      if (e->mask & IN_Q_OVERFLOW) {
        names_.clear();  // events were lost: nothing is known any more
        changed = true;
        continue;
      }
      if (e->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
        // The folder itself went: the watch ends; the caller watches again.
        ::close(fd_);
        fd_ = -1;
        names_.clear();
        return true;
      }
      if (e->len == 0) continue;
      const std::string name = e->name;
      // Closed is assigned after Open, so an event carrying both kinds of bits leaves Closed.
      if (e->mask & (IN_CREATE | IN_MODIFY)) names_[name] = Writes::Open;
      if (e->mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) names_[name] = Writes::Closed;
      if (e->mask & (IN_DELETE | IN_MOVED_FROM)) names_.erase(name);
      // Only entries appearing or vanishing count as a change; modifications and closes do not.
      if (e->mask & (IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM)) changed = true;
    }
  }
  return changed;
}

WriteWatch::Writes WriteWatch::StateOf(const std::string& name) {
  Update();
  auto it = names_.find(name);
  return it == names_.end() ? Writes::Unknown : it->second;
}

}  // namespace rt
