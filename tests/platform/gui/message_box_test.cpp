/*
 * Checks that the real Qt message box and the two scripted doubles answer a request by the same
 * rules. ShowAndPress queues a zero-delay timer and then calls the blocking Show, so the timer
 * fires inside the box's own event loop. There it finds the modal box, can record its title, and
 * presses a key that closes the box and yields the answer. The table-driven test sends each case
 * through both the in-process double and the file-driven double, so the two cannot drift apart.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "support/scripted_boxes.h"
#include "support/work_dir.h"

namespace {
// Shows a real Qt box and presses a key in it as soon as it is up.
int ShowAndPress(const gui::MessageBoxRequest& r, Qt::Key key, std::string* title = nullptr) {
  // The timer must be queued before Show, because Show does not return until the box is closed.
  // With a zero delay it fires as soon as the box's event loop runs.
  QTimer::singleShot(0, [=] {
    // If the active modal widget is not a QMessageBox, the cast gives null and no key is pressed.
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      // The title pointer is copied into the lambda. The string it points to outlives the box
      // because ShowAndPress only returns after the box closes.
      if (title) *title = box->windowTitle().toStdString();
      QTest::keyClick(box, key);
    }
  });
  return gui::QtMessageBoxes().Show(r);
}
}  // namespace

TEST(QtMessageBoxes, AnswersWithTheButtonsOfTheRequest) {
  gui::MessageBoxRequest yesNo;
  yesNo.text = "Folytatja?";
  yesNo.title = "Kérdés";
  yesNo.icon = gui::BoxIcon::Question;
  yesNo.buttons = gui::MB_YESNO;
  std::string title;
  // Escape on a Yes/No box gives IDNO, and the title set in the request is the window title the
  // user sees.
  EXPECT_EQ(ShowAndPress(yesNo, Qt::Key_Escape, &title), gui::IDNO);
  EXPECT_EQ(title, "Kérdés");

  gui::MessageBoxRequest custom;
  custom.text = "Open error";
  custom.title = "ERROR";
  // Each custom button pairs its label with the answer Show returns when that button is pressed.
  custom.customButtons = {{"Default", 1}, {"Retry", 2}, {"Quit", 3}};
  custom.defaultAnswer = 1;
  // Return presses the default button, which is "Default" here because defaultAnswer is 1.
  EXPECT_EQ(ShowAndPress(custom, Qt::Key_Return), 1);
  EXPECT_EQ(ShowAndPress(custom, Qt::Key_Escape), 3) << "Escape answers like the last button, never Retry";
}

TEST(ScriptedMessageBoxes, RecordsAndAnswersAsToldThenByDefault) {
  gui::ScriptedMessageBoxes boxes;
  // Answer queues one reply, and the next Show uses it up.
  boxes.Answer(gui::IDNO);
  gui::MessageBoxRequest r;
  r.title = "Kérdés";
  r.buttons = gui::MB_YESNO;
  EXPECT_EQ(boxes.Show(r), gui::IDNO);
  // No scripted reply is left, so the MB_YESNO default IDYES answers.
  EXPECT_EQ(boxes.Show(r), gui::IDYES);
  // shown() keeps every request in order, including those answered by default.
  ASSERT_EQ(boxes.shown().size(), 2u);
  EXPECT_EQ(boxes.shown()[1].title, "Kérdés");
}

TEST(ScriptedBoxes, BothDoublesAnswerByOneRule) {
  auto request = [](int buttons, std::vector<std::pair<std::string, int>> custom = {},
                    int defaultAnswer = 0) {
    gui::MessageBoxRequest r;
    r.title = "t";
    r.buttons = buttons;
    r.customButtons = std::move(custom);
    r.defaultAnswer = defaultAnswer;
    return r;
  };
  constexpr int kNone = 0;  // no scripted answer left
  const struct {
    gui::MessageBoxRequest request;
    int scripted;
    int expected;
  } cases[] = {
      {request(gui::MB_OK), kNone, gui::IDOK},
      {request(gui::MB_OKCANCEL), kNone, gui::IDOK},
      {request(gui::MB_YESNO), kNone, gui::IDYES},
      {request(gui::MB_YESNOCANCEL), gui::IDCANCEL, gui::IDCANCEL},
      {request(gui::MB_ABORTRETRYIGNORE), kNone, gui::IDABORT},
      {request(gui::MB_RETRYCANCEL), gui::IDRETRY, gui::IDRETRY},
      {request(gui::MB_RETRYCANCEL), gui::IDYES, gui::IDRETRY},  // no such button: the default
      {request(gui::MB_YESNO, {}, gui::IDNO), kNone, gui::IDNO},
      {request(gui::MB_OK, {{"Default", 1}, {"Retry", 2}, {"Quit", 3}}), kNone, 1},
      {request(gui::MB_OK, {{"Retry", 2}, {"Quit", 3}}, 3), 2, 2},
      {request(gui::MB_OK, {{"Retry", 2}, {"Quit", 3}}, 3), 1, 3},
  };
  testsupport::TempWorkDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE("buttons " + std::to_string(c.request.buttons) + ", scripted " + std::to_string(c.scripted));
    gui::ScriptedMessageBoxes inProcess;
    if (c.scripted != kNone) inProcess.Answer(c.scripted);
    EXPECT_EQ(inProcess.Show(c.request), c.expected);
    dir.Write("answers", c.scripted != kNone ? std::to_string(c.scripted) + "\n" : "");
    gui::FileScriptedMessageBoxes fromFile(dir.File("answers"), dir.File("boxes.log"));
    EXPECT_EQ(fromFile.Show(c.request), c.expected);
  }
}
