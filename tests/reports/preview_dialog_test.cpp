// The preview dialog offscreen: its entries for texts and its list box inset.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QListWidget>
#include <QTimer>

#include "reports/internal/preview_dialog.h"

using reports::PreviewDialog;

namespace {

// Keeps only each entry's text, in order, so the cases compare plain string lists and ignore the
// values.
std::vector<std::string> Texts(const std::vector<PreviewDialog::Entry>& entries) {
  std::vector<std::string> texts;
  for (const auto& e : entries) texts.push_back(e.text);
  return texts;
}

}  // namespace

// The cases show that only CR LF ends a line. A lone LF is dropped rather than ending a line
// ("one\ntwo" gives "onetwo"), and an empty line shows as one blank so the list still has a row
// for it.
TEST(PreviewDialog, ShowsOneEntryPerLine) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> entries;
  };
  const Case cases[] = {
      {"CR LF line ends", "one\r\ntwo\r\n", {"one", "two"}},
      {"an empty line shows one blank", "one\r\n\r\ntwo\r\n", {"one", " ", "two"}},
      {"a last line without a line end", "one\r\ntwo", {"one", "two"}},
      {"no CR at all: the whole text", "one\ntwo", {"onetwo"}},
      {"an empty text", "", {}},
  };
  // One dialog, made with an empty text, serves every case, so each Preview call must replace the
  // earlier entries rather than add to them.
  PreviewDialog dialog(nullptr, "");
  for (const Case& c : cases) {
    dialog.Preview(c.text);
    EXPECT_EQ(Texts(dialog.Entries()), c.entries) << c.name;
  }
  // Values count lines from 0; a last line without its line end has none.
  dialog.Preview("a\r\nb\r\nc");
  // For "a\r\nb\r\nc" the two ended lines get 0 and 1, and "c", which has no CR LF, gets nil.
  auto entries = dialog.Entries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].value.AsNumber(), 0);
  EXPECT_EQ(entries[1].value.AsNumber(), 1);
  EXPECT_TRUE(entries[2].value.IsNil());
}

TEST(PreviewDialog, IsTheTemplatesResizableDialogWithAFixedPitchList) {
  QWidget owner;
  owner.resize(640, 480);
  PreviewDialog dialog(&owner, "x\r\n");
  EXPECT_EQ(dialog.Caption(), "Preview");
  // oDCPreview is the list box the tests inspect directly for its name, font and geometry.
  ASSERT_NE(dialog.oDCPreview, nullptr);
  EXPECT_EQ(dialog.oDCPreview->objectName(), "Preview");
  EXPECT_TRUE(QFontInfo(dialog.oDCPreview->font()).fixedPitch());
  EXPECT_EQ(dialog.oDCPreview->font().pointSize(), 8);
  EXPECT_TRUE(dialog.isModal());
  // Sized to the owner's client area less 2 pixels.
  EXPECT_EQ(dialog.size(), QSize(638, 478));
  // A small minimum width keeps the dialog free to shrink well below its first size.
  EXPECT_LT(dialog.minimumWidth(), 100);
}

TEST(PreviewDialog, ListBoxStaysFivePixelsInsideOnEveryResize) {
  PreviewDialog dialog(nullptr, "a\r\nb\r\n");
  dialog.show();
  for (QSize size : {QSize(400, 300), QSize(250, 120), QSize(800, 600)}) {
    dialog.resize(size);
    // processEvents delivers the resize before the geometry is read. For 250x120 the list box must
    // sit at (5,5) with size 240x110.
    QApplication::processEvents();
    EXPECT_EQ(dialog.oDCPreview->geometry(), QRect(5, 5, size.width() - 10, size.height() - 10));
  }
  dialog.hide();
}

namespace {

// Asks for another resize of the list box while one is being handled.
class ReenteringFilter : public QObject {
 public:
  // Watches the list box. On its first Resize event only (calls++ == 0) it asks for a 60x60 window
  // from inside that handling. It returns false, so the event still reaches the list box.
  explicit ReenteringFilter(PreviewDialog* d) : dialog(d) {}
  PreviewDialog* dialog;
  int calls = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Resize && calls++ == 0) dialog->ResizeWindow(print::Dimension(60, 60));
    return false;
  }
};

}  // namespace

TEST(PreviewDialog, AResizeWhileOneIsHandledIsIgnored) {
  PreviewDialog dialog(nullptr, "a\r\n");
  dialog.show();
  QApplication::processEvents();
  ReenteringFilter filter(&dialog);
  dialog.oDCPreview->installEventFilter(&filter);
  // If the nested 60x60 request went through, the list box would end at 50x50. The expected
  // 290x190 shows it was dropped.
  dialog.ResizeWindow(print::Dimension(300, 200));
  QApplication::processEvents();
  // At least one call proves the nested request was really made during the resize.
  EXPECT_GE(filter.calls, 1);
  EXPECT_EQ(dialog.oDCPreview->geometry(), QRect(5, 5, 290, 190));
  // The guard is down again afterwards.
  dialog.oDCPreview->removeEventFilter(&filter);
  dialog.ResizeWindow(print::Dimension(100, 100));
  // No processEvents is needed here, so ResizeWindow places the list box at once: 100x100 gives
  // 90x90.
  EXPECT_EQ(dialog.oDCPreview->geometry(), QRect(5, 5, 90, 90));
  dialog.hide();
}
