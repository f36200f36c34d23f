/*
 * ScriptedAnswers hands out queued answers, checked against the buttons each request offers, and
 * both box services draw on it. ScriptedMessageBoxes keeps each request in memory, while
 * FileScriptedMessageBoxes reads its queue from a file once and appends one log entry per box. The
 * scoped and environment installers swap services through SetMessageBoxService, and the scoped one
 * holds the previous service to put back.
 */
#include "support/scripted_boxes.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace gui {

int ScriptedAnswers::Next(const MessageBoxRequest& request, int* refused) {
  if (refused) *refused = 0;
  // An empty queue consumes nothing and gives the default.
  if (answers_.empty()) return DefaultAnswer(request);
  const int scripted = answers_.front();
  // A refused answer is still used up: with queue [7, 1] and a box offering 1 and 2, the box gets
  // its default and the next box gets 1.
  answers_.pop_front();
  // A person can only press a button the box has.
  const std::vector<int> offered = Answers(request);
  if (std::find(offered.begin(), offered.end(), scripted) != offered.end()) return scripted;
  if (refused) *refused = scripted;
  return DefaultAnswer(request);
}

int ScriptedMessageBoxes::Show(const MessageBoxRequest& request) {
  shown_.push_back(request);
  return answers_.Next(request);
}

ScopedScriptedBoxes::ScopedScriptedBoxes() {
  auto boxes = std::make_unique<ScriptedMessageBoxes>();
  // The pointer is taken before ownership moves into the service slot.
  boxes_ = boxes.get();
  previous_ = SetMessageBoxService(std::move(boxes));
}

ScopedScriptedBoxes::~ScopedScriptedBoxes() { SetMessageBoxService(std::move(previous_)); }

FileScriptedMessageBoxes::FileScriptedMessageBoxes(const std::string& answersFile, std::string logFile)
    : logFile_(std::move(logFile)) {
  std::ifstream in(answersFile);
  for (std::string line; std::getline(in, line);) {
    try {
      // stoi takes the leading number, so "2 yes" gives 2; a line without one throws and is
      // skipped.
      answers_.Answer(std::stoi(line));
    } catch (const std::exception&) {
      // blank or comment lines carry no answer
    }
  }
}

int FileScriptedMessageBoxes::Show(const MessageBoxRequest& r) {
  int refused = 0;
  const int answer = answers_.Next(r, &refused);
  // Written and closed at once: the answer may end the process.
  std::ofstream log(logFile_, std::ios::app | std::ios::binary);
  log << "--- box\ntitle: " << r.title << "\nbuttons:";
  if (r.customButtons.empty()) log << " standard " << r.buttons;
  for (const auto& [caption, value] : r.customButtons) log << " " << caption << "=" << value;
  log << "\n";
  if (refused) log << "not offered: " << refused << "\n";
  log << "answer: " << answer << "\ntext:\n" << r.text << "\n--- end\n";
  return answer;
}

bool InstallScriptedBoxesFromEnvironment() {
  const char* answers = std::getenv("RV_SCRIPTED_BOXES");
  // Unset or empty leaves the current service in place.
  if (!answers || !*answers) return false;
  const char* log = std::getenv("RV_SCRIPTED_BOXES_LOG");
  std::string logFile = (log && *log) ? std::string(log) : std::string(answers) + ".log";
  SetMessageBoxService(std::make_unique<FileScriptedMessageBoxes>(answers, logFile));
  return true;
}

}  // namespace gui
