/*
 * Notes in the error log how a box without a display was answered. InstallHeadlessBoxes installs
 * HeadlessMessageBoxes with a callback passing each request and answer to LogHeadlessAnswer, which
 * appends HeadlessAnswerNote's dated line.
 */
#include "headless_answer_log.h"

#include <cerrno>
#include <ctime>
#include <memory>

#include "error_log.h"
#include "platform/runtime/codepage.h"
#include "platform/runtime/error.h"
#include "platform/runtime/files.h"

namespace errors {

std::string HeadlessAnswerNote(const gui::MessageBoxRequest& request, const gui::HeadlessAnswer& answer) {
  char when[32] = "";
  std::time_t now = std::time(nullptr);
  std::tm local{};
  // When localtime_r fails the time stays empty, and the note starts with the space.
  if (localtime_r(&now, &local)) std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
  return std::string(when) + " " + gui::HeadlessBoxLine(request, answer);
}

bool LogHeadlessAnswer(const gui::MessageBoxRequest& request, const gui::HeadlessAnswer& answer) {
  if (!rt::ErrorLog()) return false;
  // Unlike the handlers' open, a failure here raises no internal error and just gives false.
  const std::string name = rt::WorkDir() + "ZXERROR.LOG";
  rt::FileHandle file = rt::OpenOrCreateForAppend(name);
  if (!file) return false;
  std::string note = rt::ToCodePage(HeadlessAnswerNote(request, answer), rt::CodePage::Ansi1250) + "\r\n";
  // Like a record: after one empty line when the log is not empty, in one
  // write under the log's lock.
  bool ok = rt::AppendLocked(file.fd(), note, "\r\n");
  return ok;
}

void InstallHeadlessBoxes(int waitMs, int retryPauseMs) {
  gui::SetMessageBoxService(std::make_unique<gui::HeadlessMessageBoxes>(
      waitMs, retryPauseMs,
      [](const gui::MessageBoxRequest& r, const gui::HeadlessAnswer& a) { LogHeadlessAnswer(r, a); }));
}

}  // namespace errors
