// Start-up: the run-time table settings and the sample tables, byte for
// byte where their layout is fixed, read back by independent readers, and
// every case of files present or missing.
#include "startup/app.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <vector>

#include "platform/db/dbserver.h"
#include "platform/db/error_recorder.h"
#include "platform/db/file.h"
#include "platform/db/settings.h"
#include "platform/db/table.h"
#include "platform/db/workarea.h"
#include "platform/runtime/collation.h"
#include "platform/runtime/strings.h"
#include "support/as_nobody.h"
#include "support/work_dir.h"

namespace startup {
namespace {

using testsupport::DbFixtures;
using testsupport::RunCommand;
using testsupport::TempWorkDir;

// The seed texts, spelled out independently of the code under test.
const std::string kHeader = "@TODAY() @" + std::string(60, ' ') + "Page @S@\r\n" + std::string(31, ' ') +
                            "List of articles" + std::string(31, ' ') + "\r\n\r\n" +
                            "art.number description" + std::string(68 - 22, ' ') + "price\r\n" +
                            std::string(78, '-');
// The position line is 80 characters: "@ARTNO   @ @DESCRIPT" (20), 47 blanks, then "@@Str(PRICE)@"
// (13).
const std::string kPosition = "@ARTNO   @ @DESCRIPT" + std::string(47, ' ') + "@@Str(PRICE)@";
// The footer is 26 characters, so its memo block holds 34 bytes and fits in one 64-byte block.
const std::string kFooter = "Total of articles: @TOTAL@";

// Reads a big-endian 32-bit word; each char goes through uint8_t first so that high bytes are not
// sign-extended into the result.
uint32_t Be32(const std::string& b, size_t at) {
  return uint32_t(uint8_t(b[at])) << 24 | uint8_t(b[at + 1]) << 16 | uint8_t(b[at + 2]) << 8 |
         uint8_t(b[at + 3]);
}

// Returns the whole reference file, or an empty string when it cannot be opened; the size
// assertions of the callers then fail.
std::string Golden(const std::string& name) {
  TempWorkDir none(false);
  std::string path = DbFixtures() + "golden-other-engine/" + name;
  FILE* f = std::fopen(path.c_str(), "rb");
  std::string data;
  if (!f) return data;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.append(buf, n);
  std::fclose(f);
  return data;
}

class StartupTest : public ::testing::Test {
 protected:
  // Closes every table after each test so that no open table carries over into the next test's
  // folder.
  void TearDown() override { db::DbCloseAll(); }
  // The folder that Prepare() fills when it is called without a path; the other tests read and
  // check their files here.
  TempWorkDir dir;
};

// The seeded form as the form table's reader gives it back: its page header
// is a title line, the page title centred above a rule as wide as the page,
// and column titles standing over the fields of the position line.
TEST_F(StartupTest, TheSeededFormReadsBackWithItsColumnTitlesOverTheirFields) {
  App().Prepare();
  db::DBServer form(dir.File("FORM.DBF"));
  ASSERT_TRUE(form.Used());
  ASSERT_TRUE(form.SetOrder("FORMNAME"));
  ASSERT_TRUE(form.Seek(rt::Value("ARTLISTE")));
  EXPECT_EQ(62.0, form.FieldGet("LINES").AsNumber());
  const std::string header = form.FieldGet("PHEADER").AsString();
  const std::string position = form.FieldGet("POSITION").AsString();
  EXPECT_EQ(kHeader, header);
  EXPECT_EQ(kPosition, position);
  EXPECT_EQ(kFooter, form.FieldGet("PFOOTER").AsString());

  std::vector<std::string> lines;
  // Splits on CRLF; the last piece comes from find() returning npos, and substr(from, npos - from)
  // then takes the rest of the string.
  for (size_t from = 0;;) {
    size_t end = header.find("\r\n", from);
    lines.push_back(header.substr(from, end - from));
    if (end == std::string::npos) break;
    from = end + 2;
  }
  ASSERT_EQ(5u, lines.size());
  const std::string& rule = lines[4];
  EXPECT_EQ(std::string(rule.size(), '-'), rule);
  // Both lines are 78 characters: 10 + 60 + 8 on the title line, against 78 dashes.
  EXPECT_EQ(rule.size(), lines[0].size()) << "the page number ends where the rule ends";
  EXPECT_EQ(0u, lines[0].find("@TODAY() @"));
  // "Page @S@" is 8 characters, so on a 78-character line it must start at 70.
  EXPECT_EQ(lines[0].size() - 8, lines[0].find("Page @S@"));
  const size_t title = lines[1].find("List of articles");
  EXPECT_EQ(rule.size(), lines[1].size());
  // With the title at 31, the right margin is 78 - 31 - 16 = 31, so both margins are equal.
  EXPECT_EQ(title, rule.size() - title - 16) << "the title stands in the middle of the page";
  EXPECT_EQ("", lines[2]);
  const struct {
    const char* columnTitle;
    const char* field;
  } columns[] = {{"art.number", "@ARTNO"}, {"description", "@DESCRIPT"}, {"price", "@Str(PRICE)@"}};
  for (const auto& c : columns) {
    SCOPED_TRACE(c.columnTitle);
    ASSERT_NE(std::string::npos, position.find(c.field));
    // The column titles start at 0, 11 and 68, which matches "@ARTNO" at 0, "@DESCRIPT" at 11 and
    // the "@Str(PRICE)@" that follows the closing "@" at 68.
    EXPECT_EQ(position.find(c.field), lines[3].find(c.columnTitle));
  }
  // The price is the last column: its field ends the position line.
  EXPECT_EQ(position.size(), position.find("@Str(PRICE)@") + 12);
}

TEST_F(StartupTest, FirstStartCreatesBothTablesByteForByte) {
  App().Prepare();
  for (const char* f : {"FORM.DBF", "FORM.FPT", "FORM.CDX", "ARTICLE.DBF", "ARTICLE.CDX"})
    EXPECT_TRUE(dir.Exists(f)) << f;
  EXPECT_FALSE(dir.Exists("ARTICLE.FPT"));
  EXPECT_TRUE(db::TableSettings().deletedHidden);
  EXPECT_FALSE(db::TableSettings().exclusiveDefault);
  EXPECT_TRUE(db::TableSettings().ansi);
  EXPECT_EQ("DBFCDX", db::TableSettings().defaultDriver);
  EXPECT_EQ("CLASSIC", rt::Collation());

  // FORM.DBF: header, field list, the one record with its memo pointers.
  std::string form = dir.Read("FORM.DBF");
  // 194 header bytes (32-byte header, five 32-byte field descriptors, 2 terminator bytes), one
  // 44-byte record (1 flag byte + 10+3+10+10+10), and one end byte.
  ASSERT_EQ(194u + 44u + 1u, form.size());
  EXPECT_EQ('\xF5', form[0]);
  // Bytes 4-11 hold a record count of 1, then 0xC2 = 194 and 0x2C = 44, which match the sizes
  // asserted above.
  EXPECT_EQ(std::string("\x01\x00\x00\x00\xC2\x00\x2C\x00", 8), form.substr(4, 8));
  EXPECT_EQ('\x01', form[28]);
  EXPECT_EQ('\xC8', form[29]);
  const struct {
    const char* name;
    char type;
    int len;
  } fields[] = {{"FORMNAME", 'C', 10},
                {"LINES", 'N', 3},
                {"PHEADER", 'M', 10},
                {"POSITION", 'M', 10},
                {"PFOOTER", 'M', 10}};
  for (int i = 0; i < 5; ++i) {
    // Each descriptor is 32 bytes from offset 32: the name is NUL-padded to 11 bytes, the type
    // sits at 11, the length at 16 and the decimals (zero) at 17.
    std::string d = form.substr(32 + 32 * size_t(i), 32);
    EXPECT_EQ(rt::PadR(fields[i].name, 11, '\0'), d.substr(0, 11));
    EXPECT_EQ(fields[i].type, d[11]);
    EXPECT_EQ(fields[i].len, int(uint8_t(d[16])));
    EXPECT_EQ(0, d[17]);
  }
  EXPECT_EQ(std::string("\x0D\x00", 2), form.substr(192, 2));
  // A blank flag byte, FORMNAME padded to 10, LINES right-aligned in 3, then the three memo block
  // numbers each right-aligned in 10, and the end byte.
  EXPECT_EQ(" ARTLISTE   62         8        14        16\x1A", form.substr(194));

  // FORM.FPT: 64-byte blocks, the three memos at blocks 8, 14 and 16.
  std::string fpt = dir.Read("FORM.FPT");
  // The memo blocks are laid out from block 8 (512 / 64). The header memo is 315 + 8 bytes, which
  // rounds up to 6 blocks (8-13). The position is 80 + 8 bytes, 2 blocks (14-15). The footer takes
  // block 16, so the next free block and the block count are both 17.
  ASSERT_EQ(17u * 64, fpt.size());
  EXPECT_EQ(17u, Be32(fpt, 0));
  EXPECT_EQ(64u, Be32(fpt, 4));
  struct {
    size_t at;
    const std::string& text;
  } memos[] = {{512, kHeader}, {896, kPosition}, {1024, kFooter}};
  for (const auto& m : memos) {
    // Each memo block starts with a word of 1 and the text's length, followed by the text itself.
    EXPECT_EQ(1u, Be32(fpt, m.at));
    EXPECT_EQ(m.text.size(), Be32(fpt, m.at + 4));
    EXPECT_EQ(m.text, fpt.substr(m.at + 8, m.text.size()));
  }

  // FORM.CDX: the complete file of the format reference's example.
  std::string cdx = dir.Read("FORM.CDX");
  // The index is 3072 zero bytes apart from the pieces put() writes, so any stray nonzero byte
  // elsewhere makes the comparison fail.
  std::string want(3072, '\0');
  auto put = [&](size_t at, const std::string& bytes) { want.replace(at, bytes.size(), bytes); };
  put(0x000, std::string("\x00\x04\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x0a\x00\xe0\x01", 16));
  put(0x1F6, std::string("\x00\x00\x01\x00\x01\x00\x00\x00\x01\x00", 10));
  put(0x400,
      std::string(
          "\x03\x00\x01\x00\xff\xff\xff\xff\xff\xff\xff\xff\xdd\x01\xff\xff\x00\x00\x0f\x0f\x10\x04\x04\x03"
          "\x00\x06\x20",
          27));
  put(0x5F8, "FORMNAME");
  put(0x600, std::string("\x00\x0a\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x0a\x00\x60\x01", 16));
  put(0x7F6, std::string("\x00\x00\x10\x00\x01\x00\x00\x00\x10\x00", 10));
  put(0x800, "Upper(FORMNAME)");
  put(0xA00,
      std::string(
          "\x03\x00\x01\x00\xff\xff\xff\xff\xff\xff\xff\xff\xdd\x01\xff\xff\x00\x00\x0f\x0f\x10\x04\x04\x03"
          "\x01\x00\x20",
          27));
  put(0xBF8, "ARTLISTE");
  EXPECT_EQ(want, cdx);

  // ARTICLE.DBF and ARTICLE.CDX: as the other engine writes them, apart
  // from the date and code page bytes of the table and that engine's
  // private signature bytes in the index headers.
  std::string article = dir.Read("ARTICLE.DBF"), other = Golden("ARTICLE.dbf");
  ASSERT_EQ(other.size(), article.size());
  // Bytes 1-3 and 29 are copied from the reference so that the remaining bytes must match exactly.
  for (size_t i : {1, 2, 3, 29}) article[i] = other[i];
  EXPECT_EQ(other, article);
  EXPECT_EQ("         1Description of article 1" + std::string(56 - 24, ' ') + "     99.00",
            dir.Read("ARTICLE.DBF").substr(131, 76));
  EXPECT_EQ("       100Description of article 100" + std::string(56 - 26, ' ') + "    100.00",
            dir.Read("ARTICLE.DBF").substr(130 + 99 * 77 + 1, 76));
  std::string acdx = dir.Read("ARTICLE.CDX"), ocdx = Golden("ARTICLE.cdx");
  ASSERT_EQ(ocdx.size(), acdx.size());
  // Bytes 16-23 of the first page and 4 bytes at 0x610 are taken from the reference before the
  // files are compared.
  acdx.replace(16, 8, ocdx.substr(16, 8));
  acdx.replace(0x600 + 16, 4, ocdx.substr(0x600 + 16, 4));
  EXPECT_EQ(ocdx, acdx);
}

TEST_F(StartupTest, IndependentReadersAgree) {
  App().Prepare();
  // python3-dbfread, choosing the code page from the table's mark.
  std::string out;
  ASSERT_EQ(0,
            RunCommand("/usr/bin/python3 " + DbFixtures() + "dbfread_dump.py " + dir.File("FORM.DBF"), &out));
  // Trims trailing blanks and spells CR and LF as \r and \n, so each memo of several lines fits on
  // the dump's one tab-separated line.
  auto escaped = [](std::string s) {
    std::string e;
    for (char c : rt::RTrim(s)) e += c == '\r' ? "\\r" : c == '\n' ? "\\n" : std::string(1, c);
    return e;
  };
  // The footer has no line breaks and no trailing blanks, so it is compared without escaping.
  EXPECT_EQ("L\tFORMNAME=ARTLISTE\tLINES=62.000000\tPHEADER=" + escaped(kHeader) +
                "\tPOSITION=" + escaped(kPosition) + "\tPFOOTER=" + kFooter + "\n",
            out);
  out.clear();
  ASSERT_EQ(
      0, RunCommand("/usr/bin/python3 " + DbFixtures() + "dbfread_dump.py " + dir.File("ARTICLE.DBF"), &out));
  std::string want;
  for (int i = 1; i <= 100; ++i) {
    char price[32];
    // The expected prices follow the seeding rule 100 - i % 100: 99 for i = 1 down to 1 for i =
    // 99, then 100 for i = 100.
    std::snprintf(price, sizeof price, "%.6f", double(100 - i % 100));
    want += "L\tARTNO=" + rt::PadL(std::to_string(i), 10) + "\tDESCRIPT=Description of article " +
            std::to_string(i) + "\tPRICE=" + price + "\n";
  }
  EXPECT_EQ(want, out);

  // Perl XBase::Index: every tag, keys in order with their record numbers.
  out.clear();
  ASSERT_EQ(0,
            RunCommand("perl " + DbFixtures() + "perl_keys.pl " + dir.File("FORM.CDX") + " FORMNAME", &out));
  EXPECT_EQ("ARTLISTE\t1\n", out);
  out.clear();
  ASSERT_EQ(0,
            RunCommand("perl " + DbFixtures() + "perl_keys.pl " + dir.File("ARTICLE.CDX") + " ARTNO", &out));
  want.clear();
  // The key of article i is its number left-padded to 10, and it points to record i, so index
  // order equals record order.
  for (int i = 1; i <= 100; ++i) want += rt::PadL(std::to_string(i), 10) + "\t" + std::to_string(i) + "\n";
  EXPECT_EQ(want, out);

  // The structure checker of the format reference.
  for (const char* f : {"FORM.CDX", "ARTICLE.CDX"}) {
    out.clear();
    // On failure the checker's output is attached to the message.
    EXPECT_EQ(0, RunCommand("/usr/bin/python3 " + DbFixtures() + "inspect.py " + dir.File(f), &out)) << out;
  }
}

TEST_F(StartupTest, ArticlesComeInArtnoOrderWithTheirPrices) {
  App().Prepare();
  db::DBServer articles(dir.File("ARTICLE.DBF"));
  ASSERT_TRUE(articles.SetOrder("ARTNO"));
  ASSERT_TRUE(articles.Used());
  EXPECT_EQ(100u, articles.RecCount());
  int expected = 1;
  // The walk follows the ARTNO tag, and it must also visit the records in physical order 1..100.
  for (articles.GoTop(); !articles.EoF(); articles.Skip()) {
    EXPECT_EQ(uint32_t(expected), articles.RecNo());
    EXPECT_EQ(rt::Str(expected, 10, 0), articles.FieldGet("ARTNO").AsString());
    EXPECT_EQ(double(100 - expected % 100), articles.FieldGet("PRICE").AsNumber());
    ++expected;
  }
  // 101 here means that exactly 100 records were visited.
  EXPECT_EQ(101, expected);
  // The key must be given in its full padded 10-character form.
  ASSERT_TRUE(articles.Seek(rt::Value("         1")));
  EXPECT_EQ("     99.00", articles.FieldGetFormatted("PRICE"));
  ASSERT_TRUE(articles.Seek(rt::Value("       100")));
  EXPECT_EQ(100.0, articles.FieldGet("PRICE").AsNumber());
}

TEST_F(StartupTest, MissingMemoFileRecreatesTheFormTable) {
  App().Prepare();
  {
    db::Table t;
    ASSERT_TRUE(t.Open(dir.File("FORM.DBF"), false, false).ok());
    ASSERT_TRUE(t.Append().ok());
    ASSERT_TRUE(t.FieldPut(0, rt::Value("EXTRA")).ok());
    ASSERT_TRUE(t.Close().ok());
  }
  std::string firstFpt = dir.Read("FORM.FPT");
  std::filesystem::remove(dir.File("FORM.FPT"));
  App().Prepare();
  // After the memo file is lost, the whole form table is made again: the memo file is identical
  // and the EXTRA record is gone.
  EXPECT_EQ(firstFpt, dir.Read("FORM.FPT"));
  db::DBServer form(dir.File("FORM.DBF"));
  ASSERT_TRUE(form.SetOrder("FORMNAME"));
  ASSERT_TRUE(form.Used());
  EXPECT_EQ(1u, form.RecCount());
  // FORMNAME comes back padded to its field width of 10.
  EXPECT_EQ("ARTLISTE  ", form.FieldGet("FORMNAME").AsString());
  EXPECT_FALSE(form.Seek(rt::Value("EXTRA")));
  EXPECT_TRUE(form.Seek(rt::Value("ARTLISTE")));
  EXPECT_EQ(kHeader, form.FieldGet("PHEADER").AsString());
}

TEST_F(StartupTest, MissingIndexAloneCreatesNothing) {
  App().Prepare();
  std::filesystem::remove(dir.File("FORM.CDX"));
  std::string dbf = dir.Read("FORM.DBF"), fpt = dir.Read("FORM.FPT");
  // When only the index is missing, the table and memo file stay byte for byte the same and no
  // index is made.
  App().Prepare();
  EXPECT_FALSE(dir.Exists("FORM.CDX"));
  EXPECT_EQ(dbf, dir.Read("FORM.DBF"));
  EXPECT_EQ(fpt, dir.Read("FORM.FPT"));
  // The stale index flag does not stop the table from opening.
  db::DBServer form(dir.File("FORM.DBF"));
  EXPECT_TRUE(form.Used());
  EXPECT_EQ("ARTLISTE  ", form.FieldGet("FORMNAME").AsString());
}

TEST_F(StartupTest, AnExistingArticleTableIsLeftAlone) {
  App().Prepare();
  {
    db::Table t;
    ASSERT_TRUE(t.Open(dir.File("ARTICLE.DBF"), false, false).ok());
    // Sets field 2 (PRICE) of record 5, so a re-seeding of the table would show up as a changed
    // file.
    ASSERT_TRUE(t.GoTo(5).ok());
    ASSERT_TRUE(t.FieldPut(2, rt::Value(1234.5)).ok());
    ASSERT_TRUE(t.Close().ok());
  }
  std::string dbf = dir.Read("ARTICLE.DBF"), cdx = dir.Read("ARTICLE.CDX");
  App().Prepare();
  EXPECT_EQ(dbf, dir.Read("ARTICLE.DBF"));
  EXPECT_EQ(cdx, dir.Read("ARTICLE.CDX"));
  // Even without its index, an existing article table is neither rewritten nor given a new index.
  std::filesystem::remove(dir.File("ARTICLE.CDX"));
  App().Prepare();
  EXPECT_EQ(dbf, dir.Read("ARTICLE.DBF"));
  EXPECT_FALSE(dir.Exists("ARTICLE.CDX"));
}

TEST_F(StartupTest, TablesFoundWhateverTheCaseOfTheirNames) {
  App().Prepare();
  // The five files are renamed to lower case; the next start must find them instead of creating
  // upper-case copies.
  for (const char* f : {"FORM.DBF", "FORM.FPT", "FORM.CDX", "ARTICLE.DBF", "ARTICLE.CDX"})
    std::filesystem::rename(dir.File(f), dir.File(rt::Lower(f)));
  App().Prepare();
  EXPECT_FALSE(dir.Exists("FORM.DBF"));
  EXPECT_FALSE(dir.Exists("ARTICLE.DBF"));
  // Opens the table by a mixed-case name, which none of the files on disk now has.
  db::DBServer form(dir.File("Form.DBF"));
  ASSERT_TRUE(form.SetOrder("FORMNAME"));
  ASSERT_TRUE(form.Used());
  EXPECT_TRUE(form.Seek(rt::Value("ARTLISTE")));
}

TEST_F(StartupTest, WorkDirectoryWithOrWithoutTrailingSlash) {
  TempWorkDir other(false);
  // path() ends in a slash, so dropping its last character gives the same folder without one.
  std::string bare = other.path().substr(0, other.path().size() - 1);
  App().Prepare(bare);
  for (const char* f : {"FORM.DBF", "FORM.FPT", "FORM.CDX", "ARTICLE.DBF", "ARTICLE.CDX"}) {
    EXPECT_TRUE(other.Exists(f)) << f;
    EXPECT_FALSE(dir.Exists(f)) << f;
  }
  std::string before = other.Read("FORM.DBF");
  // The same folder given with its slash is recognised as already prepared, and FORM.DBF is left
  // untouched.
  App().Prepare(other.path());
  EXPECT_EQ(before, other.Read("FORM.DBF"));
}

TEST_F(StartupTest, AFolderThatCannotHoldTablesGivesErrorsNotACrash) {
  testsupport::ErrorRecorder errors;
  App().Prepare(dir.File("missing/folder"));
  // One creation error per table: FORM.DBF first, then ARTICLE.DBF.
  ASSERT_EQ(2u, errors.errors.size()) << errors.Descriptions();
  for (const auto& e : errors.errors) {
    EXPECT_EQ("DBFCDX", e->SubSystem);
    EXPECT_EQ(uint32_t(rt::EG_CREATE), e->GenCode);
    EXPECT_EQ(uint32_t(ENOENT), e->OsCode);
  }
  EXPECT_NE(std::string::npos, errors.errors[0]->FileName.find("FORM.DBF"));
  EXPECT_NE(std::string::npos, errors.errors[1]->FileName.find("ARTICLE.DBF"));
  // Neither failed table leaves an alias open.
  EXPECT_TRUE(db::Alias().empty());
}

TEST_F(StartupTest, AFolderTheUserMayNotWriteGivesThatReason) {
  // Only root can switch to the user "nobody", so the test is skipped for other users.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to start as another user";
  chmod(dir.path().c_str(), 0755);  // root's folder: others may read it only
  // 0: both tables refused for the folder's rights; 1: another reason or count.
  const int result = testsupport::AsNobody([&] {
    testsupport::ErrorRecorder errors;
    App().Prepare(dir.path());
    bool told = errors.errors.size() == 2;
    for (const auto& e : errors.errors)
      told = told && e->OsCode == uint32_t(EACCES) &&
             e->Description.find("Permission denied") != std::string::npos;
    if (!told) std::fprintf(stderr, "%s\n", errors.Descriptions().c_str());
    return told ? 0 : 1;
  });
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(dir.Exists("FORM.DBF"));
}

TEST_F(StartupTest, ATableInUseIsNotReplaced) {
  App().Prepare();
  // Without its memo file the form table would be rebuilt, so the held lock alone decides whether
  // it is replaced.
  std::filesystem::remove(dir.File("FORM.FPT"));
  // Another program has the table open (its open marker is locked).
  db::DbFile holder;
  ASSERT_TRUE(holder.Open(dir.File("FORM.DBF"), true).ok());
  // Holds the open marker's lock as another program would, so Prepare() must refuse the table and
  // report it as in use.
  ASSERT_TRUE(holder.TryLock(0x7FFFFFFF, 1, false));
  std::string dbf = dir.Read("FORM.DBF");
  testsupport::ErrorRecorder errors;
  App().Prepare();
  ASSERT_EQ(1u, errors.errors.size()) << errors.Descriptions();
  EXPECT_NE(std::string::npos, errors.errors[0]->Description.find("in use"));
  EXPECT_EQ(dbf, dir.Read("FORM.DBF"));
}

TEST_F(StartupTest, ATableWhoseIndexCannotBeWrittenIsNotLeftBehind) {
  // "FORM.CDX" is a folder with a file in it: the index cannot take its place.
  std::filesystem::create_directories(dir.File("FORM.CDX"));
  dir.Write("FORM.CDX/keep", "x");
  {
    testsupport::ErrorRecorder errors;
    App().Prepare();
    // Only the form table fails; the article table is still made.
    ASSERT_EQ(1u, errors.errors.size()) << errors.Descriptions();
    EXPECT_EQ(uint32_t(rt::EG_CREATE), errors.errors[0]->GenCode);
    EXPECT_NE(std::string::npos, errors.errors[0]->Description.find("FORM.CDX")) << errors.Descriptions();
  }
  EXPECT_FALSE(dir.Exists("FORM.DBF"));
  EXPECT_FALSE(dir.Exists("FORM.FPT"));
  EXPECT_TRUE(dir.Exists("ARTICLE.DBF"));
  // Lists entries whose names begin with a dot; none may remain after the failed creation.
  EXPECT_EQ(std::vector<std::string>{}, [&] {
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
      if (e.path().filename().string()[0] == '.') left.push_back(e.path().filename().string());
    return left;
  }());
  // Once the obstacle is gone, the next start makes the whole table.
  std::filesystem::remove_all(dir.File("FORM.CDX"));
  App().Prepare();
  // Opened with a second argument of true, then checked for its one record and its working
  // FORMNAME tag.
  db::DBServer form(dir.File("FORM.DBF"), true);
  ASSERT_TRUE(form.Used());
  EXPECT_EQ(1u, form.RecCount());
  ASSERT_TRUE(form.SetOrder("FORMNAME"));
  EXPECT_TRUE(form.Seek(rt::Value("ARTLISTE")));
}

}  // namespace
}  // namespace startup
