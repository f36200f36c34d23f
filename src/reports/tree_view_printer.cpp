/*
 * Flattens the tree view into indented lines once in the constructor; PrinterExpose then prints
 * them page by page. nCurrent is a 1-based index into aLines that carries over from one page to
 * the next. y counts up from the bottom of the canvas, so the title sits two line heights below
 * the top, the outline runs downward from four line heights below it, and the page number sits two
 * line heights above the bottom.
 */
#include "reports/internal/tree_view_printer.h"

#include <QTreeWidget>

namespace {
// The class library's predefined font code 10.
print::Font PredefinedFont10() { return print::Font(print::FONTMODERN, 10.0, "Liberation Mono"); }
}  // namespace

TreeViewPrinter::TreeViewPrinter(QTreeWidget* treeView, std::optional<std::string> title,
                                 const print::PrintingDevice* device)
    : print::Printer(title.value_or(""), device) {
  if (title) cTitle = *title;
  SetFont(PredefinedFont10());
  SetTextOnly(true);
  oTreeView = treeView;
  nPage = 0;
  aLines.clear();
  // Only the first top-level item and its descendants are taken.
  QTreeWidgetItem* root = treeView ? treeView->topLevelItem(0) : nullptr;
  if (root) {
    aLines.push_back(root->text(0).toStdString());
    if (cTitle.empty()) cTitle = aLines.front();
    AddChildItems(root, 0);
  }
  nLines = uint32_t(aLines.size());
  nCurrent = 1;
  nLineHeight = SizeText("TestTextgX").Height;
}

void TreeViewPrinter::AddChildItems(QTreeWidgetItem* parent, int depth) {
  ++depth;
  // Children of the root (depth 1) get 4 blanks, their children 8.
  const std::string indent(size_t(4 * depth), ' ');
  for (int i = 0; i < parent->childCount(); ++i) {
    QTreeWidgetItem* child = parent->child(i);
    aLines.push_back(indent + child->text(0).toStdString());
    AddChildItems(child, depth);
  }
}

int TreeViewPrinter::LinesPerPage() const {
  const long h = CanvasArea().Height();
  if (nLineHeight <= 0) return 0;
  // Matches PrinterExpose's loop: h 1000 and lh 20 give (1000 - 160) / 20 + 1 = 43 lines, at y 920
  // down to 80.
  return int((h - 8 * nLineHeight) / nLineHeight + 1);
}

bool TreeViewPrinter::PrinterExpose(int) {
  ++nPage;
  const int w = CanvasArea().Width(), h = CanvasArea().Height();
  const int lh = int(nLineHeight);
  TextPrint(cTitle, print::Point((w - SizeText(cTitle).Width) / 2, h - 2 * lh));
  int y = h - 4 * lh;
  while (nCurrent <= nLines) {
    TextPrint(aLines[nCurrent - 1], print::Point(1, y));
    ++nCurrent;
    y -= lh;
    // Checked after drawing, so a line at exactly 4 line heights is still printed.
    if (y < 4 * lh) break;  // the page is full
  }
  const std::string number = "- " + std::to_string(nPage) + " -";
  TextPrint(number, print::Point((w - SizeText(number).Width) / 2, 2 * lh));
  // True while lines remain for another page.
  return nCurrent <= nLines;
}

void TreeViewPrinter::Destroy() {
  aLines.clear();
  oTreeView = nullptr;
}
