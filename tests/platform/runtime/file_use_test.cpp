// "Is this file open elsewhere?": one table of who owns the file, who holds
// it open and who asks, with the answer each gets.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "platform/runtime/file_use.h"
#include "support/work_dir.h"

namespace {

enum class User { Root, Nobody };

// Becomes `user` in a child process (no way back), with its open files
// visible to that user as those of a program the user started.
bool Become(User user) {
  if (user == User::Root) return true;
  passwd* nobody = getpwnam("nobody");
  return nobody && setgroups(0, nullptr) == 0 && setgid(nobody->pw_gid) == 0 && setuid(nobody->pw_uid) == 0 &&
         prctl(PR_SET_DUMPABLE, 1) == 0;
}

// A process of `user` that holds `path` open with `flags` while it lives.
class Holder {
 public:
  Holder(User user, const std::string& path, int flags) {
    int ready[2], stop[2];
    if (pipe(ready) != 0 || pipe(stop) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      close(stop[1]);
      int fd = Become(user) ? open(path.c_str(), flags | O_CLOEXEC) : -1;
      char ok = fd >= 0 ? 1 : 0;
      if (write(ready[1], &ok, 1) != 1) _exit(1);
      char c;
      while (read(stop[0], &c, 1) > 0) {
      }
      _exit(0);
    }
    close(ready[1]);
    close(stop[0]);
    stop_ = stop[1];
    char ok = 0;
    ok_ = read(ready[0], &ok, 1) == 1 && ok == 1;
    close(ready[0]);
  }
  ~Holder() {
    if (stop_ >= 0) close(stop_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }
  bool ok() const { return ok_; }

 private:
  pid_t pid_ = -1;
  int stop_ = -1;
  bool ok_ = false;
};

// The answer of OpenElsewhere for `path` opened read-only by `user`, asked
// in a process of its own; -1 when that process could not ask.
int AskAs(User user, const std::string& path) {
  pid_t pid = fork();
  if (pid == 0) {
    if (!Become(user)) _exit(100);
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) _exit(101);
    _exit(static_cast<int>(rt::OpenElsewhere(fd)));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) < 100 ? WEXITSTATUS(status) : -1;
}

const char* Name(User u) { return u == User::Root ? "root" : "nobody"; }
const char* Name(rt::FileUse u) {
  return u == rt::FileUse::Free ? "Free" : u == rt::FileUse::InUse ? "InUse" : "Unknown";
}

}  // namespace

TEST(OpenElsewhere, AnswersFromWhoOwnsHoldsAndAsks) {
  if (geteuid() != 0 || !getpwnam("nobody")) GTEST_SKIP() << "needs root and the user nobody";
  using rt::FileUse;
  constexpr int kNone = -1;
  const struct {
    User owner;       // of the file
    User asker;       // who asks (and opens the file read-only to ask)
    int holderFlags;  // how another process holds it open; kNone: nobody does
    User holder;
    FileUse expected;
  } cases[] = {
      // The owner (or a process with the lease capability) asks: the lease tells.
      {User::Root, User::Root, kNone, User::Root, FileUse::Free},
      {User::Root, User::Root, O_WRONLY, User::Root, FileUse::InUse},
      {User::Root, User::Root, O_RDONLY, User::Root, FileUse::InUse},
      {User::Root, User::Root, O_WRONLY | O_APPEND, User::Nobody, FileUse::InUse},
      {User::Nobody, User::Root, O_WRONLY, User::Nobody, FileUse::InUse},
      {User::Nobody, User::Nobody, kNone, User::Root, FileUse::Free},
      {User::Nobody, User::Nobody, O_WRONLY, User::Nobody, FileUse::InUse},
      {User::Nobody, User::Nobody, O_RDONLY, User::Root, FileUse::InUse},
      // Another user's file without the capability: the open files of the
      // processes tell, where they can be seen; another user's cannot.
      {User::Root, User::Nobody, O_WRONLY, User::Nobody, FileUse::InUse},
      {User::Root, User::Nobody, O_WRONLY, User::Root, FileUse::Unknown},
      {User::Root, User::Nobody, kNone, User::Root, FileUse::Unknown},
  };
  testsupport::TempWorkDir dir;
  chmod(dir.path().c_str(), 0777);
  passwd* nobody = getpwnam("nobody");
  int n = 0;
  for (const auto& c : cases) {
    const std::string path = dir.File("job" + std::to_string(++n) + ".prn");
    SCOPED_TRACE(std::string("file of ") + Name(c.owner) + ", asked by " + Name(c.asker) + ", held by " +
                 (c.holderFlags == kNone ? "none" : Name(c.holder)) + " -> " + Name(c.expected));
    dir.Write("job" + std::to_string(n) + ".prn", "bytes of a job");
    ASSERT_EQ(chmod(path.c_str(), 0666), 0);
    if (c.owner == User::Nobody) {
      ASSERT_EQ(chown(path.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    }
    if (c.holderFlags == kNone) {
      EXPECT_EQ(AskAs(c.asker, path), static_cast<int>(c.expected));
    } else {
      Holder holder(c.holder, path, c.holderFlags);
      ASSERT_TRUE(holder.ok());
      EXPECT_EQ(AskAs(c.asker, path), static_cast<int>(c.expected));
    }
  }
}

TEST(OpenElsewhere, WhatIsNotARegularFileCannotBeTold) {
  testsupport::TempWorkDir dir;
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  int folder = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  for (int fd : {pipeEnds[0], folder, -1}) EXPECT_EQ(rt::OpenElsewhere(fd), rt::FileUse::Unknown) << fd;
  close(folder);
  close(pipeEnds[0]);
  close(pipeEnds[1]);
}
