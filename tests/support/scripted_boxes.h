// Message boxes answered without a person, for tests.
//
// ScriptedMessageBoxes records every box and answers from a queue (a test's
// own process); FileScriptedMessageBoxes answers from a file and logs every
// box to a file (the test build of the program, rivodiva-e2e, installs it
// when RV_SCRIPTED_BOXES names a file). Both follow one rule: the next
// scripted answer when the box has a button that gives it, else the box's
// default answer (also once the answers run out).
#pragma once
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/message_box.h"

namespace gui {

// The answers given in order, by the rule above.
class ScriptedAnswers {
 public:
  void Answer(int answer) { answers_.push_back(answer); }
  // The answer for `request`; `refused` (when given) is set to a scripted
  // answer the box does not offer, else to 0.
  int Next(const MessageBoxRequest& request, int* refused = nullptr);
  void clear() { answers_.clear(); }

 private:
  std::deque<int> answers_;
};

class ScriptedMessageBoxes : public MessageBoxService {
 public:
  int Show(const MessageBoxRequest& request) override;
  void Answer(int answer) { answers_.Answer(answer); }
  const std::vector<MessageBoxRequest>& shown() const { return shown_; }
  // The texts of the boxes shown, in order.
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const auto& r : shown_) out.push_back(r.text);
    return out;
  }
  void clear() {
    shown_.clear();
    answers_.clear();
  }

 private:
  std::vector<MessageBoxRequest> shown_;
  ScriptedAnswers answers_;
};

// Installs a ScriptedMessageBoxes for the lifetime of this object and gives
// access to it; the previous service comes back afterwards.
class ScopedScriptedBoxes {
 public:
  ScopedScriptedBoxes();
  ~ScopedScriptedBoxes();
  ScriptedMessageBoxes& operator*() { return *boxes_; }
  ScriptedMessageBoxes* operator->() { return boxes_; }

 private:
  ScriptedMessageBoxes* boxes_;
  std::unique_ptr<MessageBoxService> previous_;
};

// Answers from a file (one answer number per line; other lines carry none)
// and appends every box, with its answer, to a log file.
class FileScriptedMessageBoxes : public MessageBoxService {
 public:
  FileScriptedMessageBoxes(const std::string& answersFile, std::string logFile);
  int Show(const MessageBoxRequest& request) override;

 private:
  ScriptedAnswers answers_;
  std::string logFile_;
};

// Installs FileScriptedMessageBoxes when RV_SCRIPTED_BOXES names a file (the
// log: RV_SCRIPTED_BOXES_LOG, else the answers file with ".log" added);
// returns whether it did. Call after the QApplication exists.
bool InstallScriptedBoxesFromEnvironment();

}  // namespace gui
