// Temporary files with names of their own, and the rotating locked append.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "platform/runtime/files.h"
#include "support/work_dir.h"

namespace fs = std::filesystem;

TEST(NamedTempFile, NamesAreNewEveryTimeAndTheFileGoesWithTheObject) {
  testsupport::TempWorkDir dir(false);
  std::set<std::string> names;
  {
    // Two objects in one folder with the same extension must still get different names.
    rt::NamedTempFile a(".PRT", dir.path()), b(".PRT", dir.path());
    ASSERT_TRUE(a.Created() && b.Created());
    EXPECT_NE(a.Path(), b.Path());
    EXPECT_EQ(fs::path(a.Path()).extension(), ".PRT");
    // The folder is given with a trailing slash, so one is added back to the parent path before
    // comparing.
    EXPECT_EQ(fs::path(a.Path()).parent_path().string() + "/", dir.path());
    EXPECT_EQ(fs::status(a.Path()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(rt::WriteAll(a.Fd(), "data"));
    // The data is on disk after Close while the object still lives; the file goes only when the
    // object is destroyed.
    EXPECT_TRUE(a.Close());
    EXPECT_EQ(dir.Read(fs::path(a.Path()).filename()), "data");
    names = {a.Path(), b.Path()};
  }
  // Both files are gone once a and b leave the scope, whether or not they were closed (b never
  // was).
  for (const auto& n : names) EXPECT_FALSE(fs::exists(n)) << n;
}

TEST(NamedTempFile, ANameAlreadyThereIsNeverTakenOver) {
  testsupport::TempWorkDir dir(false);
  // Every name of the next few milliseconds is taken: a file, a link to a
  // file elsewhere, a folder.
  const long long now = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
  dir.Write("target", "keep");
  // Each of the next 200 millisecond numbers is taken, with n % 3 choosing the kind: for example n
  // = 30 is a file, 31 a link to target and 32 a folder.
  for (long long n = now; n < now + 200; ++n) {
    const std::string name = dir.File(std::to_string(n) + ".PRT");
    if (n % 3 == 0)
      dir.Write(std::to_string(n) + ".PRT", "theirs");
    else if (n % 3 == 1)
      fs::create_symlink(dir.File("target"), name);
    else
      fs::create_directory(name);
  }
  rt::NamedTempFile file(".PRT", dir.path());
  ASSERT_TRUE(file.Created());
  ASSERT_TRUE(rt::WriteAll(file.Fd(), "mine"));
  file.Close();
  // An unchanged target shows nothing was written through a link, and the untouched "theirs" files
  // show that no existing file was truncated or reused.
  EXPECT_EQ(dir.Read("target"), "keep");
  for (long long n = now; n < now + 200; ++n) {
    if (n % 3 == 0) {
      EXPECT_EQ(dir.Read(std::to_string(n) + ".PRT"), "theirs");
    }
  }
}

TEST(NamedTempFile, AFolderThatCannotBeWrittenGivesTheReason) {
  rt::NamedTempFile file(".PRT", "/no/such/folder");
  EXPECT_FALSE(file.Created());
  // CreateError keeps the errno of the failed create, here ENOENT for a missing folder, and Fd
  // stays -1.
  EXPECT_EQ(file.CreateError(), ENOENT);
  EXPECT_EQ(file.Fd(), -1);
}

TEST(TempFolder, IsTmpdirOrTmpEndingInASlash) {
  const char* old = std::getenv("TMPDIR");
  const std::string saved = old ? old : "";
  setenv("TMPDIR", "/var/tmp", 1);
  // The result always ends in a slash. An empty TMPDIR counts as unset and falls back to /tmp/.
  EXPECT_EQ(rt::TempFolder(), "/var/tmp/");
  setenv("TMPDIR", "", 1);
  EXPECT_EQ(rt::TempFolder(), "/tmp/");
  // TMPDIR is put back as it was found, including its absence, because the environment is shared
  // with later tests.
  if (old)
    setenv("TMPDIR", saved.c_str(), 1);
  else
    unsetenv("TMPDIR");
}

TEST(AppendRotating, ALinkOrFolderInPlaceOfTheFileIsNotWrittenThrough) {
  testsupport::TempWorkDir dir(false);
  dir.Write("elsewhere", "");
  fs::create_symlink(dir.File("elsewhere"), dir.File("LOG"));
  // With LOG a symlink, the append fails and elsewhere stays empty. A folder named LOG fails the
  // same way.
  EXPECT_FALSE(rt::AppendRotating(dir.File("LOG"), dir.File("LOG.1"), "line\n", 100));
  EXPECT_EQ(dir.Read("elsewhere"), "");
  fs::remove(dir.File("LOG"));
  fs::create_directory(dir.File("LOG"));
  EXPECT_FALSE(rt::AppendRotating(dir.File("LOG"), dir.File("LOG.1"), "line\n", 100));
}

TEST(FileSize, OfRegularFilesOnly) {
  testsupport::TempWorkDir dir(false);
  dir.Write("five", "12345");
  fs::create_symlink(dir.File("five"), dir.File("link"));
  EXPECT_EQ(rt::FileSize(dir.File("five")), 5);
  // FileSize refuses a symlink even to a regular file, while IsDataFile follows the link and
  // accepts it.
  EXPECT_EQ(rt::FileSize(dir.File("link")), -1);
  EXPECT_EQ(rt::FileSize(dir.File("missing")), -1);
  EXPECT_EQ(rt::FileSize(dir.path()), -1);
  EXPECT_TRUE(rt::IsDataFile(dir.File("link")));
  EXPECT_FALSE(rt::IsDataFile(dir.path()));
}
