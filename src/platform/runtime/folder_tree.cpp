/*
 * Lists folders depth first through descriptors opened relative to their parent: ReadFolderTree
 * opens the root and records its device, and ReadAt sorts each level's subfolders by name and
 * recurses only into those on that device. The count and stop pointers pass unchanged down every
 * level.
 */
#include "folder_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace rt {

namespace {

// The folders in the open folder `dir` (on device `dev`), recursively; takes
// over the descriptor.
std::vector<FolderNode> ReadAt(int dir, dev_t dev, std::atomic<size_t>* count,
                               const std::atomic<bool>* stop) {
  std::vector<FolderNode> nodes;
  // fdopendir takes over dir, so closedir releases it later; only when fdopendir fails is the
  // descriptor closed directly.
  DIR* listing = fdopendir(dir);
  if (!listing) {
    close(dir);
    return nodes;
  }
  struct Entry {
    std::string name;
    bool enter;
  };
  std::vector<Entry> entries;
  while (dirent* e = readdir(listing)) {
    if (e->d_name[0] == '.') continue;
    struct stat st;
    // DT_UNKNOWN (d_type not filled in by the file system) is resolved with fstatat, not following
    // links.
    if (e->d_type == DT_DIR || e->d_type == DT_UNKNOWN) {
      if (fstatat(dir, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (S_ISDIR(st.st_mode)) {
        // A different device means a mount point: it is listed, not entered.
        entries.push_back({e->d_name, st.st_dev == dev});
        continue;
      }
      if (!S_ISLNK(st.st_mode)) continue;
    } else if (e->d_type != DT_LNK) {
      continue;
    }
    // A link to a folder is shown, never followed.
    if (fstatat(dir, e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode)) entries.push_back({e->d_name, false});
  }
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
  for (const Entry& entry : entries) {
    if (stop && *stop) break;
    FolderNode node{entry.name, {}};
    if (count) ++*count;
    if (entry.enter) {
      // O_NOFOLLOW refuses a name replaced by a link since fstatat; a failed open leaves children
      // empty.
      int sub = openat(dirfd(listing), entry.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub >= 0) node.children = ReadAt(sub, dev, count, stop);
    }
    nodes.push_back(std::move(node));
  }
  closedir(listing);
  return nodes;
}

}  // namespace

std::vector<FolderNode> ReadFolderTree(const std::string& path, std::atomic<size_t>* count,
                                       const std::atomic<bool>* stop) {
  int dir = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return {};
  struct stat st;
  if (fstat(dir, &st) != 0) {
    close(dir);
    return {};
  }
  return ReadAt(dir, st.st_dev, count, stop);
}

}  // namespace rt
