/*
 * Builds the folder-tree window. FillStart adds the root item, then FillTree reads the folders
 * below it on a worker thread through ReadFolders, while a nested event loop keeps the window
 * answering and shows the running count in the caption. Once the read ends, AddNodes sorts each
 * level and builds the items recursively, recording every item in aItems by its full path. The
 * atomic lClosed, set by closeEvent, is both the reader's stop flag and the signal for FillTree
 * and ShowUntilClosed to give up.
 */
#include "reports/directory_tree.h"

#include <QApplication>
#include <QEventLoop>
#include <QHeaderView>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <thread>

#include "platform/runtime/collation.h"
#include "platform/runtime/files.h"
#include "platform/runtime/folder_tree.h"
#include "reports/internal/tree_view_printer.h"

namespace {

constexpr int kTreeViewId = 500;

}  // namespace

std::vector<FolderNode> ReadFolders(const std::string& path, std::atomic<size_t>* count,
                                    const std::atomic<bool>* stop) {
  return rt::ReadFolderTree(path, count, stop);
}

// cRoot always ends in a slash, so child paths are built by appending name and "/", and the root
// path is the key FillTree looks up.
DirectoryTree::DirectoryTree(QWidget* owner, std::string root)
    : QSplitter(owner), cRoot(rt::WithTrailingSlash(root)) {
  setWindowTitle("Directory Tree");
  oTreeView = new QTreeWidget(this);
  oTreeView->setObjectName(QString::number(kTreeViewId));
  oTreeView->setHeaderHidden(true);
  oTreeView->setUniformRowHeights(true);  // large trees scroll smoothly
  addWidget(oTreeView);
  resize(500, 600);
}

QTreeWidgetItem* DirectoryTree::AddItem(QTreeWidgetItem* parent, const std::string& path) {
  auto* item = new QTreeWidgetItem(QStringList{QString::fromStdString(path)});
  item->setData(0, Qt::UserRole, QString::fromStdString(path));
  if (parent)
    parent->addChild(item);
  else
    oTreeView->addTopLevelItem(item);
  // A path added twice replaces the map entry, while the earlier item stays in the tree.
  aItems[path] = item;
  return item;
}

void DirectoryTree::FillStart() {
  AddItem(nullptr, cRoot);
  FillTree(cRoot);
  aItems[cRoot]->setExpanded(true);
}

void DirectoryTree::AddNodes(QTreeWidgetItem* parent, const std::string& path,
                             const std::vector<FolderNode>& nodes) {
  // Folders in ascending name order by the run time's string comparison
  // (its collation), as the window and the printed outline show them.
  std::vector<const FolderNode*> sorted;
  sorted.reserve(nodes.size());
  for (const FolderNode& node : nodes) sorted.push_back(&node);
  // stable_sort keeps names that compare equal in the order the reader returned them.
  std::stable_sort(sorted.begin(), sorted.end(), [](const FolderNode* a, const FolderNode* b) {
    return rt::CompareText(a->name, b->name) < 0;
  });
  for (const FolderNode* node : sorted) {
    // Example: path "/usr/" and name "lib" give "/usr/lib/", which is both the child item's key
    // and the prefix for its own children.
    const std::string childPath = path + node->name + "/";
    QTreeWidgetItem* item = AddItem(parent, childPath);
    // Counts every item below the root; the root itself is not counted.
    ++nFolders;
    AddNodes(item, childPath, node->children);
  }
}

void DirectoryTree::FillTree(const std::string& path) {
  auto parent = aItems.find(path);
  if (parent == aItems.end()) return;
  // Read on a worker thread; the window keeps answering meanwhile.
  std::atomic<size_t> count{0};
  std::atomic<bool> done{false};
  std::vector<FolderNode> nodes;
  // The lambda captures nodes, count and done by reference, and lClosed is its stop flag; the join
  // below keeps them alive until the thread has finished.
  std::thread reader([&] {
    nodes = ReadFolders(path, &count, &lClosed);
    done = true;
  });
  QApplication::setOverrideCursor(Qt::BusyCursor);
  const QString caption = windowTitle();
  QEventLoop loop;
  QTimer progress;
  QObject::connect(&progress, &QTimer::timeout, [&] {
    setWindowTitle(caption + QString(" - reading folders: %1").arg(qulonglong(count.load())));
    // Only this timer ends the loop, so a finished read or a close is noticed within about 100 ms.
    if (done || lClosed) loop.quit();
  });
  progress.start(100);
  // Skipped when the read has already ended; if done turns true just after this check, the next
  // tick quits the loop.
  if (!done) loop.exec();
  reader.join();
  progress.stop();
  setWindowTitle(caption);
  // When the window was closed, no items are added and only the cursor is restored.
  if (lClosed) {
    QApplication::restoreOverrideCursor();
    return;
  }
  // Items built below a detached parent are shown at once.
  QTreeWidgetItem* item = parent->second;
  // A top-level item is taken out and reinserted at the same index, so its whole branch is built
  // outside the view and attached in one step.
  const bool top = item->treeWidget() && !item->parent();
  int index = top ? oTreeView->indexOfTopLevelItem(item) : -1;
  if (top) oTreeView->takeTopLevelItem(index);
  AddNodes(item, path, nodes);
  if (top) oTreeView->insertTopLevelItem(index, item);
  QApplication::restoreOverrideCursor();
}

int DirectoryTree::ShowUntilClosed() {
  // Reset so that a window shown again reads its folders again.
  lClosed = false;
  show();
  FillStart();
  // Closed while reading: the application's loop would wait for a window
  // that is gone.
  if (lClosed) return 0;
  return QApplication::exec();
}

void DirectoryTree::closeEvent(QCloseEvent* event) {
  lClosed = true;
  QSplitter::closeEvent(event);
}

bool DirectoryTree::Print(const print::PrintingDevice* device) {
  TreeViewPrinter printer(oTreeView, std::string("Directory Tree"), device);
  // An invalid printer gives false without starting a job; Destroy runs only after Start.
  if (!printer.IsValid()) return false;
  bool ok = printer.Start();
  printer.Destroy();
  return ok;
}
