// A window with a tree of all folders below a root folder ("/" unless
// another is given), and printing it as an indented outline.
//
// The walk stays on the root's file system (mount points of other file
// systems are shown, never entered), shows links to folders without following
// them, leaves out names that begin with a dot, and lists the folders of
// every level in ascending name order. A folder that cannot be read has no
// entries. The tree is read on a worker thread while the window keeps
// answering, with a busy pointer and the count of folders read so far in its
// caption; closing the window stops the reading.
#pragma once
#include <QSplitter>
#include <atomic>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/runtime/folder_tree.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace print {
class PrintingDevice;
}

// One folder of the tree and the folders below it.
using FolderNode = rt::FolderNode;

// The folders below `path` (which ends in '/'), recursively. `count` is
// raised by one for every folder found; once `stop` is set the reading ends.
std::vector<FolderNode> ReadFolders(const std::string& path, std::atomic<size_t>* count = nullptr,
                                    const std::atomic<bool>* stop = nullptr);

class DirectoryTree : public QSplitter {
 public:
  explicit DirectoryTree(QWidget* owner = nullptr, std::string root = "/");
  // The root item, the whole tree below it, the root expanded.
  void FillStart();
  // Adds the folders below `path` (an item already in the tree) under its item;
  // nothing when the window is closed before all of them are read.
  void FillTree(const std::string& path);
  // Shows the window, fills it and runs the application until the window is
  // closed (also when that happens while the folders are being read); the
  // application's exit code.
  int ShowUntilClosed();
  // Prints the outline with the title "Directory Tree" (on the default
  // printer unless a device is given); false when nothing could be printed.
  bool Print(const print::PrintingDevice* device = nullptr);

  QTreeWidget* oTreeView;
  size_t FolderCount() const { return nFolders; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QTreeWidgetItem* AddItem(QTreeWidgetItem* parent, const std::string& path);
  void AddNodes(QTreeWidgetItem* parent, const std::string& path, const std::vector<FolderNode>& nodes);

  std::string cRoot;
  std::unordered_map<std::string, QTreeWidgetItem*> aItems;  // by full path
  size_t nFolders = 0;
  std::atomic<bool> lClosed{false};
};
