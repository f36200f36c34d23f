/*
 * Tests FolderNotifier, which watches one folder at a time and calls back with the names of files
 * closed after writing or moved in. Events arrive either through the Qt event loop, which
 * RunLoopUntil and Settle spin, or by polling Fd and calling ReadEvents. Each test gets a fresh
 * jobs/ folder to watch and an other/ folder outside it, and seen collects the reported names in
 * order. ReportsEveryChange tells which file systems can be trusted to report, since a file
 * arriving beneath an overlay reaches no callback.
 */
#include "platform/runtime/folder_notifier.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/overlay_folder.h"
#include "support/work_dir.h"

namespace {

namespace fs = std::filesystem;

// Runs the event loop until `done` holds or the time is over.
bool RunLoopUntil(const std::function<bool()>& done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return done();
}

void Settle(int ms = 150) {
  // Spins the loop for the whole time with nothing to wait for, so late or unwanted events show up
  // before a check that nothing was reported.
  RunLoopUntil([] { return false; }, ms);
}

class FolderNotifierTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(folder);
    fs::create_directory(elsewhere);
  }
  void Watch() {
    ASSERT_TRUE(notifier.Watch(folder, [this](const std::string& name) { seen.push_back(name); }));
  }
  // Members are built in declaration order: dir comes first so folder and elsewhere can be paths
  // inside it, and SetUp then makes both folders.
  testsupport::TempWorkDir dir{false};
  std::string folder = dir.File("jobs/");
  std::string elsewhere = dir.File("other/");
  rt::FolderNotifier notifier;
  std::vector<std::string> seen;
};

// How a file comes into being, and which names the watch must report.
struct Arrival {
  const char* what;
  std::function<void(const std::string& folder, const std::string& elsewhere)> make;
  // Names in the order the callback must report them; an empty list means nothing may be reported.
  std::vector<std::string> expected;
};

void WriteAndClose(const std::string& path, const std::string& bytes = "job\r\n") {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  ::close(fd);
}

TEST_F(FolderNotifierTest, ReportsFilesClosedAfterWritingAndFilesMovedInOnly) {
  const std::vector<Arrival> arrivals = {
      {"written and closed", [](auto& f, auto&) { WriteAndClose(f + "U0001.PRN"); }, {"U0001.PRN"}},
      {"moved in from another folder",
       [](auto& f, auto& e) {
         WriteAndClose(e + "U0002.tmp");
         // A rename from another folder counts as a move into the watched folder.
         ASSERT_EQ(std::rename((e + "U0002.tmp").c_str(), (f + "U0002.PRN").c_str()), 0);
       },
       {"U0002.PRN"}},
      {"renamed inside the folder (a producer's temporary name)",
       [](auto& f, auto&) {
         WriteAndClose(f + "tmp-3");
         // Both names are reported in order: the temporary one on its close, then the final one on
         // the move.
         ASSERT_EQ(std::rename((f + "tmp-3").c_str(), (f + "U0003.PRN").c_str()), 0);
       },
       {"tmp-3", "U0003.PRN"}},
      {"written elsewhere", [](auto&, auto& e) { WriteAndClose(e + "U0004.PRN"); }, {}},
      {"a folder made inside", [](auto& f, auto&) { fs::create_directory(f + "U0005.PRN"); }, {}},
      {"written, then read by someone else",
       [](auto& f, auto&) {
         // The reader's close is no new arrival.
         WriteAndClose(f + "U0006.PRN");
         // Closing a file that was opened only for reading must add no second report.
         std::FILE* r = std::fopen((f + "U0006.PRN").c_str(), "rb");
         std::fclose(r);
       },
       {"U0006.PRN"}},
  };
  Watch();
  for (const auto& a : arrivals) {
    seen.clear();
    a.make(folder, elsewhere);
    // When nothing is expected, wait the full Settle time. Otherwise wait for enough names, then
    // Settle(50) to catch any extra ones before comparing.
    if (a.expected.empty())
      Settle();
    else
      RunLoopUntil([&] { return seen.size() >= a.expected.size(); }, 3000);
    Settle(50);
    EXPECT_EQ(seen, a.expected) << a.what;
  }
}

TEST_F(FolderNotifierTest, AFileStillBeingWrittenIsReportedOnlyWhenClosed) {
  Watch();
  // The file is held open across a Settle, so writing alone must not trigger a report.
  int fd = ::open((folder + "U0001.PRN").c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "part 1", 6), 6);
  Settle();
  EXPECT_TRUE(seen.empty()) << "reported while its writer still had it open";
  ASSERT_EQ(::write(fd, "part 2", 6), 6);
  ::close(fd);
  EXPECT_TRUE(RunLoopUntil([&] { return !seen.empty(); }, 3000));
  EXPECT_EQ(seen, std::vector<std::string>{"U0001.PRN"});
}

TEST_F(FolderNotifierTest, NothingIsReportedAfterRemoveOrFromAnEarlierFolder) {
  Watch();
  // A second Watch replaces the first, so the write to jobs/ after it is not reported.
  ASSERT_TRUE(
      notifier.Watch(elsewhere, [this](const std::string& name) { seen.push_back("other:" + name); }));
  WriteAndClose(folder + "U0001.PRN");
  WriteAndClose(elsewhere + "U0002.PRN");
  RunLoopUntil([&] { return !seen.empty(); }, 3000);
  Settle(50);
  EXPECT_EQ(seen, std::vector<std::string>{"other:U0002.PRN"});

  // After Remove, writes to the folder watched last reach nothing and Watching is false.
  notifier.Remove();
  EXPECT_FALSE(notifier.Watching());
  seen.clear();
  WriteAndClose(elsewhere + "U0003.PRN");
  Settle();
  EXPECT_TRUE(seen.empty());
}

TEST_F(FolderNotifierTest, OnlyLocalFileSystemsAreTrustedToReportEveryChange) {
  if (fs::exists("/dev/shm")) {
    // tmpfs counts as local; /proc and a missing path do not.
    EXPECT_TRUE(rt::FolderNotifier::ReportsEveryChange("/dev/shm/"));  // tmpfs
  }
  EXPECT_FALSE(rt::FolderNotifier::ReportsEveryChange("/proc/"));
  EXPECT_FALSE(rt::FolderNotifier::ReportsEveryChange(dir.File("missing/")));
}

TEST_F(FolderNotifierTest, AFolderThatCannotBeWatchedIsRefused) {
  // A missing path and a plain file are both refused, leaving no watch and Fd at -1.
  EXPECT_FALSE(notifier.Watch(dir.File("missing/"), [](const std::string&) {}));
  WriteAndClose(dir.File("plain-file"));
  EXPECT_FALSE(notifier.Watch(dir.File("plain-file"), [](const std::string&) {}));
  EXPECT_FALSE(notifier.Watching());
  EXPECT_EQ(notifier.Fd(), -1);
}

TEST_F(FolderNotifierTest, AFolderRemovedWhileWatchedEndsTheWatch) {
  Watch();
  ASSERT_TRUE(notifier.Watching());
  fs::remove_all(folder);
  // The removal is noticed through the event loop and ends the watch without any call to Remove.
  EXPECT_TRUE(RunLoopUntil([&] { return !notifier.Watching(); }, 3000));
  // A new folder of the same name is another folder: it is not watched.
  fs::create_directory(folder);
  WriteAndClose(folder + "U0001.PRN");
  Settle();
  EXPECT_TRUE(seen.empty());
}

TEST_F(FolderNotifierTest, ACallbackMayRemoveTheWatch) {
  int calls = 0;
  ASSERT_TRUE(notifier.Watch(folder, [&](const std::string&) {
    ++calls;
    // Removing from inside the callback stops the rest of the batch: three files are closed but
    // there is only one call.
    notifier.Remove();
  }));
  // Several events in one read: only the first reaches the callback.
  WriteAndClose(folder + "U0001.PRN");
  WriteAndClose(folder + "U0002.PRN");
  WriteAndClose(folder + "U0003.PRN");
  RunLoopUntil([&] { return calls > 0; }, 3000);
  Settle();
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(notifier.Watching());
}

TEST_F(FolderNotifierTest, EventsCanBeReadWithoutTheEventLoop) {
  Watch();
  WriteAndClose(folder + "U0001.PRN");
  WriteAndClose(folder + "U0002.PRN");
  // The owner's own loop: wait for the descriptor, then read.
  pollfd p{notifier.Fd(), POLLIN, 0};
  // With two closes pending, poll finds Fd readable. ReadEvents calls back right away and returns
  // the count handled, here 2, and then 0 once nothing is left.
  ASSERT_EQ(::poll(&p, 1, 3000), 1);
  EXPECT_EQ(notifier.ReadEvents(), 2);
  EXPECT_EQ(seen, (std::vector<std::string>{"U0001.PRN", "U0002.PRN"}));
  EXPECT_EQ(notifier.ReadEvents(), 0) << "nothing is pending any more";
}

// The case the poll is kept for: a file that arrives where inotify sees
// nothing (here the lower layer of an overlay) is listed, but not reported.
TEST_F(FolderNotifierTest, AFileArrivingBeneathAnOverlayIsNotReportedButListed) {
  testsupport::OverlayFolder overlay(dir.File("overlay"));
  if (!overlay.ok()) GTEST_SKIP() << "no overlay mount here (needs root)";
  EXPECT_FALSE(rt::FolderNotifier::ReportsEveryChange(overlay.merged()));
  ASSERT_TRUE(notifier.Watch(overlay.merged(), [this](const std::string& name) { seen.push_back(name); }));
  // Writing to the lower layer skips the merged folder, so the watch on the merged path stays
  // silent even though the file shows in a listing.
  WriteAndClose(overlay.lower() + "U0001.PRN");
  Settle(300);
  EXPECT_TRUE(seen.empty());
  EXPECT_TRUE(fs::exists(overlay.merged() + "U0001.PRN"));
  // Written through the mount, the same folder is reported.
  WriteAndClose(overlay.merged() + "U0002.PRN");
  EXPECT_TRUE(RunLoopUntil([&] { return !seen.empty(); }, 3000));
  EXPECT_EQ(seen, std::vector<std::string>{"U0002.PRN"});
}

}  // namespace
