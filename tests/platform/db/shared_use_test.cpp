// Two processes append to one shared table at the same time; afterwards the
// table holds every record intact and the index finds each of them.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <set>
#include <sstream>

#include "error_recorder.h"
#include "platform/db/dbserver.h"
#include "platform/db/settings.h"
#include "platform/db/table.h"
#include "platform/db/workarea.h"
#include "platform/runtime/strings.h"
#include "support/work_dir.h"

namespace db {
namespace {

constexpr int kPerProcess = 2000;
// The fields Writer fills: the name (the key), the amount, the note (a memo).
const std::vector<FieldSpec> kFields = {{"NAME", 'C', 12, 0}, {"AMOUNT", 'N', 6, 0}, {"NOTE", 'M', 10, 0}};

std::string Name(int writer, int i) {
  return "W" + std::to_string(writer) + "-" + rt::PadL(std::to_string(i), 5, '0');
}
std::string Note(int writer, int i) {
  return Name(writer, i) + " " + std::string(size_t(i % 150), char('a' + writer));
}

// A writer's exit code for a failed step, with the reason on stderr.
int Failed(const Status& s, int code) {
  std::fprintf(stderr, "writer: %s\n", s.description.c_str());
  return code;
}

// Appends record i of a writer in two steps (key field, then memo and
// amount) so that updates of two users interleave; 0 or the failed step.
int AppendInTwoSteps(Table& t, int writer, int i) {
  if (Status s = t.Append(); !s.ok()) return Failed(s, 3);
  if (Status s = t.FieldPut(0, rt::Value(Name(writer, i))); !s.ok()) return Failed(s, 4);
  if (Status s = t.Commit(); !s.ok()) return Failed(s, 5);
  if (Status s = t.FieldPut(1, rt::Value(double(i))); !s.ok()) return Failed(s, 6);
  if (Status s = t.FieldPut(2, rt::Value(Note(writer, i))); !s.ok()) return Failed(s, 7);
  if (Status s = t.Commit(); !s.ok()) return Failed(s, 8);
  return 0;
}

// Runs in a child process: appends kPerProcess records.
int Writer(const std::string& file, int writer) {
  Table t;
  if (Status s = t.Open(file, true, false); !s.ok()) return Failed(s, 2);
  for (int i = 0; i < kPerProcess; ++i)
    if (int code = AppendInTwoSteps(t, writer, i)) return code;
  Status s = t.Close();
  return s.ok() ? 0 : Failed(s, 9);
}

void WaitFor(const std::vector<pid_t>& children) {
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(0, WEXITSTATUS(status));
  }
}

// Writers 1 and 2 run `writer` on the file at the same time; returns when both have ended.
void RunTwoWriters(const std::string& file, int (*writer)(const std::string&, int)) {
  std::vector<pid_t> children;
  for (int w = 1; w <= 2; ++w) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) _exit(writer(file, w));
    children.push_back(pid);
  }
  WaitFor(children);
}

// The first field of every record in the current order, trimmed.
void WalkFirstField(Table& t, std::vector<std::string>& walked) {
  ASSERT_TRUE(t.GoTop().ok());
  while (!t.Eof()) {
    rt::Value v;
    ASSERT_TRUE(t.FieldGet(0, v).ok());
    walked.push_back(rt::Trim(v.AsString()));
    ASSERT_TRUE(t.Skip(1).ok());
  }
}

// The independent index checker finds the index file sound.
void ExpectSoundIndex(const std::string& cdx) {
  std::string out;
  EXPECT_EQ(
      0, testsupport::RunCommand("/usr/bin/python3 " + testsupport::DbFixtures() + "inspect.py " + cdx, &out))
      << out;
}

TEST(SharedUse, TwoProcessesAppendToOneTable) {
  testsupport::TempWorkDir dir;
  SetDeleted(true);
  ASSERT_TRUE(DbCreate(dir.File("SHARED.DBF"), kFields));
  {
    Table t;
    ASSERT_TRUE(t.Open(dir.File("SHARED.DBF"), false, false).ok());
    ASSERT_TRUE(t.CreateTag("NAME", "NAME", [](const RecordView& r) { return r.FieldGet("NAME"); }).ok());
  }
  ASSERT_NO_FATAL_FAILURE(RunTwoWriters(dir.File("SHARED.DBF"), Writer));

  Table t;
  ASSERT_TRUE(t.Open(dir.File("SHARED.DBF"), false, true).ok());
  uint32_t count;
  ASSERT_TRUE(t.RecCount(count).ok());
  EXPECT_EQ(uint32_t(2 * kPerProcess), count);
  std::string bytes = dir.Read("SHARED.DBF");
  EXPECT_EQ(size_t(t.header().headerLen) + count * t.header().recordLen + 1, bytes.size());
  EXPECT_EQ('\x1A', bytes.back());
  std::set<std::string> names;
  for (uint32_t r = 1; r <= count; ++r) {
    ASSERT_TRUE(t.GoTo(r).ok());
    rt::Value name, amount, note;
    ASSERT_TRUE(t.FieldGet(0, name).ok());
    ASSERT_TRUE(t.FieldGet(1, amount).ok());
    ASSERT_TRUE(t.FieldGet(2, note).ok());
    std::string n = rt::Trim(name.AsString());
    int writer = n[1] - '0', i = std::stoi(n.substr(3));
    ASSERT_EQ(Name(writer, i), n) << "record " << r;
    ASSERT_EQ(double(i), amount.AsNumber()) << "record " << r;
    ASSERT_EQ(Note(writer, i), note.AsString()) << "record " << r;
    names.insert(n);
  }
  EXPECT_EQ(size_t(2 * kPerProcess), names.size());
  ASSERT_TRUE(t.SetOrder("NAME").ok());
  for (const std::string& n : names) {
    bool found;
    ASSERT_TRUE(t.Seek(rt::Value(n), false, found).ok());
    ASSERT_TRUE(found) << n;
    rt::Value v;
    ASSERT_TRUE(t.FieldGet(0, v).ok());
    ASSERT_EQ(n, rt::Trim(v.AsString()));
  }
  // The key order is complete and in order.
  std::vector<std::string> walked;
  ASSERT_NO_FATAL_FAILURE(WalkFirstField(t, walked));
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.end()), walked);
  ASSERT_TRUE(t.Close().ok());
  ExpectSoundIndex(dir.File("SHARED.CDX"));
}

// ---- two users changing the same records ----------------------------------

constexpr int kShared = 50;  // records both writers update

// Appends kPerProcess records of its own and, after each, sets its own
// field (A for writer 1, B for writer 2) of one of the shared records.
int FieldWriter(const std::string& file, int writer) {
  Table t;
  if (Status s = t.Open(file, true, false); !s.ok()) return Failed(s, 2);
  size_t mine = writer == 1 ? 1 : 2;
  for (int i = 0; i < kPerProcess; ++i) {
    if (Status s = t.Append(); !s.ok()) return Failed(s, 3);
    if (Status s = t.FieldPut(0, rt::Value(Name(writer, i))); !s.ok()) return Failed(s, 4);
    if (Status s = t.FieldPut(mine, rt::Value(double(i))); !s.ok()) return Failed(s, 4);
    if (Status s = t.FieldPut(3, rt::Value(Note(writer, i))); !s.ok()) return Failed(s, 4);
    if (Status s = t.Commit(); !s.ok()) return Failed(s, 5);
    if (Status s = t.GoTo(uint32_t(i % kShared + 1)); !s.ok()) return Failed(s, 6);
    if (Status s = t.FieldPut(mine, rt::Value(double(i + 1))); !s.ok()) return Failed(s, 7);
    if (Status s = t.Commit(); !s.ok()) return Failed(s, 8);
  }
  Status s = t.Close();
  return s.ok() ? 0 : Failed(s, 9);
}

TEST(SharedUse, TwoProcessesChangeDifferentFieldsOfTheSameRecords) {
  testsupport::TempWorkDir dir;
  SetDeleted(true);
  ASSERT_TRUE(DbCreate(dir.File("FIELDS.DBF"),
                       {{"NAME", 'C', 12, 0}, {"A", 'N', 8, 0}, {"B", 'N', 8, 0}, {"NOTE", 'M', 10, 0}}));
  {
    Table t;
    ASSERT_TRUE(t.Open(dir.File("FIELDS.DBF"), false, false).ok());
    for (int i = 0; i < kShared; ++i) {
      ASSERT_TRUE(t.Append().ok());
      ASSERT_TRUE(t.FieldPut(0, rt::Value("SHARED" + std::to_string(i + 1))).ok());
      ASSERT_TRUE(t.Commit().ok());
    }
    ASSERT_TRUE(t.CreateTag("NAME", "NAME", [](const RecordView& r) { return r.FieldGet("NAME"); }).ok());
  }
  ASSERT_NO_FATAL_FAILURE(RunTwoWriters(dir.File("FIELDS.DBF"), FieldWriter));

  // What an independent reader finds: every record, every field of both.
  std::string out;
  ASSERT_EQ(0, testsupport::RunCommand("/usr/bin/python3 " + testsupport::DbFixtures() + "dbfread_dump.py " +
                                           dir.File("FIELDS.DBF"),
                                       &out));
  std::map<std::string, std::string> byName;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    ASSERT_EQ('L', line[0]) << line;
    size_t at = line.find("NAME=") + 5;
    byName[line.substr(at, line.find('\t', at) - at)] = line;
  }
  ASSERT_EQ(size_t(kShared + 2 * kPerProcess), byName.size());
  auto number = [](int n) { return std::to_string(n) + ".000000"; };
  for (int k = 1; k <= kShared; ++k) {
    // The last update of record k by each writer: i = the highest i with i % 50 == k - 1.
    int last = (kPerProcess - kShared) + k - 1;
    std::string expected = "L\tNAME=SHARED" + std::to_string(k) + "\tA=" + number(last + 1) +
                           "\tB=" + number(last + 1) + "\tNOTE=";
    EXPECT_EQ(expected, byName["SHARED" + std::to_string(k)]);
  }
  for (int w = 1; w <= 2; ++w)
    for (int i = 0; i < kPerProcess; ++i) {
      std::string a = w == 1 ? number(i) : "", b = w == 2 ? number(i) : "";
      ASSERT_EQ("L\tNAME=" + Name(w, i) + "\tA=" + a + "\tB=" + b + "\tNOTE=" + rt::RTrim(Note(w, i)),
                byName[Name(w, i)]);
    }
  ExpectSoundIndex(dir.File("FIELDS.CDX"));
}

TEST(SharedUse, ReadingWhileAnotherProcessAppendsGivesNoError) {
  testsupport::TempWorkDir dir;
  SetDeleted(true);
  ASSERT_TRUE(DbCreate(dir.File("READ.DBF"), kFields));
  {
    Table t;
    ASSERT_TRUE(t.Open(dir.File("READ.DBF"), false, false).ok());
    ASSERT_TRUE(t.Append().ok());
    ASSERT_TRUE(t.FieldPut(0, rt::Value(Name(0, 0))).ok());
    ASSERT_TRUE(t.CreateTag("NAME", "NAME", [](const RecordView& r) { return r.FieldGet("NAME"); }).ok());
  }
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) _exit(Writer(dir.File("READ.DBF"), 1));
  Table t;
  ASSERT_TRUE(t.Open(dir.File("READ.DBF"), true, true).ok());
  ASSERT_TRUE(t.SetOrder("NAME").ok());
  int rounds = 0, status = 0;
  std::string failure;
  while (failure.empty() && waitpid(pid, &status, WNOHANG) == 0) {
    ++rounds;
    Status s = t.GoTop();
    for (int steps = 0; s.ok() && !t.Eof() && steps < 200; ++steps) s = t.Skip(1);
    bool found = false;
    if (s.ok()) s = t.Seek(rt::Value(Name(0, 0)), false, found);
    if (s.ok() && !found) failure = "the first record was not found";
    if (s.ok()) s = t.GoBottom();
    if (!s.ok()) failure = s.description;
  }
  if (!failure.empty()) waitpid(pid, &status, 0);
  EXPECT_EQ("", failure) << "after " << rounds << " rounds";
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status));
  EXPECT_GT(rounds, 1);
  uint32_t count;
  ASSERT_TRUE(t.RecCount(count).ok());
  EXPECT_EQ(uint32_t(kPerProcess + 1), count);
}

// ---- an index created while the table is open -----------------------------

// A user that opened the table before its index existed and users that
// opened it afterwards lock the same bytes, and the early user's appends
// reach the index.
TEST(SharedUse, UsersFromBeforeAndAfterTheIndexWasCreatedExcludeEachOther) {
  testsupport::TempWorkDir dir;
  SetDeleted(true);
  const std::string file = dir.File("LATE.DBF");
  ASSERT_TRUE(DbCreate(file, kFields));
  Table early;
  ASSERT_TRUE(early.Open(file, true, false).ok());
  ASSERT_TRUE(early.Append().ok());
  ASSERT_TRUE(early.FieldPut(0, rt::Value(Name(0, 0))).ok());
  ASSERT_TRUE(early.Commit().ok());
  {
    Table creator;
    ASSERT_TRUE(creator.Open(file, true, false).ok());
    ASSERT_TRUE(creator.CreateTag("NAME", "NAME").ok());
  }
  ASSERT_TRUE(early.RLock(1).ok());
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    Table late;
    if (!late.Open(file, true, false).ok() || late.TagNames().empty()) _exit(2);
    Status s = late.RLock(1);
    _exit(s.ok() ? 3 : s.genCode == rt::EG_LOCK ? 0 : 4);  // 3: both hold the lock
  }
  WaitFor({pid});
  ASSERT_TRUE(early.Unlock().ok());

  pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) _exit(Writer(file, 1));
  for (int i = 0; i < kPerProcess; ++i) ASSERT_EQ(0, AppendInTwoSteps(early, 2, i));
  WaitFor({pid});
  ASSERT_TRUE(early.Close().ok());

  Table t;
  ASSERT_TRUE(t.Open(file, false, true).ok());
  uint32_t count;
  ASSERT_TRUE(t.RecCount(count).ok());
  ASSERT_EQ(uint32_t(2 * kPerProcess + 1), count);
  std::set<std::string> names;
  for (uint32_t r = 1; r <= count; ++r) {
    ASSERT_TRUE(t.GoTo(r).ok());
    rt::Value name, note;
    ASSERT_TRUE(t.FieldGet(0, name).ok());
    ASSERT_TRUE(t.FieldGet(2, note).ok());
    std::string n = rt::Trim(name.AsString());
    if (r > 1) {
      ASSERT_EQ(Note(n[1] - '0', std::stoi(n.substr(3))), note.AsString()) << "record " << r;
    }
    names.insert(n);
  }
  EXPECT_EQ(size_t(count), names.size());
  std::vector<std::string> walked;
  ASSERT_TRUE(t.SetOrder("NAME").ok());
  ASSERT_NO_FATAL_FAILURE(WalkFirstField(t, walked));
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.end()), walked);
  ASSERT_TRUE(t.Close().ok());
  ExpectSoundIndex(dir.File("LATE.CDX"));
}

// A tag another user creates or replaces while the table is open gets the
// keys of this user's later writes. (Two handles of one process lock and
// cache like two processes.)
TEST(SharedUse, TagsAnotherUserCreatesOrReplacesAreKeptUpToDate) {
  testsupport::TempWorkDir dir;
  SetDeleted(true);
  const std::string file = dir.File("TAGS.DBF");
  ASSERT_TRUE(DbCreate(file, kFields));
  Table user, other;
  ASSERT_TRUE(user.Open(file, true, false).ok());
  ASSERT_TRUE(user.CreateTag("NAME", "NAME").ok());
  ASSERT_TRUE(user.SetOrder("NAME").ok());
  ASSERT_TRUE(other.Open(file, true, false).ok());
  auto add = [&](const std::string& name, double amount) {
    ASSERT_TRUE(user.Append().ok());
    ASSERT_TRUE(user.FieldPut(0, rt::Value(name)).ok());
    ASSERT_TRUE(user.FieldPut(1, rt::Value(amount)).ok());
    ASSERT_TRUE(user.Commit().ok());
  };
  add("first", 5);
  ASSERT_TRUE(other.CreateTag("AMOUNT", "AMOUNT").ok());
  add("second", 3);
  ASSERT_TRUE(other.CreateTag("NAME", "UPPER(NAME)").ok());  // replaced: other keys
  add("third", 4);
  ASSERT_TRUE(user.GoTo(1).ok());
  ASSERT_TRUE(user.FieldPut(1, rt::Value(1.0)).ok());
  ASSERT_TRUE(user.Commit().ok());
  EXPECT_EQ("NAME", user.OrderName());
  ASSERT_TRUE(user.Close().ok());
  ASSERT_TRUE(other.Close().ok());

  Table t;
  ASSERT_TRUE(t.Open(file, false, true).ok());
  struct Case {
    const char* tag;
    std::vector<std::string> order;
  } cases[] = {{"AMOUNT", {"first", "second", "third"}}, {"NAME", {"first", "second", "third"}}};
  for (const Case& c : cases) {
    ASSERT_TRUE(t.SetOrder(c.tag).ok());
    std::vector<std::string> walked;
    ASSERT_NO_FATAL_FAILURE(WalkFirstField(t, walked));
    EXPECT_EQ(c.order, walked) << c.tag;
  }
  bool found;
  ASSERT_TRUE(t.SetOrder("NAME").ok());
  ASSERT_TRUE(t.Seek(rt::Value("THIRD"), false, found).ok());
  EXPECT_TRUE(found);
  ExpectSoundIndex(dir.File("TAGS.CDX"));
}

}  // namespace
}  // namespace db
