// Reading the tree of folders below a folder, on one file system.
#pragma once
#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

namespace rt {

// One folder of a tree and the folders below it.
struct FolderNode {
  std::string name;
  std::vector<FolderNode> children;
};

// The folders below `path`, recursively, each level in ascending name order.
// The walk stays on the file system of `path`: a mount point of another one
// is listed and not entered, and a link to a folder is listed and never
// followed. Names that begin with a dot are left out; a folder that cannot be
// read has no entries. `count` (when given) is raised by one for every folder
// found, so another thread can show the progress. Once `stop` (when given)
// is set, the walk ends early with what it has read so far.
std::vector<FolderNode> ReadFolderTree(const std::string& path, std::atomic<size_t>* count = nullptr,
                                       const std::atomic<bool>* stop = nullptr);

}  // namespace rt
