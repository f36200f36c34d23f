// The directory tree on a folder tree made by the test (and on "/"), and the
// outline printed from a tree view into a PDF.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/print/pdf_words.h"
#include "platform/print/printing_device.h"
#include "platform/runtime/collation.h"
#include "reports/directory_tree.h"
#include "reports/internal/tree_view_printer.h"
#include "support/work_dir.h"

namespace fs = std::filesystem;
using testsupport::TempWorkDir;

namespace {

// The tree view's items as an outline: one line per item, two blanks a level.
void Outline(QTreeWidgetItem* item, int depth, std::vector<std::string>& out) {
  // Each item becomes one line of 2*depth blanks followed by its text, and its children follow in
  // their own order, so the outline is depth-first: a root, then "  child", then "    grandchild".
  out.push_back(std::string(size_t(2 * depth), ' ') + item->text(0).toStdString());
  for (int i = 0; i < item->childCount(); ++i) Outline(item->child(i), depth + 1, out);
}

std::vector<std::string> Outline(QTreeWidget* tree) {
  std::vector<std::string> out;
  // Only the first top-level item is walked, and a tree with no items gives an empty outline.
  if (tree->topLevelItemCount() > 0) Outline(tree->topLevelItem(0), 0, out);
  return out;
}

// Page texts of the PDF, one string per page, words joined by blanks.
std::vector<std::string> PageTexts(const std::string& pdf) {
  std::vector<std::string> pages;
  for (const auto& page : testpdf::Words(pdf)) {
    std::string text;
    // The first word gets no leading blank, so a page reads "Directory Tree /r/ - 1 -".
    for (const auto& w : page) text += (text.empty() ? "" : " ") + w.text;
    pages.push_back(text);
  }
  return pages;
}

}  // namespace

TEST(DirectoryTree, FoldersInNameOrderWithoutDotFoldersFilesOrFollowedLinks) {
  TempWorkDir dir;
  const std::string root = dir.path() + "root/";
  // Dot folders (".hidden", "a/.git") are made but left out of the expected outline, and "B" and
  // "b" differ only in case, so the order of those two is checked as well.
  for (const char* d : {"b", "b/inner", "a", "a/x", "a/x/deep", "B", ".hidden", ".hidden/y", "c d", "a/.git"})
    fs::create_directories(root + d);
  std::ofstream(root + "file.txt") << "not a folder";
  // The loop link is shown as the folder "a/x/loop/" but has no lines below it, and the link to a
  // file ("filelink") is not shown at all.
  fs::create_symlink(root, root + "a/x/loop");  // a loop back to the root
  fs::create_symlink(root + "file.txt", root + "filelink");
  DirectoryTree window(nullptr, root);
  window.FillStart();
  const std::vector<std::string> expected = {
      root,
      "  " + root + "B/",
      "  " + root + "a/",
      "    " + root + "a/x/",
      "      " + root + "a/x/deep/",
      "      " + root + "a/x/loop/",
      "  " + root + "b/",
      "    " + root + "b/inner/",
      "  " + root + "c d/",
  };
  EXPECT_EQ(Outline(window.oTreeView), expected);
  EXPECT_TRUE(window.oTreeView->topLevelItem(0)->isExpanded());
  // Eight is the number of entries below the root in the expected outline; the root itself is not
  // counted.
  EXPECT_EQ(window.FolderCount(), 8u);
  EXPECT_EQ(window.windowTitle().toStdString(), "Directory Tree");
}

// Accented names sort with their base letters, by the run time's
// collation, in the window and in the print.
TEST(DirectoryTree, FoldersFollowTheRunTimesCollation) {
  TempWorkDir dir;
  struct Classic {
    const std::string before = rt::Collation();
    // The member initialiser runs before the constructor body, so "before" holds the collation in
    // force on entry, and the destructor restores it even when an assertion ends the test early.
    Classic() { rt::SetCollation("CLASSIC"); }  // as the program's start selects it
    ~Classic() { rt::SetCollation(before); }
  } classic;
  const std::string root = dir.path() + "r/";
  for (const char* d :
       {"zebra", "\u00f6r\u00f6m", "pipa", "\u00c1bel", "ol", "\u00e1b\u00e9c\u00e9", "bor", "alma"})
    fs::create_directories(root + d);
  DirectoryTree window(nullptr, root);
  window.FillStart();
  std::vector<std::string> expected = {root};
  std::string printed = "Directory Tree " + root;
  // This list is the order the outline must follow, and the printed page must read the title, the
  // root, each folder in this same order, then the page number.
  for (const char* d :
       {"\u00c1bel", "alma", "\u00e1b\u00e9c\u00e9", "bor", "ol", "\u00f6r\u00f6m", "pipa", "zebra"}) {
    expected.push_back("  " + root + d + "/");
    printed += " " + root + d + "/";
  }
  EXPECT_EQ(Outline(window.oTreeView), expected);
  auto device = print::PrintingDevice::ToFile(dir.File("sorted.pdf"));
  ASSERT_TRUE(window.Print(&device));
  EXPECT_EQ(PageTexts(dir.File("sorted.pdf")), std::vector<std::string>{printed + " - 1 -"});
}

TEST(DirectoryTree, AFolderThatCannotBeReadIsEmptyAndAMissingRootHasNoFolders) {
  TempWorkDir dir;
  // A missing folder reads as no folders, and the window still shows the root, with a trailing
  // slash added to the name it was given.
  EXPECT_TRUE(ReadFolders(dir.path() + "missing/").empty());
  DirectoryTree window(nullptr, dir.path() + "missing");
  window.FillStart();
  EXPECT_EQ(Outline(window.oTreeView), std::vector<std::string>{dir.path() + "missing/"});
}

TEST(DirectoryTree, TheRootFolderStaysOnItsOwnFileSystem) {
  // This reads the real "/" of the machine running the test, so it relies on "/proc", "/sys" and
  // "/usr" being there.
  std::vector<FolderNode> top = ReadFolders("/");
  auto find = [&](const std::string& name) -> const FolderNode* {
    for (const auto& n : top)
      if (n.name == name) return &n;
    return nullptr;
  };
  // /proc and /sys are file systems of their own: shown, not entered.
  ASSERT_NE(find("proc"), nullptr);
  EXPECT_TRUE(find("proc")->children.empty());
  ASSERT_NE(find("sys"), nullptr);
  EXPECT_TRUE(find("sys")->children.empty());
  ASSERT_NE(find("usr"), nullptr);
  EXPECT_FALSE(find("usr")->children.empty());
}

// The user closes the window while its folders are still being read (at the
// first progress caption): the reading stops, the window shows no folders, and
// the window's run ends instead of waiting for a window that is gone.
TEST(DirectoryTree, ClosingTheWindowWhileReadingStopsTheReadingAndTheRun) {
  TempWorkDir dir;
  const std::string root = dir.path() + "many/";
  for (int i = 0; i < 30; ++i)
    for (int j = 0; j < 30; ++j) fs::create_directories(root + std::to_string(i) + "/" + std::to_string(j));
  DirectoryTree window(nullptr, root);
  bool closedWhileReading = false;
  // The first title change that mentions reading closes the window once, and the flag keeps a
  // later caption from closing it again.
  QObject::connect(&window, &QWidget::windowTitleChanged, [&](const QString& title) {
    if (!title.contains("reading folders") || closedWhileReading) return;
    closedWhileReading = true;
    window.close();
  });
  // Should the run wait on, this ends it and the test fails.
  bool waitedOn = false;
  // If the window's run does not end after the close, the single-shot timer fires after 20
  // seconds, marks the wait and quits the application's event loop so the test can fail instead of
  // hanging.
  QTimer watchdog;
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, [&] {
    waitedOn = true;
    QApplication::quit();
  });
  watchdog.start(20000);
  window.ShowUntilClosed();
  ASSERT_TRUE(closedWhileReading);
  EXPECT_FALSE(waitedOn);
  EXPECT_FALSE(window.isVisible());
  // The stopped reading leaves no counted folders and only the root item in the view.
  EXPECT_EQ(window.FolderCount(), 0u);
  EXPECT_EQ(Outline(window.oTreeView), std::vector<std::string>{root});
}

class TreeViewPrinterTest : public ::testing::Test {
 protected:
  // Each call makes a new device on the same "tree.pdf", so every print replaces the file's
  // earlier contents.
  print::PrintingDevice Device() { return print::PrintingDevice::ToFile(dir.File("tree.pdf")); }
  QTreeWidgetItem* Root(const std::string& text) {
    auto* root = new QTreeWidgetItem(QStringList{QString::fromStdString(text)});
    // After addTopLevelItem the tree owns the item and deletes it with itself.
    tree.addTopLevelItem(root);
    return root;
  }
  TempWorkDir dir;
  QTreeWidget tree;
};

TEST_F(TreeViewPrinterTest, ARootOnlyTreeIsOnePageWithTitleRootAndPageNumber) {
  Root("/only/");
  auto device = Device();
  TreeViewPrinter printer(&tree, std::string("Directory Tree"), &device);
  ASSERT_TRUE(printer.Start());
  EXPECT_EQ(PageTexts(dir.File("tree.pdf")), std::vector<std::string>{"Directory Tree /only/ - 1 -"});
  // The title is centred.
  auto words = testpdf::Words(dir.File("tree.pdf"))[0];
  // 595.276 points is the width of an A4 page, and the midpoint of "Directory" and "Tree" must lie
  // within 3 points of the page's centre.
  const double pageWidth = 595.276;
  EXPECT_NEAR((words[0].xMin + words[1].xMax) / 2, pageWidth / 2, 3.0);
}

TEST_F(TreeViewPrinterTest, OutlineIsDepthFirstWithFourBlanksALevel) {
  auto* root = Root("R");
  auto* a = new QTreeWidgetItem(root, QStringList{"A"});
  new QTreeWidgetItem(a, QStringList{"A1"});
  new QTreeWidgetItem(root, QStringList{"B"});
  auto device = Device();
  TreeViewPrinter printer(&tree, std::string(""), &device);
  // The printer indents four blanks a level, where the window outline above uses two.
  EXPECT_EQ(printer.Lines(), (std::vector<std::string>{"R", "    A", "        A1", "    B"}));
  EXPECT_EQ(printer.Title(), "R") << "an empty title: the root's text";
  ASSERT_TRUE(printer.Start());
  auto words = testpdf::Words(dir.File("tree.pdf"))[0];
  // Words: R (title), R, A, A1, B, - 1 -
  ASSERT_EQ(words.size(), 8u);
  auto x = [&](const std::string& text) {
    for (const auto& w : words)
      if (w.text == text) return w.xMin;
    return -1.0;
  };
  // words[1] is the root's line, and A starts four blanks to its right, so this gives the width of
  // one blank on the page.
  const double blank = (x("A") - words[1].xMin) / 4;
  EXPECT_NEAR(x("A1") - x("A"), 4 * blank, 0.5);
  EXPECT_NEAR(x("B"), x("A"), 0.5);
  // A blank wider than 5 points keeps the two checks above from passing with indents of zero
  // width.
  EXPECT_GT(blank, 5.0);
}

TEST_F(TreeViewPrinterTest, WithoutATitleTheRootTextIsTheTitleAndTheJobHasNoName) {
  Root("/r/");
  auto device = Device();
  // Like an empty title, no title makes the root's text the title, and in this case the job also
  // gets an empty name.
  TreeViewPrinter printer(&tree, std::nullopt, &device);
  EXPECT_EQ(printer.Title(), "/r/");
  EXPECT_EQ(printer.JobName(), "");
}

TEST_F(TreeViewPrinterTest, OneLineMoreThanAPageHoldsGoesAloneOnASecondPage) {
  auto* root = Root("root");
  auto device = Device();
  // A throwaway printer gives the page capacity; the root plus perPage-1 children then fill
  // exactly one page.
  const int perPage = TreeViewPrinter(&tree, std::string("T"), &device).LinesPerPage();
  ASSERT_GT(perPage, 20);
  for (int i = 1; i < perPage; ++i) new QTreeWidgetItem(root, QStringList{QString("item%1").arg(i)});
  {
    // This printer lives only inside the block, so the first print is finished before the next one
    // writes the same file.
    TreeViewPrinter full(&tree, std::string("T"), &device);
    ASSERT_TRUE(full.Start());
    EXPECT_EQ(testpdf::PageCount(dir.File("tree.pdf")), 1) << "exactly one full page";
  }
  // One line more than a page holds moves only "last" to page two, under the repeated title and
  // with "- 2 -" as its number.
  new QTreeWidgetItem(root, QStringList{"last"});
  TreeViewPrinter printer(&tree, std::string("T"), &device);
  ASSERT_TRUE(printer.Start());
  auto pages = PageTexts(dir.File("tree.pdf"));
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[1], "T last - 2 -");
  // Page 1 is rendered as a 60 dpi picture into the artifact folder to be looked at; nothing
  // checks it.
  testpdf::RunCommand("pdftoppm -png -r 60 -f 1 -l 1 -singlefile '" + dir.File("tree.pdf") + "' '" +
                      testsupport::ArtifactDir() + "tree-outline'");
}

TEST(DirectoryTreePrint, TheWindowPrintsItsOutline) {
  TempWorkDir dir;
  fs::create_directories(dir.path() + "t/sub");
  // The root is given without a trailing slash, and both the window and the print show it with
  // one.
  DirectoryTree window(nullptr, dir.path() + "t");
  window.FillStart();
  auto device = print::PrintingDevice::ToFile(dir.File("out.pdf"));
  ASSERT_TRUE(window.Print(&device));
  EXPECT_EQ(PageTexts(dir.File("out.pdf")),
            std::vector<std::string>{"Directory Tree " + dir.path() + "t/ " + dir.path() + "t/sub/ - 1 -"});
}
