/*
 * Checks which answer a message box gets when no display is present, and the log line written for
 * it. Each answer comes with its caption, whether it follows a pause and whether it ends the
 * program. The checks also cover HeadlessMessageBoxes::Show, which waits, answers and calls the
 * logger once per box. Standard builds boxes from button flags, and HandlerBox builds the error
 * handler's boxes from custom buttons.
 */
#include "platform/gui/headless_boxes.h"

#include <gtest/gtest.h>
#include <QElapsedTimer>

#include <string>
#include <vector>

namespace {

using gui::MessageBoxRequest;

// A defaultAnswer of 0 means the box names no default.
MessageBoxRequest Standard(int buttons, int defaultAnswer = 0) {
  MessageBoxRequest r;
  r.title = "Hiba";
  r.text = "Nincs nyomtató választva!";
  r.buttons = buttons;
  r.defaultAnswer = defaultAnswer;
  return r;
}

// The error handler's box: Default / Retry / Quit as the error allows.
MessageBoxRequest HandlerBox(bool withDefault, bool withRetry) {
  // The values only need to be distinct, since quitAnswer and retryAnswer refer to them.
  enum { kDefault = 1, kRetry = 2, kQuit = 3 };
  MessageBoxRequest r;
  r.title = "ERROR";
  r.text = "Error Code:  21 [ OPEN ERROR ]\nFilename: /srv/x";
  if (withDefault) r.customButtons.emplace_back("Default", kDefault);
  if (withRetry) r.customButtons.emplace_back("Retry", kRetry);
  r.customButtons.emplace_back("Quit", kQuit);
  // Without a Default button, Quit becomes the default.
  r.defaultAnswer = withDefault ? kDefault : kQuit;
  r.quitAnswer = kQuit;
  if (withRetry) r.retryAnswer = kRetry;
  return r;
}

TEST(HeadlessBoxes, EachBoxTakesTheAnswerThatKeepsTheProgramRunning) {
  // Cancel is both default and quit answer here. Retry is expected instead, after a pause, so an
  // answer that ends the program is not taken while retry exists.
  MessageBoxRequest retryCancelQuits = Standard(gui::MB_RETRYCANCEL, gui::IDCANCEL);
  retryCancelQuits.quitAnswer = gui::IDCANCEL;
  MessageBoxRequest quitFirstOfTwo;
  // Quit is listed first, yet Ignore (8) is expected, so the first button is skipped when it
  // quits.
  quitFirstOfTwo.customButtons = {{"&Quit", 9}, {"&Ignore", 8}};
  quitFirstOfTwo.quitAnswer = 9;
  struct Case {
    const char* what;
    MessageBoxRequest request;
    int answer;
    std::string caption;
    bool afterPause, endsProgram;
  } cases[] = {
      {"error box: OK", Standard(gui::MB_OK), gui::IDOK, "OK", false, false},
      {"question without a default: the first button", Standard(gui::MB_YESNO), gui::IDYES, "Yes", false,
       false},
      {"question with its default", Standard(gui::MB_YESNO, gui::IDNO), gui::IDNO, "No", false, false},
      {"a default that is not offered is not taken", Standard(gui::MB_OKCANCEL, gui::IDYES), gui::IDOK, "OK",
       false, false},
      {"handler: default offered", HandlerBox(true, true), 1, "Default", false, false},
      {"handler: only retry and quit", HandlerBox(false, true), 2, "Retry", true, false},
      {"handler: only quit", HandlerBox(false, false), 3, "Quit", false, true},
      {"retry or cancel, where cancel ends", retryCancelQuits, gui::IDRETRY, "Retry", true, false},
      {"no retry, another answer than quit", quitFirstOfTwo, 8, "Ignore", false, false},
  };
  for (const auto& c : cases) {
    // The second argument is the pause in milliseconds, and 5000 appears as "5 s" in the log line.
    gui::HeadlessAnswer h = gui::ChooseHeadlessAnswer(c.request, 5000);
    EXPECT_EQ(h.answer, c.answer) << c.what;
    EXPECT_EQ(h.caption, c.caption) << c.what;
    EXPECT_EQ(h.afterPause, c.afterPause) << c.what;
    EXPECT_EQ(h.endsProgram, c.endsProgram) << c.what;
  }
}

TEST(HeadlessBoxes, TheLineNamesTheBoxItsTextAndTheAnswerTaken) {
  // The newline in the text shows as "  |  " in the line.
  auto r = HandlerBox(false, true);
  EXPECT_EQ(
      gui::HeadlessBoxLine(r, gui::ChooseHeadlessAnswer(r, 5000)),
      "Box \"ERROR\" without a display: Error Code:  21 [ OPEN ERROR ]  |  Filename: /srv/x  ->  answered "
      "\"Retry\" (retry after a pause of 5 s)");
}

TEST(HeadlessBoxes, ShowWaitsAndRetriesOnlyAfterThePause) {
  std::vector<std::string> logged;
  // Each box waits 100 ms before its answer, and a retry waits a further 400 ms.
  gui::HeadlessMessageBoxes boxes(100, 400, [&](const MessageBoxRequest& r, const gui::HeadlessAnswer& a) {
    logged.push_back(r.title + ":" + a.caption);
  });
  QElapsedTimer t;
  t.start();
  EXPECT_EQ(boxes.Show(Standard(gui::MB_OK)), gui::IDOK);
  qint64 plain = t.restart();
  EXPECT_EQ(boxes.Show(HandlerBox(false, true)), 2);
  qint64 retry = t.elapsed();
  EXPECT_GE(plain, 100);
  // The retry needs at least 100 + 400 = 500 ms.
  EXPECT_GE(retry, 500) << "a retry comes only after the pause";
  // The logger runs once per Show, in call order.
  EXPECT_EQ(logged, (std::vector<std::string>{"Hiba:OK", "ERROR:Retry"}));
}

}  // namespace
