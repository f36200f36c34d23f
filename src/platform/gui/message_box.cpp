/*
 * Holds the process-wide message-box service, a QtMessageBoxes unless replaced, and maps the
 * classic button codes to Qt standard buttons and answers. QtMessageBoxes::Show builds a
 * QMessageBox from a request and turns the clicked button back into its answer. Answers and
 * DefaultAnswer read the same button sets, so they agree with what Show puts on screen.
 */
#include "message_box.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace gui {

namespace {
// Created on first use; SetMessageBoxService replaces the object held here.
std::unique_ptr<MessageBoxService>& Current() {
  static std::unique_ptr<MessageBoxService> service = std::make_unique<QtMessageBoxes>();
  return service;
}

// Any code not listed, MB_OK included, gives a single OK button.
std::vector<std::pair<QMessageBox::StandardButton, int>> StandardSet(int buttons) {
  switch (buttons) {
    case MB_OKCANCEL:
      return {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_ABORTRETRYIGNORE:
      return {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
    case MB_YESNOCANCEL:
      return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_YESNO:
      return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
    case MB_RETRYCANCEL:
      return {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
    default:
      return {{QMessageBox::Ok, IDOK}};
  }
}
}  // namespace

std::vector<int> Answers(const MessageBoxRequest& r) {
  std::vector<int> answers;
  if (!r.customButtons.empty()) {
    for (const auto& button : r.customButtons) answers.push_back(button.second);
  } else {
    for (const auto& button : StandardSet(r.buttons)) answers.push_back(button.second);
  }
  return answers;
}

int DefaultAnswer(const MessageBoxRequest& r) {
  // A nonzero default answer is returned as given; 0 takes the first button's answer, so MB_YESNO
  // gives IDYES.
  return r.defaultAnswer ? r.defaultAnswer : Answers(r).front();
}

MessageBoxService& MessageBoxes() { return *Current(); }

std::unique_ptr<MessageBoxService> SetMessageBoxService(std::unique_ptr<MessageBoxService> service) {
  // The caller receives ownership of the service that was replaced.
  auto previous = std::move(Current());
  // A null argument installs a new Qt service, so Current never holds null and MessageBoxes can
  // dereference it.
  Current() = service ? std::move(service) : std::make_unique<QtMessageBoxes>();
  return previous;
}

int QtMessageBoxes::Show(const MessageBoxRequest& r) {
  QMessageBox box;
  box.setWindowTitle(QString::fromStdString(r.title));
  box.setText(QString::fromStdString(r.text));
  switch (r.icon) {
    case BoxIcon::Error:
      box.setIcon(QMessageBox::Critical);
      break;
    case BoxIcon::Information:
      box.setIcon(QMessageBox::Information);
      break;
    case BoxIcon::Question:
      box.setIcon(QMessageBox::Question);
      break;
    case BoxIcon::Warning:
      box.setIcon(QMessageBox::Warning);
      break;
    default:
      break;
  }
  // A box that is not task-modal blocks only its own window.
  box.setWindowModality(r.taskModal ? Qt::ApplicationModal : Qt::WindowModal);
  // Each added button is kept next to its answer so the clicked button can be turned back into an
  // answer.
  std::vector<std::pair<QAbstractButton*, int>> answers;
  if (!r.customButtons.empty()) {
    for (const auto& [caption, answer] : r.customButtons) {
      auto* b = box.addButton(QString::fromStdString(caption), QMessageBox::ActionRole);
      answers.emplace_back(b, answer);
      // A button becomes the default only when its answer equals defaultAnswer; with 0 no button
      // is set as the default here.
      if (answer == r.defaultAnswer) box.setDefaultButton(static_cast<QPushButton*>(b));
    }
    box.setEscapeButton(answers.back().first);  // Escape answers like the last button
  } else {
    for (auto [std, answer] : StandardSet(r.buttons)) {
      auto* b = box.addButton(std);
      answers.emplace_back(b, answer);
      if (answer == r.defaultAnswer) box.setDefaultButton(static_cast<QPushButton*>(b));
    }
  }
  // exec blocks until the box is closed.
  box.exec();
  for (auto [b, answer] : answers)
    if (box.clickedButton() == b) return answer;
  // Closed without a button: the answer of Escape (Cancel/No) or the only button.
  return answers.size() == 1 ? answers[0].second : (r.buttons == MB_YESNO ? IDNO : IDCANCEL);
}

}  // namespace gui
