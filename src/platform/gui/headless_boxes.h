// Message boxes of a program that runs without a display (a service): nobody
// can answer, so each box, after a short wait, takes the answer that keeps
// the program running: its default answer, unless that one ends the program;
// then "retry" after a pause, where the box offers it. Only a box whose every
// answer ends the program ends it. Every box and the answer taken go to the
// journal as one line, and to the answer log the program installs.
#pragma once
#include <functional>
#include <string>

#include "message_box.h"

namespace gui {

// True when message boxes can be seen: Qt runs on a real display, not on the
// "offscreen" or "minimal" platform.
bool DisplayAvailable();
// True when the environment names a display or a Qt platform (DISPLAY,
// WAYLAND_DISPLAY or QT_QPA_PLATFORM); without any, Qt cannot start at all.
// Asked before the application object exists.
bool DisplayConfigured();

// The answer a box without a display takes, and why.
struct HeadlessAnswer {
  int answer = 0;
  std::string caption;       // the answer's button text ("OK", "Default", "Retry" ...)
  std::string why;           // "its default answer", "retry after a pause of 5 s", ...
  bool afterPause = false;   // retry: waits the retry pause before answering
  bool endsProgram = false;  // the box had no answer that keeps the program running
};
HeadlessAnswer ChooseHeadlessAnswer(const MessageBoxRequest& request, int retryPauseMs);

// The line that the journal and the answer log get for a box and its answer.
std::string HeadlessBoxLine(const MessageBoxRequest& request, const HeadlessAnswer& answer);

class HeadlessMessageBoxes : public MessageBoxService {
 public:
  // Called for every box after its answer is chosen (before the wait).
  using AnswerLog = std::function<void(const MessageBoxRequest& request, const HeadlessAnswer& answer)>;

  explicit HeadlessMessageBoxes(int waitMs = 1000, int retryPauseMs = 5000, AnswerLog log = nullptr);
  int Show(const MessageBoxRequest& request) override;

 private:
  int waitMs_;
  int retryPauseMs_;
  AnswerLog log_;
};

}  // namespace gui
