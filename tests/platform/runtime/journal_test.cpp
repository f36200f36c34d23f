/*
 * Checks two things: JournalText folds any text into a single line, and JournalLine writes that
 * line to standard error only while the journal is enabled. JournalLine adds a priority prefix
 * only when JOURNAL_STREAM names the device and inode of the current standard error. StderrToFile
 * points descriptor 2 at a file for the lifetime of a block, so each test can read back what was
 * written.
 */
#include "platform/runtime/journal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "support/work_dir.h"

namespace {

// Each line is trimmed, blank lines are dropped, and the remaining lines are joined with "  |  ".
// Tabs and control bytes such as ESC become a space, which is why "escape \x1b[31m" shows two
// spaces.
TEST(JournalText, EveryTextBecomesOneLine) {
  struct Case {
    std::string text, line;
  } cases[] = {
      {"Elindítva", "Elindítva"},
      {" Nyomtató: rawcap\r\n Font: \r\n Mappa: /srv/jobs/\r\n Nyomtatva: 1/1\r\n Idő: 10:00:00\r\n",
       "Nyomtató: rawcap  |  Font:  |  Mappa: /srv/jobs/  |  Nyomtatva: 1/1  |  Idő: 10:00:00"},
      {"line one\n\n\nline two\r", "line one  |  line two"},
      {"tab\there, escape \x1b[31m red", "tab here, escape  [31m red"},
      {"", ""},
      {"\r\n \r\n", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(rt::JournalText(c.text), c.line) << c.text;
}

// Standard error pointed at a file while the test runs.
class StderrToFile {
 public:
  // The duplicate kept in saved_ lets the destructor put standard error back. fd is closed once
  // copied, leaving descriptor 2 as the file's only descriptor.
  explicit StderrToFile(const std::string& path) {
    saved_ = dup(STDERR_FILENO);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, STDERR_FILENO);
    ::close(fd);
  }
  ~StderrToFile() {
    dup2(saved_, STDERR_FILENO);
    ::close(saved_);
  }

 private:
  int saved_;
};

TEST(JournalLine, WritesOnlyWhenOnWithThePriorityWhereTheJournalReadsIt) {
  testsupport::TempWorkDir dir{false};
  const char* oldStream = std::getenv("JOURNAL_STREAM");
  std::string saved = oldStream ? oldStream : "";
  {
    StderrToFile to(dir.File("plain.txt"));
    unsetenv("JOURNAL_STREAM");
    rt::SetJournalEnabled(false);
    rt::JournalLine(rt::JournalPriority::Info, "not written");
    rt::SetJournalEnabled(true);
    rt::JournalLine(rt::JournalPriority::Info, "Elindítva");
    rt::JournalLine(rt::JournalPriority::Error, "Hiba\r\nsecond line");
  }
  EXPECT_EQ(dir.Read("plain.txt"), "Elindítva\nHiba  |  second line\n");
  {
    StderrToFile to(dir.File("journal.txt"));
    struct stat st;
    ASSERT_EQ(fstat(STDERR_FILENO, &st), 0);
    // JOURNAL_STREAM is built from the redirected file's own device and inode. JournalLine
    // therefore treats standard error as the journal and prefixes the syslog levels 6, 3 and 4.
    setenv("JOURNAL_STREAM", (std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino)).c_str(), 1);
    rt::JournalLine(rt::JournalPriority::Info, "Leállítva");
    rt::JournalLine(rt::JournalPriority::Error, "Hiba");
    rt::JournalLine(rt::JournalPriority::Warning, "Figyelem");
  }
  EXPECT_EQ(dir.Read("journal.txt"), "<6>Leállítva\n<3>Hiba\n<4>Figyelem\n");
  // A JOURNAL_STREAM of another stream (inherited by a child whose standard
  // error goes elsewhere) gets no prefix.
  {
    StderrToFile to(dir.File("other.txt"));
    setenv("JOURNAL_STREAM", "1:2", 1);
    rt::JournalLine(rt::JournalPriority::Info, "plain");
  }
  EXPECT_EQ(dir.Read("other.txt"), "plain\n");
  // The environment variable and the enabled flag are process-wide, so both are put back.
  if (oldStream)
    setenv("JOURNAL_STREAM", saved.c_str(), 1);
  else
    unsetenv("JOURNAL_STREAM");
  rt::SetJournalEnabled(false);
}

}  // namespace
