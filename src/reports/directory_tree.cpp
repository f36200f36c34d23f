#include "reports/directory_tree.h"

#include <QApplication>
#include <QEventLoop>
#include <QHeaderView>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "platform/runtime/files.h"
#include "reports/tree_view_printer.h"

namespace {

constexpr int kTreeViewId = 500;

// The folders in the open folder `dir` (device `dev`), recursively.
std::vector<FolderNode> ReadAt(int dir, dev_t dev, std::atomic<size_t>* count) {
  std::vector<FolderNode> nodes;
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
    if (e->d_type == DT_DIR || e->d_type == DT_UNKNOWN) {
      if (fstatat(dir, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (S_ISDIR(st.st_mode)) {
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
    FolderNode node{entry.name, {}};
    if (count) ++*count;
    if (entry.enter) {
      int sub = openat(dirfd(listing), entry.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub >= 0) node.children = ReadAt(sub, dev, count);
    }
    nodes.push_back(std::move(node));
  }
  closedir(listing);
  return nodes;
}

}  // namespace

std::vector<FolderNode> ReadFolders(const std::string& path, std::atomic<size_t>* count) {
  int dir = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return {};
  struct stat st;
  if (fstat(dir, &st) != 0) {
    close(dir);
    return {};
  }
  return ReadAt(dir, st.st_dev, count);
}

DirectoryTree::DirectoryTree(QWidget* owner, std::string root) : QSplitter(owner), cRoot(rt::WithTrailingSlash(root)) {
  setWindowTitle("Directory Tree");
  oTreeView = new QTreeWidget(this);
  oTreeView->setObjectName(QString::number(kTreeViewId));
  oTreeView->setHeaderHidden(true);
  oTreeView->setUniformRowHeights(true);   // large trees scroll smoothly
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
  aItems[path] = item;
  return item;
}

void DirectoryTree::FillStart() {
  AddItem(nullptr, cRoot);
  FillTree(cRoot);
  aItems[cRoot]->setExpanded(true);
}

void DirectoryTree::AddNodes(QTreeWidgetItem* parent, const std::string& path, const std::vector<FolderNode>& nodes) {
  for (const FolderNode& node : nodes) {
    const std::string childPath = path + node.name + "/";
    QTreeWidgetItem* item = AddItem(parent, childPath);
    ++nFolders;
    AddNodes(item, childPath, node.children);
  }
}

void DirectoryTree::FillTree(const std::string& path) {
  auto parent = aItems.find(path);
  if (parent == aItems.end()) return;
  // Read on a worker thread; the window keeps answering meanwhile.
  std::atomic<size_t> count{0};
  std::atomic<bool> done{false};
  std::vector<FolderNode> nodes;
  std::thread reader([&] {
    nodes = ReadFolders(path, &count);
    done = true;
  });
  QApplication::setOverrideCursor(Qt::BusyCursor);
  const QString caption = windowTitle();
  QEventLoop loop;
  QTimer progress;
  QObject::connect(&progress, &QTimer::timeout, [&] {
    setWindowTitle(caption + QString(" - reading folders: %1").arg(qulonglong(count.load())));
    if (done) loop.quit();
  });
  progress.start(100);
  if (!done) loop.exec();
  reader.join();
  progress.stop();
  setWindowTitle(caption);
  // Items built below a detached parent are shown at once.
  QTreeWidgetItem* item = parent->second;
  const bool top = item->treeWidget() && !item->parent();
  int index = top ? oTreeView->indexOfTopLevelItem(item) : -1;
  if (top) oTreeView->takeTopLevelItem(index);
  AddNodes(item, path, nodes);
  if (top) oTreeView->insertTopLevelItem(index, item);
  QApplication::restoreOverrideCursor();
}

bool DirectoryTree::Print(const print::PrintingDevice* device) {
  TreeViewPrinter printer(oTreeView, std::string("Directory Tree"), device);
  if (!printer.IsValid()) return false;
  bool ok = printer.Start();
  printer.Destroy();
  return ok;
}
