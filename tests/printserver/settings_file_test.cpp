/*
 * Tests the fixed-size settings record and its file. String slots of kParamsSlotSize bytes are
 * written by PParPutStr and read by PParGetStr, and 32-bit little-endian integers sit at byte
 * offsets. ReadParamsFile and WriteParamsFile work on KWVAROZE.CFG in a temporary work folder. The
 * read cases cover a missing, short, wrongly marked, oversized, directory and FIFO file. The write
 * cases cover a size limit hit partway, keeping owner and mode, a folder where no new file may be
 * made, and a read-only file; the cases that change owners need root.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <future>

#include "printserver/settings_file.h"
#include "support/as_nobody.h"
#include "support/disk_full.h"
#include "support/work_dir.h"

using testsupport::TempWorkDir;

TEST(SettingsRecord, SlotsHoldAtMost254BytesAndReadToTheirEnd) {
  ParamsRecord rec{};
  rec.fill(0xAA);
  PParPutStr(&rec[PAR_FOLDER], "/munka/");
  EXPECT_EQ(std::memcmp(&rec[PAR_FOLDER], "/munka/", 7), 0);
  // The put pads with zeros to the end of the slot, so none of the 0xAA fill is left between the 7
  // string bytes and the slot's end.
  for (size_t i = PAR_FOLDER + 7; i < PAR_FOLDER + kParamsSlotSize; ++i) ASSERT_EQ(rec[i], 0) << i;
  EXPECT_EQ(rec[PAR_FOLDER + kParamsSlotSize], 0xAA) << "the next field is untouched";
  EXPECT_EQ(PParGetStr(&rec[PAR_FOLDER]), "/munka/");

  // A 300-byte string is cut to 254 bytes, and byte 254 is the zero that ends it, so the stored
  // text keeps a terminator inside its slot.
  PParPutStr(&rec[PAR_PRINTER], std::string(300, 'x'));
  EXPECT_EQ(PParGetStr(&rec[PAR_PRINTER]), std::string(254, 'x'));
  EXPECT_EQ(rec[PAR_PRINTER + 254], 0);

  // The reader stops at the slot's end: a slot with no zero byte reads as its full 255 bytes and
  // does not run on into the next field.
  std::memset(&rec[PAR_PRNTYPE], 'y', kParamsSlotSize);  // a slot without a zero byte
  EXPECT_EQ(PParGetStr(&rec[PAR_PRNTYPE]), std::string(255, 'y'));

  // The slot stores the text in CP1250, one byte per letter for these nine letters, and the reader
  // turns it back into the same string.
  PParPutStr(&rec[PAR_FONT], "Árvíztűrő");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&rec[PAR_FONT]), 9), "\xC1rv\xEDzt\xFBr\xF5")
      << "CP1250 bytes";
  EXPECT_EQ(PParGetStr(&rec[PAR_FONT]), "Árvíztűrő");
}

TEST(SettingsRecord, DefaultsAndLittleEndianUnalignedIntegers) {
  ParamsRecord rec;
  ParamsSetDefaults(rec);
  EXPECT_EQ(ParamsMagic(rec), 0u) << "the magic number is set only on saving";
  EXPECT_EQ(ParamsGetLong(rec, PAR_FONTSIZE), 10);
  // Margins are in thousandths of a millimetre: 10000 is 10 mm and 20000 is 20 mm. This gives the
  // 10/20/10/10 mm margins that the renderer tests measure.
  EXPECT_EQ(ParamsGetLong(rec, PAR_TOP), 10000);
  EXPECT_EQ(ParamsGetLong(rec, PAR_LEFT), 20000);
  EXPECT_EQ(ParamsGetLong(rec, PAR_BOTTOM), 10000);
  EXPECT_EQ(ParamsGetLong(rec, PAR_RIGHT), 10000);
  EXPECT_EQ(ParamsGetLong(rec, PAR_LINEINTERVAL), 100);
  EXPECT_EQ(PParGetStr(&rec[PAR_PRNTYPE]), " ");
  // PAR_LEFT starts at byte 522. The value is stored low byte first, 04 03 02 01 over bytes 522 to
  // 525, whatever the alignment of that offset.
  ParamsPutLong(rec, PAR_LEFT, 0x01020304);
  EXPECT_EQ(rec[522], 0x04);
  EXPECT_EQ(rec[525], 0x01);
  // PAR_MAGIC is at offset 0, so after this put the record's first four bytes are the magic
  // number, low byte first.
  ParamsPutLong(rec, PAR_MAGIC, int32_t(kParamsMagic));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(rec.data()), 4), "\x05\x4A\x3E\x5F");
}

TEST(SettingsFile, ReadResults) {
  TempWorkDir dir;
  ParamsRecord rec;
  ParamsSetDefaults(rec);
  const ParamsRecord defaults = rec;
  // A path with no file gives Missing, a result of its own that is kept apart from a file that
  // exists but is rejected.
  EXPECT_EQ(ReadParamsFile(dir.File("KWVAROZE.CFG"), rec), ParamsRead::Missing);

  struct Case {
    std::string bytes;
    ParamsRead expected;
  } cases[] = {
      {"", ParamsRead::Invalid},
      {"\x05\x4A\x3E", ParamsRead::Invalid},  // shorter than the magic number
      {"\xFF\xFF\xFF\xFF", ParamsRead::Invalid},
      {std::string("\x05\x4A\x3E\x5F", 4), ParamsRead::Ok},  // the magic number alone
  };
  // Each case rewrites the file and resets rec to the defaults first. A rejected read can then be
  // seen by rec still being equal to defaults.
  for (const auto& c : cases) {
    dir.Write("KWVAROZE.CFG", c.bytes);
    rec = defaults;
    EXPECT_EQ(ReadParamsFile(dir.File("KWVAROZE.CFG"), rec), c.expected) << c.bytes.size();
    if (c.expected == ParamsRead::Ok) {
      EXPECT_EQ(ParamsGetLong(rec, PAR_LEFT), 0) << "a short file leaves the rest zero";
    } else {
      EXPECT_EQ(rec, defaults) << "a rejected file leaves the record alone";
    }
  }

  // 1050 bytes are read; anything after them is ignored.
  ParamsRecord full;
  ParamsSetDefaults(full);
  // The full record needs the magic number set by hand, because ParamsSetDefaults leaves the first
  // four bytes zero.
  ParamsPutLong(full, PAR_MAGIC, int32_t(kParamsMagic));
  dir.Write("KWVAROZE.CFG", std::string(reinterpret_cast<char*>(full.data()), kParamsSize) + "trailing");
  EXPECT_EQ(ReadParamsFile(dir.File("KWVAROZE.CFG"), rec), ParamsRead::Ok);
  EXPECT_EQ(rec, full);

  std::filesystem::remove(dir.File("KWVAROZE.CFG"));
  // A directory in the file's place gives OpenFailed, not Missing: the name exists but cannot be
  // read as a record.
  std::filesystem::create_directory(dir.File("KWVAROZE.CFG"));
  EXPECT_EQ(ReadParamsFile(dir.File("KWVAROZE.CFG"), rec), ParamsRead::OpenFailed);
}

TEST(SettingsFile, WriteReplacesTheFileWholeOrNotAtAll) {
  TempWorkDir dir;
  ParamsRecord rec;
  ParamsSetDefaults(rec);
  ParamsPutLong(rec, PAR_MAGIC, int32_t(kParamsMagic));
  ASSERT_TRUE(WriteParamsFile(dir.File("KWVAROZE.CFG"), rec));
  // The saved file holds exactly the kParamsSize bytes of the record and nothing more.
  EXPECT_EQ(dir.Read("KWVAROZE.CFG"), std::string(reinterpret_cast<char*>(rec.data()), kParamsSize));

  // A disk that fills up in the middle of the write (file size limit) leaves
  // the previous file as it was and no temporary file behind.
  const std::string before = dir.Read("KWVAROZE.CFG");
  ParamsRecord changed = rec;
  PParPutStr(&changed[PAR_PRINTER], "masik");
  bool written = true;
  // The 100-byte limit is below kParamsSize, so the new contents can never be written in full and
  // the save has to fail.
  testsupport::WithFileSizeLimit(100, [&] { written = WriteParamsFile(dir.File("KWVAROZE.CFG"), changed); });
  EXPECT_FALSE(written);
  EXPECT_EQ(dir.Read("KWVAROZE.CFG"), before);
  // Counting the folder's entries catches a temporary file left behind by the failed save; only
  // KWVAROZE.CFG may remain.
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.path())) {
    (void)e;
    ++files;
  }
  EXPECT_EQ(files, 1);
}

TEST(SettingsFile, AFifoUnderTheNameNeverHoldsUpTheStart) {
  TempWorkDir dir;
  ASSERT_EQ(mkfifo(dir.File("KWVAROZE.CFG").c_str(), 0644), 0);
  ParamsRecord rec;
  // A plain open of a FIFO for reading waits for a writer. The read therefore runs on its own
  // thread, so that a hang shows up as the timeout below and does not stop the whole run.
  auto reading =
      std::async(std::launch::async, [&] { return ReadParamsFile(dir.File("KWVAROZE.CFG"), rec); });
  if (reading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    // Once a writer has opened the FIFO, the reader's open can return, so reading.wait() finishes
    // before the test leaves.
    int fd = open(dir.File("KWVAROZE.CFG").c_str(), O_WRONLY | O_NONBLOCK);  // frees the hanging open
    ADD_FAILURE() << "reading the settings waited on a FIFO";
    reading.wait();
    close(fd);
    return;
  }
  EXPECT_EQ(reading.get(), ParamsRead::OpenFailed);
}

using testsupport::AsNobody;

TEST(SettingsFile, SavingKeepsOwnerAndModeAndWritesInPlaceWhereNoFileMayBeMade) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to save as another user";
  TempWorkDir dir;
  ParamsRecord rec;
  ParamsSetDefaults(rec);
  ParamsPutLong(rec, PAR_MAGIC, int32_t(kParamsMagic));
  const std::string path = dir.File("KWVAROZE.CFG");
  ASSERT_TRUE(WriteParamsFile(path, rec));
  passwd* nobody = getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  // The file is handed to nobody with mode 0640. A save that replaced it with a new file made by
  // this root process would then show a different owner or mode.
  ASSERT_EQ(chown(path.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);

  // A writable folder: the owner and mode stay.
  PParPutStr(&rec[PAR_PRINTER], "elso");
  ASSERT_TRUE(WriteParamsFile(path, rec));
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, nobody->pw_uid);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(PParGetStr(reinterpret_cast<const uint8_t*>(dir.Read("KWVAROZE.CFG").data()) + PAR_PRINTER),
            "elso");

  // A folder where the file is writable but no new file may be made.
  chmod(dir.path().c_str(), 0755);
  PParPutStr(&rec[PAR_PRINTER], "masodik");
  // The lambda maps success to 0, and AsNobody's result is compared with that.
  EXPECT_EQ(AsNobody([&] { return WriteParamsFile(path, rec) ? 0 : 1; }), 0);
  EXPECT_EQ(PParGetStr(reinterpret_cast<const uint8_t*>(dir.Read("KWVAROZE.CFG").data()) + PAR_PRINTER),
            "masodik");
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, nobody->pw_uid);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// A settings file made read-only is not saved over: the save fails (the
// window says "File létrehozás hiba") and the file keeps its contents.
TEST(SettingsFile, AReadOnlyFileIsNotReplaced) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to save as another user";
  TempWorkDir dir;
  ParamsRecord rec;
  ParamsSetDefaults(rec);
  ParamsPutLong(rec, PAR_MAGIC, int32_t(kParamsMagic));
  PParPutStr(&rec[PAR_PRINTER], "elso");
  const std::string path = dir.File("KWVAROZE.CFG");
  ASSERT_TRUE(WriteParamsFile(path, rec));
  const std::string before = dir.Read("KWVAROZE.CFG");
  passwd* nobody = getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  // The folder is the owner's and writable: only the file's mode forbids it.
  ASSERT_EQ(chown(dir.path().c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(chown(path.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  // The folder is writable by nobody, so a save that made a new file and renamed it over the old
  // one would work. Failing with EACCES shows that the file's own read-only mode is obeyed.
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);

  PParPutStr(&rec[PAR_PRINTER], "masodik");
  EXPECT_EQ(AsNobody([&] { return !WriteParamsFile(path, rec) && errno == EACCES ? 0 : 1; }), 0);
  EXPECT_TRUE(dir.Read("KWVAROZE.CFG") == before) << "the read-only file was saved over";
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0444u);
  // Only the original file is left: the refused save made no temporary file, or removed any it
  // made.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}
