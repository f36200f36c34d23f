/*
 * Answers message boxes that nobody can see, and tells whether a display exists. Buttons rebuilds
 * a box's button set from the same standard sets the Qt service uses, and ChooseHeadlessAnswer
 * picks one answer from it. HeadlessMessageBoxes::Show writes that choice to the journal, passes
 * it to the installed log, waits, and then returns the answer.
 */
#include "headless_boxes.h"

#include <cstdlib>

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>

#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#include "platform/runtime/journal.h"

namespace gui {

namespace {

// The buttons of a box: captions and the answer each gives, in order.
std::vector<std::pair<std::string, int>> Buttons(const MessageBoxRequest& r) {
  // Custom buttons take the place of the standard set; a button code that is not known gives a
  // single OK button.
  if (!r.customButtons.empty()) return r.customButtons;
  switch (r.buttons) {
    case MB_OKCANCEL:
      return {{"OK", IDOK}, {"Cancel", IDCANCEL}};
    case MB_ABORTRETRYIGNORE:
      return {{"Abort", IDABORT}, {"Retry", IDRETRY}, {"Ignore", IDIGNORE}};
    case MB_YESNOCANCEL:
      return {{"Yes", IDYES}, {"No", IDNO}, {"Cancel", IDCANCEL}};
    case MB_YESNO:
      return {{"Yes", IDYES}, {"No", IDNO}};
    case MB_RETRYCANCEL:
      return {{"Retry", IDRETRY}, {"Cancel", IDCANCEL}};
    default:
      return {{"OK", IDOK}};
  }
}

// Removes the '&' mnemonic markers, so "&Retry" becomes "Retry"; an answer that no button gives is
// shown as its number.
std::string CaptionOf(const std::vector<std::pair<std::string, int>>& buttons, int answer) {
  for (const auto& [caption, a] : buttons)
    if (a == answer) {
      std::string plain;
      for (char c : caption)
        if (c != '&') plain += c;
      return plain;
    }
  return std::to_string(answer);
}

bool Offers(const std::vector<std::pair<std::string, int>>& buttons, int answer) {
  for (const auto& b : buttons)
    if (b.second == answer) return true;
  return false;
}

std::string DurationText(int ms) {
  // 5000 gives "5 s" and 1500 gives "1500 ms"; 0 gives "0 s".
  return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

// Waits without blocking the event loop (a termination signal is still seen).
void Pause(int ms) {
  // A wait of zero or less returns at once.
  if (ms <= 0) return;
  if (QCoreApplication::instance()) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
  } else {
    // Without an application object there is no event loop to run, so the thread sleeps.
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
}

}  // namespace

bool DisplayConfigured() {
  // A variable counts only when it is set and not empty.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
    if (const char* value = std::getenv(name); value && *value) return true;
  return false;
}

bool DisplayAvailable() {
  // qGuiApp is null while no QGuiApplication exists.
  if (!qGuiApp) return false;
  QString platform = QGuiApplication::platformName();
  return platform != "offscreen" && platform != "minimal";
}

HeadlessAnswer ChooseHeadlessAnswer(const MessageBoxRequest& r, int retryPauseMs) {
  auto buttons = Buttons(r);
  HeadlessAnswer h;
  // A default answer that none of the buttons offers falls back to the first button's answer;
  // Buttons never returns an empty set, so front() always has an element.
  int byDefault =
      r.defaultAnswer && Offers(buttons, r.defaultAnswer) ? r.defaultAnswer : buttons.front().second;
  int retry = r.retryAnswer;
  // Retry is assumed to be IDRETRY only for standard sets that offer it; a box with custom buttons
  // has to name its retry answer itself.
  if (!retry && r.customButtons.empty() && Offers(buttons, IDRETRY)) retry = IDRETRY;
  // With no quit answer, or a default that is not the quit answer, the default is taken. For
  // example, MB_RETRYCANCEL with a default and quit answer of IDCANCEL falls through to IDRETRY
  // after a pause.
  if (!r.quitAnswer || byDefault != r.quitAnswer) {
    h.answer = byDefault;
    h.why = "its default answer";
  } else if (retry && Offers(buttons, retry)) {
    h.answer = retry;
    h.afterPause = true;
    h.why = "retry after a pause of " + DurationText(retryPauseMs);
  } else {
    // Any answer that does not end the program, else the end.
    h.answer = byDefault;
    h.endsProgram = true;
    h.why = "the only answer: the program ends";
    // Takes the first button, in order, whose answer is not the quit answer; an MB_OK box whose
    // quit answer is IDOK has no such button and ends the program.
    for (const auto& b : buttons)
      if (b.second != r.quitAnswer) {
        h.answer = b.second;
        h.endsProgram = false;
        h.why = "the answer that keeps the program running";
        break;
      }
  }
  h.caption = CaptionOf(buttons, h.answer);
  return h;
}

std::string HeadlessBoxLine(const MessageBoxRequest& r, const HeadlessAnswer& h) {
  return "Box \"" + r.title + "\" without a display: " + rt::JournalText(r.text) + "  ->  answered \"" +
         h.caption + "\" (" + h.why + ")";
}

HeadlessMessageBoxes::HeadlessMessageBoxes(int waitMs, int retryPauseMs, AnswerLog log)
    : waitMs_(waitMs), retryPauseMs_(retryPauseMs), log_(std::move(log)) {}

int HeadlessMessageBoxes::Show(const MessageBoxRequest& request) {
  HeadlessAnswer h = ChooseHeadlessAnswer(request, retryPauseMs_);
  // A box that ends the program is journaled as an error even when its icon is not the error icon.
  bool error = request.icon == BoxIcon::Error || h.endsProgram;
  rt::JournalLine(error ? rt::JournalPriority::Error : rt::JournalPriority::Warning,
                  HeadlessBoxLine(request, h));
  // The log runs before any wait, so it sees the choice while the box is still pending.
  if (log_) log_(request, h);
  Pause(waitMs_);
  // A retry waits the normal wait and then the retry pause as well, for example 1 s plus 5 s with
  // the defaults.
  if (h.afterPause) Pause(retryPauseMs_);
  return h.answer;
}

}  // namespace gui
