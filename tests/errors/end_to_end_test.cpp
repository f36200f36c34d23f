// The real program in a work directory where its tables cannot be created:
// the operator gets the error box, the log gets the record, and the answer
// "quit" ends the program cleanly with the error's code.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

#include "support/commands.h"
#include "support/work_dir.h"

namespace {

struct ProgramRun {
  int exitCode = -1;
  bool crashed = true;
  std::string boxes;
  std::string log;
  std::string stderrText;
};

// Does the program file hold this text (a name it could look up)?
bool ProgramMentions(const std::string& program, const std::string& text) {
  std::ifstream in(program, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  return bytes.find(text) != std::string::npos;
}

// Offscreen, with the box answers of "answers.txt" and their log "boxes.log"
// in the work directory (only the test build reads them).
QProcessEnvironment ScriptedEnvironment(const testsupport::TempWorkDir& dir) {
  auto env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("RV_SCRIPTED_BOXES", QString::fromStdString(dir.File("answers.txt")));
  env.insert("RV_SCRIPTED_BOXES_LOG", QString::fromStdString(dir.File("boxes.log")));
  return env;
}

ProgramRun RunProgram(testsupport::TempWorkDir& dir, const std::string& answers) {
  dir.Write("answers.txt", answers);
  QProcess p;
  p.setProcessEnvironment(ScriptedEnvironment(dir));
  p.setWorkingDirectory(QString::fromStdString(dir.path()));
  p.start(RV_PROGRAM, {});
  ProgramRun r;
  if (!p.waitForFinished(60000)) {
    p.kill();
    p.waitForFinished();
    ADD_FAILURE() << "the program did not end";
    return r;
  }
  r.crashed = p.exitStatus() != QProcess::NormalExit;
  r.exitCode = p.exitCode();
  r.stderrText = p.readAllStandardError().toStdString();
  r.boxes = dir.Read("boxes.log");
  r.log = dir.Read("ZXERROR.LOG");
  return r;
}

size_t Count(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
  return n;
}

}  // namespace

TEST(ErrorsEndToEnd, ATableThatCannotBeCreatedShowsTheBoxLogsAndQuitsWithTheErrorCode) {
  testsupport::TempWorkDir dir;
  // A folder where the form table belongs: the table cannot be created.
  std::filesystem::create_directory(dir.File("FORM.DBF"));

  ProgramRun run = RunProgram(dir, "3\n");  // the operator quits
  ASSERT_FALSE(run.crashed) << run.stderrText;

  // One English error box naming the table, with quit among its answers.
  ASSERT_EQ(Count(run.boxes, "--- box\n"), 1u) << run.boxes;
  EXPECT_NE(run.boxes.find("title: ERROR\n"), std::string::npos) << run.boxes;
  EXPECT_NE(run.boxes.find("Quit=3"), std::string::npos) << run.boxes;
  EXPECT_NE(run.boxes.find("answer: 3\n"), std::string::npos) << run.boxes;
  EXPECT_EQ(run.boxes.find("not offered"), std::string::npos) << run.boxes;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(
      run.boxes, m, std::regex("text:\n(Error Code:  ([0-9]+) \\[ [A-Z ]+ \\]\n[\\s\\S]*?)\n--- end\n")))
      << run.boxes;
  std::string boxText = m[1];
  int gencode = std::stoi(m[2]);
  EXPECT_GT(gencode, 0);
  EXPECT_NE(boxText.find("FORM.DBF"), std::string::npos) << boxText;

  // The log holds one record with the text of the box.
  std::string crlf;
  for (char ch : boxText) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  EXPECT_EQ(run.log.rfind("***********************ERROR****", 0), 0u) << run.log;
  EXPECT_EQ(Count(run.log, "Error Object created:\r\n"), 1u) << run.log;
  EXPECT_NE(run.log.find("Error message:\r\n--------------\r\n" + crlf + "\r\nError Object created:"),
            std::string::npos)
      << run.log << "\n---\n"
      << crlf;

  // Quit ends the program cleanly with the error's general code.
  EXPECT_EQ(run.exitCode, gencode) << run.stderrText;
  EXPECT_TRUE(std::filesystem::is_directory(dir.File("FORM.DBF")));
}

TEST(ErrorsEndToEnd, TheInstalledProgramLeavesItsBoxesToTheOperatorWhateverTheEnvironmentSays) {
  // Only the test build knows the scripted answers at all.
  EXPECT_TRUE(ProgramMentions(RV_PROGRAM, "RV_SCRIPTED_BOXES"));
  EXPECT_FALSE(ProgramMentions(RV_INSTALLED_PROGRAM, "RV_SCRIPTED_BOXES"));

  // The start that shows the error box above, with an answer to quit at once.
  testsupport::TempWorkDir dir;
  std::filesystem::create_directory(dir.File("FORM.DBF"));
  dir.Write("answers.txt", "3\n");
  QProcess p;
  p.setProcessEnvironment(ScriptedEnvironment(dir));
  p.setWorkingDirectory(QString::fromStdString(dir.path()));
  p.start(RV_INSTALLED_PROGRAM, {});
  ASSERT_TRUE(p.waitForStarted());
  // The record is logged right before the box shows; a scripted box would
  // be answered (and noted) before the program could take any signal.
  EXPECT_TRUE(testsupport::WaitUntil(
      [&] { return dir.Read("ZXERROR.LOG").find("Error Object created:") != std::string::npos; }, 60000));
  EXPECT_EQ(p.state(), QProcess::Running) << "the program did not wait for the operator";
  ::kill(pid_t(p.processId()), SIGTERM);  // closes the box and the program
  if (!p.waitForFinished(30000)) {
    p.kill();
    p.waitForFinished();
  }
  EXPECT_FALSE(std::filesystem::exists(dir.File("boxes.log"))) << dir.Read("boxes.log");
}

TEST(ErrorsEndToEnd, WithoutAnyDisplayTheProgramSaysHowToStartAndTouchesNothing) {
  testsupport::TempWorkDir dir;
  QProcess p;
  auto env = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) env.remove(name);
  p.setProcessEnvironment(env);
  p.setWorkingDirectory(QString::fromStdString(dir.path()));
  p.start(RV_INSTALLED_PROGRAM, {});
  ASSERT_TRUE(p.waitForFinished(30000));
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p.exitCode(), 1);
  const std::string err = p.readAllStandardError().toStdString();
  EXPECT_NE(err.find("no display found"), std::string::npos) << err;
  EXPECT_NE(err.find("QT_QPA_PLATFORM=offscreen"), std::string::npos) << err;
  EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "no table or log was made";
}
