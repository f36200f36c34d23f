// Prints the items of a tree view as an indented outline: the root item's
// text without indentation, each deeper level four blanks further in, depth
// first in tree order; a centred title above and "- n -" below on every page.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/print/printer.h"

class QTreeWidget;
class QTreeWidgetItem;

class TreeViewPrinter : public print::Printer {
 public:
  // A title that is empty, or none at all, makes the root item's text the
  // title. On the default printer unless a device is given.
  TreeViewPrinter(QTreeWidget* treeView, std::optional<std::string> title = std::nullopt,
                  const print::PrintingDevice* device = nullptr);
  void AddChildItems(QTreeWidgetItem* parent, int depth);
  bool PrinterExpose(int pageNumber) override;
  void Destroy();

  const std::vector<std::string>& Lines() const { return aLines; }
  const std::string& Title() const { return cTitle; }
  // Outline lines on one page.
  int LinesPerPage() const;

 protected:
  uint32_t nCurrent = 1;
  std::vector<std::string> aLines;
  uint32_t nLines = 0;
  std::string cTitle;
  long nLineHeight = 0;
  uint32_t nPage = 0;
  QTreeWidget* oTreeView = nullptr;
};
