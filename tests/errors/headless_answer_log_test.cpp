// The default error handler on a machine without a display: its box takes
// the answer that keeps the program running, and the error log and the
// journal say which.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "errors/def_error.h"
#include "errors/headless_answer_log.h"
#include "platform/gui/message_box.h"
#include "platform/runtime/journal.h"
#include "support/scripted_boxes.h"
#include "support/work_dir.h"

namespace {

using namespace rt;

class HeadlessErrorBox : public testing::Test {
 protected:
  void SetUp() override {
    oldBlock_ = SetErrorBlock(errors::DefErrorBlock());
    // The second argument is the pause before a retry, in milliseconds, as the log text of the
    // retry test shows.
    errors::InstallHeadlessBoxes(20, 50);
    // The journal's lines go to standard error: into a file for the test.
    savedStderr_ = dup(STDERR_FILENO);
    int fd = ::open(dir_.File("journal.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, STDERR_FILENO);
    ::close(fd);
    SetJournalEnabled(true);
  }
  void TearDown() override {
    SetJournalEnabled(false);
    dup2(savedStderr_, STDERR_FILENO);
    ::close(savedStderr_);
    // A fresh scripted service replaces the headless one so that later tests never answer boxes
    // headlessly.
    gui::SetMessageBoxService(std::make_unique<gui::ScriptedMessageBoxes>());
    SetErrorBlock(oldBlock_);
  }
  testsupport::TempWorkDir dir_;
  Value oldBlock_;
  int savedStderr_ = -1;
};

TEST_F(HeadlessErrorBox, AnErrorWithADefaultTakesItAndTheLogAndJournalSayWhich) {
  auto e = std::make_shared<Error>();
  e->GenCode = EG_OPEN;
  e->CanDefault = true;
  e->CanRetry = true;
  e->FileName = "/srv/jobs/U0001.PRN";
  // Throw runs the default handler, which answers the headless box with its default. That answer
  // makes Throw return logical false.
  Value v = e->Throw();
  EXPECT_EQ(v.type(), Type::Logic);
  EXPECT_FALSE(v.AsLogic()) << "the default answer's value";

  std::string log = dir_.Read("ZXERROR.LOG");
  size_t record = log.find("Error Object created:");
  size_t note = log.find("Box \"ERROR\" without a display: Error Code:  21 [ OPEN ERROR ]");
  ASSERT_NE(record, std::string::npos) << log;
  ASSERT_NE(note, std::string::npos) << log;
  // The headless note is written only after the error's own record.
  EXPECT_LT(record, note) << "the note follows the error's record";
  EXPECT_NE(log.find("->  answered \"Default\" (its default answer)\r\n", note), std::string::npos) << log;
  // The empty line shows that the note is a separate record and is not appended to the error's
  // record.
  EXPECT_NE(log.find("\r\n\r\n20"), std::string::npos)
      << "the note is a record of its own, after an empty line";

  std::string journal = dir_.Read("journal.txt");
  EXPECT_NE(journal.find("Box \"ERROR\" without a display: Error Code:  21 [ OPEN ERROR ]"),
            std::string::npos);
  EXPECT_NE(journal.find("answered \"Default\" (its default answer)\n"), std::string::npos) << journal;
}

TEST_F(HeadlessErrorBox, AnErrorWithoutADefaultIsRetriedAfterAPause) {
  int attempts = 0;
  Value v;
  do {
    ++attempts;
    auto e = std::make_shared<Error>();
    e->GenCode = EG_OPEN;
    e->CanRetry = true;
    e->Tries = attempts;
    // Errors without a default are retried. Each Throw returns true, which runs the loop again,
    // until the third round stops it with a plain false and no error.
    v = attempts < 3 ? e->Throw() : Value(false);
  } while (v.type() == Type::Logic && v.AsLogic());
  EXPECT_EQ(attempts, 3) << "each box answered retry";
  std::string log = dir_.Read("ZXERROR.LOG");
  // The pause given to InstallHeadlessBoxes appears in the retry note.
  EXPECT_NE(log.find("answered \"Retry\" (retry after a pause of 50 ms)"), std::string::npos) << log;
}

}  // namespace
