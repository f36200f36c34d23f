/*
 * Drives the main dialog without user input: its 31 controls and their defaults, settings files
 * built byte by byte by HandMadeSettings, and the same layout saved back on start and read again
 * by a later dialog. Read and save errors must show one error box while the defaults stay. Message
 * boxes and folder pickers are replaced by scripted versions, so tests read what was asked instead
 * of blocking. The fixture clears the printer globals before each test because the dialog reads
 * and writes them and they outlive each dialog; tests that start the server call PB4 before the
 * dialog goes.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <cstring>
#include <filesystem>

#include "platform/gui/pickers.h"
#include "printing/printer_globals.h"
#include "printserver/internal/help_about.h"
#include "printserver/main_dialog.h"
#include "support/scripted_boxes.h"
#include "support/work_dir.h"

using testsupport::TempWorkDir;

namespace {

// A settings file put together byte by byte, independent of the code under test.
struct HandMadeSettings {
  // 1050 zero bytes, the size of a saved file; fields left alone read as zero or empty text.
  std::string bytes = std::string(1050, '\0');
  // Every file starts with the value at offset 0; a file with another value there is rejected, as
  // ReadingErrorsKeepTheDefaults shows.
  HandMadeSettings() { Long(0, 0x5F3E4A05); }
  HandMadeSettings& Long(size_t at, uint32_t v) {
    // Writes v lowest byte first: 15000 (0x3A98) becomes 98 3A 00 00.
    for (int i = 0; i < 4; ++i) bytes[at + i] = char(v >> (8 * i));
    return *this;
  }
  HandMadeSettings& Text(size_t at, const std::string& cp1250) {
    // Overwrites in place with text already in CP1250; no terminator is added, and the zero
    // filling ends the string.
    bytes.replace(at, cp1250.size(), cp1250);
    return *this;
  }
  HandMadeSettings& Byte(size_t at, uint8_t v) {
    bytes[at] = char(v);
    return *this;
  }
};

class MainDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The dialog sets these globals; clearing them keeps one test's values out of the next.
    gcPrinterName.clear();
    gcPrinterType.clear();
    gnFileLeftMargin = 0;
  }
  const std::vector<gui::MessageBoxRequest>& Boxes() { return boxes->shown(); }

  TempWorkDir dir;
  // Records each message box instead of showing it.
  gui::ScopedScriptedBoxes boxes;
};

void SaveScreenshot(QWidget& w, const std::string& name) {
  // Showing the widget lets grab render it laid out; it is hidden again after saving to the
  // artifact folder.
  w.show();
  QApplication::processEvents();
  ASSERT_TRUE(w.grab().save(QString::fromStdString(testsupport::ArtifactDir() + name)));
  w.hide();
}

}  // namespace

TEST_F(MainDialogTest, WithoutSettingsFileShowsTheTemplateValues) {
  MainDialog dlg;
  ASSERT_TRUE(dlg.IsValid());
  EXPECT_EQ(dlg.Caption(), "Rivodiva rududor (V10.00.008)");

  const char* names[] = {
      "PB1",       "CB1",        "CBX1",       "LS",       "SE1",         "PB2",       "CB2",        "SET",
      "SEL",       "SEB",        "SER",        "PB3",      "PB4",         "DDEVNAME",  "FT2",        "FT3",
      "ME1",       "FT7",        "FT8",        "FT9",      "FT10",        "GB1",       "GB2",        "FT12",
      "HelpAbout", "FixedText8", "FixedText9", "PRNTIPUS", "FixedText11", "GroupBox2", "FixedText12"};
  ASSERT_EQ(dlg.Controls().size(), 31u);
  for (int i = 0; i < 31; ++i) {
    // Controls carry ids from 100 upward in creation order, matched against the expected names.
    EXPECT_EQ(dlg.Controls()[i]->Id(), 100 + i);
    EXPECT_EQ(dlg.Controls()[i]->Name(), names[i]);
  }
  // These controls start hidden; SEL is the only margin edit shown.
  for (auto* hidden :
       {dlg.GetControl("CB1"), dlg.GetControl("CBX1"), dlg.GetControl("LS"), dlg.GetControl("CB2"),
        dlg.GetControl("SET"), dlg.GetControl("SEB"), dlg.GetControl("SER")})
    EXPECT_FALSE(hidden->IsVisible()) << hidden->Name();
  EXPECT_TRUE(dlg.GetControl("SEL")->IsVisible());

  EXPECT_EQ(dlg.GetControl("SET")->Text(), "10.0");
  EXPECT_EQ(dlg.GetControl("SEL")->Text(), "20");
  EXPECT_EQ(dlg.GetControl("SEB")->Text(), "10.0");
  EXPECT_EQ(dlg.GetControl("SER")->Text(), "10.0");
  EXPECT_EQ(dlg.GetControl("LS")->Text(), "100");
  EXPECT_FALSE(dlg.GetControl("CB1")->Checked());
  EXPECT_TRUE(dlg.GetControl("CB2")->Checked());
  EXPECT_EQ(dlg.GetControl("PRNTIPUS")->Text(), "1");
  // Without a settings file the type shown and the global agree at 1.
  EXPECT_EQ(gcPrinterType, "1");
  EXPECT_EQ(dlg.GetControl("SE1")->Text(), "");
  EXPECT_EQ(dlg.GetControl("FixedText11")->Text(), "");
  EXPECT_FALSE(dlg.GetControl("PB4")->IsEnabled());
  EXPECT_TRUE(dlg.GetControl("PB3")->IsEnabled());
  EXPECT_FALSE(dlg.IsRunning());
  EXPECT_EQ(gnFileLeftMargin, 0);
  EXPECT_TRUE(Boxes().empty());
  // A stopped server runs no poll timer.
  EXPECT_FALSE(dlg.TimerActive(MainDialog::kPollTimer));

  // The font list fills the (hidden) font choice and the record's font slot.
  ASSERT_FALSE(dlg.GetControl("CBX1")->ListItems().empty());
  EXPECT_EQ(PParGetStr(&dlg.Params()[PAR_FONT]), dlg.GetControl("CBX1")->ListItems().front());

  QFont about = dlg.GetControl("HelpAbout")->Widget()->font();
  EXPECT_TRUE(about.bold());
  EXPECT_EQ(about.pointSize(), 14);
  QFont status = dlg.GetControl("FixedText11")->Widget()->font();
  EXPECT_TRUE(status.bold());
  EXPECT_EQ(status.pointSize(), 10);

  // Texts set only for the screenshot, not checked.
  dlg.GetControl("FixedText11")->SetText("Leállítva");
  dlg.GetControl("DDEVNAME")->SetText("  Irodai nyomtató");
  dlg.GetControl("SE1")->SetText("/home/iroda/nyomtatás/");
  SaveScreenshot(dlg, "MainDialog.png");
}

TEST_F(MainDialogTest, ReadsAHandMadeSettingsFile) {
  // Margins are stored in micrometres and shown in millimetres: 15000 at 518 shows as 15.0 in SET,
  // 1000 at 522 as 1 in SEL, and 2500 and 7300 as 2.5 and 7.3 in SEB and SER. Byte 534 checks CB1,
  // byte 535 CB2, 536 holds the line interval, 540 the printer name and 795 the type.
  dir.Write("KWVAROZE.CFG", HandMadeSettings()
                                .Text(4, "Liberation Mono")
                                .Text(259, "/var/spool/\xE1llom\xE1ny/")  // "állomány" in CP1250
                                .Long(514, 12)
                                .Long(518, 15000)
                                .Long(522, 1000)
                                .Long(526, 2500)
                                .Long(530, 7300)
                                .Byte(534, 1)
                                .Byte(535, 0)
                                .Long(536, 0)
                                .Text(540, "Irodai")
                                .Text(795, "2")
                                .bytes);
  MainDialog dlg;
  EXPECT_TRUE(Boxes().empty());
  // The folder is stored in CP1250 and shown as UTF-8.
  EXPECT_EQ(dlg.GetControl("SE1")->Text(), "/var/spool/állomány/");
  EXPECT_EQ(dlg.GetControl("SET")->Text(), "15.0");
  EXPECT_EQ(dlg.GetControl("SEL")->Text(), "1");
  EXPECT_EQ(dlg.GetControl("SEB")->Text(), "2.5");
  EXPECT_EQ(dlg.GetControl("SER")->Text(), "7.3");
  EXPECT_TRUE(dlg.GetControl("CB1")->Checked());
  EXPECT_FALSE(dlg.GetControl("CB2")->Checked());
  EXPECT_EQ(dlg.GetControl("LS")->Text(), "100") << "a line interval of 0 reads as 100";
  EXPECT_EQ(dlg.GetControl("PRNTIPUS")->Text(), "2");
  EXPECT_EQ(gcPrinterName, "Irodai");
  // DDEVNAME shows the printer name after two spaces.
  EXPECT_EQ(dlg.GetControl("DDEVNAME")->Text(), "  Irodai");
  // The checked CB1 byte also sets gnFileLeftMargin.
  EXPECT_EQ(gnFileLeftMargin, 1);
  // Folder and printer known: the server started by itself, taking over the type.
  EXPECT_TRUE(dlg.IsRunning());
  EXPECT_EQ(gcPrinterType, "2");
  EXPECT_EQ(dlg.GetControl("FixedText11")->Text(), "Elindítva");
  dlg.PB4();
}

TEST_F(MainDialogTest, ASettingsFileNamedInAnotherCaseIsReadAndSavedUnderItsOwnName) {
  dir.Write("kwvaroze.cfg",
            HandMadeSettings().Text(259, dir.path()).Text(540, "Irodai").Text(795, "2").bytes);
  {
    MainDialog dlg;
    EXPECT_EQ(dlg.GetControl("SE1")->Text(), dir.path());
    EXPECT_EQ(gcPrinterName, "Irodai");
    EXPECT_TRUE(dlg.IsRunning()) << "the server starts by itself";
    dlg.PB4();
  }
  // Only the existing lower-case file is written, at full size.
  EXPECT_FALSE(std::filesystem::exists(dir.File("KWVAROZE.CFG"))) << "a second settings file was made";
  EXPECT_EQ(dir.Read("kwvaroze.cfg").size(), 1050u);
}

TEST_F(MainDialogTest, AFileHoldingOnlyTheMagicNumber) {
  // A file that stops after its first four bytes is accepted; every missing field reads as zero or
  // empty, so margins show 0.0, DDEVNAME shows only its two spaces and the line interval falls
  // back to 100.
  dir.Write("KWVAROZE.CFG", std::string("\x05\x4A\x3E\x5F", 4));
  MainDialog dlg;
  EXPECT_TRUE(Boxes().empty());
  for (auto* margin : {dlg.GetControl("SET"), dlg.GetControl("SEB"), dlg.GetControl("SER")})
    EXPECT_EQ(margin->Text(), "0.0");
  EXPECT_EQ(dlg.GetControl("SEL")->Text(), "0");
  EXPECT_EQ(dlg.GetControl("LS")->Text(), "100");
  EXPECT_FALSE(dlg.GetControl("CB1")->Checked());
  EXPECT_FALSE(dlg.GetControl("CB2")->Checked());
  EXPECT_EQ(dlg.GetControl("SE1")->Text(), "");
  EXPECT_EQ(dlg.GetControl("PRNTIPUS")->Text(), "");
  EXPECT_EQ(gcPrinterName, "");
  EXPECT_EQ(dlg.GetControl("DDEVNAME")->Text(), "  ");
  EXPECT_FALSE(dlg.IsRunning());
}

TEST_F(MainDialogTest, ReadingErrorsKeepTheDefaults) {
  struct Case {
    std::function<void()> make;
    std::string message;
  } cases[] = {
      {[&] { dir.Write("KWVAROZE.CFG", "\xFF\xFF\xFF\xFF and more"); }, "Invalid parameters file"},
      {[&] { dir.Write("KWVAROZE.CFG", "\x05\x4A"); }, "Invalid parameters file"},
      {[&] { std::filesystem::create_directory(dir.File("KWVAROZE.CFG")); },
       "Hibás file nyitás: " + dir.File("KWVAROZE.CFG")},
  };
  for (auto& c : cases) {
    // remove_all is needed because the last case leaves a directory there.
    std::filesystem::remove_all(dir.File("KWVAROZE.CFG"));
    c.make();
    boxes->clear();
    MainDialog dlg;
    ASSERT_EQ(Boxes().size(), 1u) << c.message;
    EXPECT_EQ(Boxes()[0].text, c.message);
    EXPECT_EQ(Boxes()[0].title, "Hiba");
    EXPECT_EQ(Boxes()[0].icon, gui::BoxIcon::Error);
    EXPECT_EQ(dlg.GetControl("SEL")->Text(), "20");
    EXPECT_EQ(dlg.GetControl("SE1")->Text(), "");
  }
}

TEST_F(MainDialogTest, StartSavesTheSettingsAndTheNextDialogReadsThemBack) {
  const std::string folder = dir.path() + "jobs";
  std::filesystem::create_directory(folder);
  {
    MainDialog dlg;
    gcPrinterName = "Irodai nyomtató";
    // Spaces around the folder are trimmed and a slash appended, as WorkDir shows.
    dlg.GetControl("SE1")->SetText("  " + folder + "  ");
    dlg.GetControl("SET")->SetText("12.5");
    dlg.GetControl("SEL")->SetText("1");
    dlg.GetControl("LS")->SetText("150");
    dlg.GetControl("PRNTIPUS")->SetText("2");
    dlg.GetControl("CB1")->SetChecked(true);
    dlg.PB3();
    ASSERT_TRUE(dlg.IsRunning());
    EXPECT_EQ(dlg.WorkDir(), folder + "/");
    EXPECT_EQ(gcPrinterType, "2");
    dlg.PB4();
  }
  const std::string file = dir.Read("KWVAROZE.CFG");
  ASSERT_EQ(file.size(), 1050u);
  auto at = [&](size_t off) {
    // Rebuilds a four-byte value from its highest byte at off+3 down to off.
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | uint8_t(file[off + i]);
    return v;
  };
  EXPECT_EQ(at(0), 0x5F3E4A05u);
  EXPECT_EQ(file.substr(259, folder.size() + 2), folder + "/" + '\0');
  EXPECT_EQ(at(514), 0u);
  // 12.5 in SET is stored as 12500 micrometres, and 1 in SEL as 1000.
  EXPECT_EQ(at(518), 12500u);
  EXPECT_EQ(at(522), 1000u);
  // SEB and SER keep their template 10.0 and are stored as 10000.
  EXPECT_EQ(at(526), 10000u);
  EXPECT_EQ(at(530), 10000u);
  EXPECT_EQ(file[534], 1);
  EXPECT_EQ(file[535], 1);
  EXPECT_EQ(at(536), 150u);
  // "Irodai nyomtat" is 14 bytes, ó adds one CP1250 byte and the terminator one more: 16.
  EXPECT_EQ(file.substr(540, 16), std::string("Irodai nyomtat\xF3") + '\0');
  EXPECT_EQ(file.substr(795, 2), std::string("2") + '\0');

  // Clearing the global makes the printer name checked below come only from the file.
  gcPrinterName.clear();
  MainDialog again;
  EXPECT_EQ(again.GetControl("SE1")->Text(), folder + "/");
  EXPECT_EQ(again.GetControl("SET")->Text(), "12.5");
  EXPECT_EQ(again.GetControl("SEL")->Text(), "1");
  EXPECT_EQ(again.GetControl("LS")->Text(), "150");
  EXPECT_EQ(again.GetControl("PRNTIPUS")->Text(), "2");
  EXPECT_TRUE(again.GetControl("CB1")->Checked());
  EXPECT_EQ(gcPrinterName, "Irodai nyomtató");
  EXPECT_EQ(gnFileLeftMargin, 1);
  EXPECT_TRUE(again.IsRunning());
  again.PB4();
}

TEST_F(MainDialogTest, TheStoredFontIsKeptAsItIsOverARestart) {
  const std::string folder = dir.path() + "jobs";
  std::filesystem::create_directory(folder);
  const struct {
    std::string stored;  // CP1250, as in the file
    std::string shown;
  } cases[] = {
      {"Liberation Mono", "Liberation Mono"},
      {"Nem telep\xEDtett bet\xFB", "Nem telepített betű"},  // not installed
      {"", ""},                                              // an empty slot
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    dir.Write("KWVAROZE.CFG",
              HandMadeSettings().Text(4, c.stored).Text(259, folder + "/").Text(540, "Irodai").bytes);
    // The first start saves the font it read and the second reads that save and saves again; the
    // bytes must stay as stored, even for a font not installed or an empty slot.
    for (int start = 0; start < 2; ++start) {
      MainDialog dlg;
      EXPECT_EQ(dlg.GetControl("CBX1")->Text(), c.shown);
      ASSERT_TRUE(dlg.IsRunning());  // started by itself, saving the settings
      dlg.PB4();
      // The comparison runs through the zero terminator, so leftover text after the name would
      // show.
      EXPECT_EQ(dir.Read("KWVAROZE.CFG").substr(4, c.stored.size() + 1), c.stored + '\0');
    }
    EXPECT_TRUE(Boxes().empty());
  }
}

TEST_F(MainDialogTest, AMarginOf999MicrometresShowsAs1AndSavesAs1000) {
  dir.Write("KWVAROZE.CFG", HandMadeSettings().Long(518, 999).Long(522, 2000).bytes);
  MainDialog dlg;
  // 999 micrometres shows rounded as 1.0; saving writes the shown 1.0 as 1000, while the untouched
  // 2000 at PAR_LEFT stays as it was.
  EXPECT_EQ(dlg.GetControl("SET")->Text(), "1.0");
  gcPrinterName = "p";
  dlg.GetControl("SE1")->SetText(dir.path());
  dlg.PB3();
  ParamsRecord rec;
  ASSERT_EQ(ReadParamsFile(dir.File("KWVAROZE.CFG"), rec), ParamsRead::Ok);
  EXPECT_EQ(ParamsGetLong(rec, PAR_TOP), 1000);
  EXPECT_EQ(ParamsGetLong(rec, PAR_LEFT), 2000);
  dlg.PB4();
}

TEST_F(MainDialogTest, AFailedSaveIsReportedAndTheServerStartsAllTheSame) {
  // A directory under the settings file name makes the save fail.
  std::filesystem::create_directory(dir.File("KWVAROZE.CFG"));
  MainDialog dlg;
  boxes->clear();
  gcPrinterName = "p";
  dlg.GetControl("SE1")->SetText(dir.path());
  dlg.PB3();
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text, "File létrehozás hiba: " + dir.File("KWVAROZE.CFG"));
  EXPECT_TRUE(dlg.IsRunning());
  dlg.PB4();
}

TEST_F(MainDialogTest, LeftMarginTakesASingleDigit) {
  MainDialog dlg;
  auto* edit = qobject_cast<QLineEdit*>(dlg.GetControl("SEL")->Widget());
  ASSERT_NE(edit, nullptr);
  edit->clear();
  // SEL accepts one digit, so typing 34 leaves 3; SET keeps at most three digits before the point
  // and one after, so 1234.56x ends as 123.5.
  QTest::keyClicks(edit, "34");
  EXPECT_EQ(dlg.GetControl("SEL")->Text(), "3");
  auto* top = qobject_cast<QLineEdit*>(dlg.GetControl("SET")->Widget());
  top->clear();
  QTest::keyClicks(top, "1234.56x");
  EXPECT_EQ(dlg.GetControl("SET")->Text(), "123.5");
}

TEST_F(MainDialogTest, OnlyThePollTimerIsHandledByTheDialog) {
  MainDialog dlg;
  // Timer id 100 is handled and returns 1 even while stopped, without starting the timer; another
  // timer id or another message returns 0.
  EXPECT_EQ(dlg.Dispatch({gui::WM_TIMER, 100, 0}), 1);
  EXPECT_FALSE(dlg.TimerActive(MainDialog::kPollTimer)) << "a stopped server does not poll";
  EXPECT_EQ(dlg.Dispatch({gui::WM_TIMER, 7, 0}), 0);
  EXPECT_EQ(dlg.Dispatch({0x0111, 100, 0}), 0);
}

TEST_F(MainDialogTest, FolderButtonPutsTheChosenFolderIntoTheEdit) {
  auto scripted = std::make_unique<gui::ScriptedPickers>();
  auto* pickers = scripted.get();
  // The previous picker service is kept and put back at the end.
  auto previous = gui::SetPickerService(std::move(scripted));
  MainDialog dlg;
  // The chosen folder gets a trailing slash.
  pickers->Answer(std::string("/srv/nyomtatas"));
  dlg.Invoke("PB2");
  EXPECT_EQ(dlg.GetControl("SE1")->Text(), "/srv/nyomtatas/");
  // nullopt answers as a cancel.
  pickers->Answer(std::nullopt);
  dlg.PB2();
  EXPECT_EQ(dlg.GetControl("SE1")->Text(), "/srv/nyomtatas/") << "cancel keeps the folder";
  ASSERT_EQ(pickers->requests().size(), 2u);
  EXPECT_EQ(pickers->requests()[0].title, "Nyomtató mappa");
  EXPECT_EQ(pickers->requests()[0].startFolder, "./");
  EXPECT_EQ(pickers->requests()[0].acceptLabel, "&Kiválaszt");
  EXPECT_TRUE(pickers->requests()[0].folder);
  gui::SetPickerService(std::move(previous));
}

TEST_F(MainDialogTest, QuestionMarkButtonOpensTheAboutBox) {
  MainDialog dlg;
  std::string caption;
  // The about box is modal, so this zero-delay callback runs once it is open, reads its caption
  // and closes it so Invoke can return.
  QTimer::singleShot(0, [&] {
    QWidget* w = QApplication::activeModalWidget();
    if (auto* about = dynamic_cast<HelpAbout*>(w)) {
      caption = about->Caption();
      about->EndDialog(0);
    }
  });
  EXPECT_TRUE(dlg.Invoke("HelpAbout"));
  EXPECT_EQ(caption, "Program: Rivodiva rududor");
}

// What the operator reads must show whole: every status text within the
// status line, and the five lines of the statistics without a scroll bar.
TEST_F(MainDialogTest, EveryStatusTextAndAllFiveStatisticsLinesFit) {
  MainDialog dlg;
  dlg.show();
  QApplication::processEvents();
  QWidget* status = dlg.GetControl("FixedText11")->Widget();
  const QFontMetrics metrics(status->font());
  // Each status text is measured in the status line's bold font against its content width.
  for (const char* text : status_text::kAll)
    EXPECT_LE(metrics.horizontalAdvance(QString::fromUtf8(text)), status->contentsRect().width()) << text;

  // A long printer name fills out the statistics lines.
  gcPrinterName = "a-printer-with-a-long-name";
  dlg.UpdateStat();
  auto* stats = qobject_cast<QPlainTextEdit*>(dlg.GetControl("ME1")->Widget());
  ASSERT_NE(stats, nullptr);
  EXPECT_FALSE(stats->verticalScrollBar()->isVisible());
  // Block 4 is the fifth line; its bottom must lie inside the viewport, and the first line's top
  // must not be above it.
  QTextCursor fifth(stats->document()->findBlockByNumber(4));
  ASSERT_TRUE(fifth.block().text().startsWith(" Idő: "));
  EXPECT_LE(stats->cursorRect(fifth).bottom(), stats->viewport()->height()) << "the fifth line is cut";
  EXPECT_GE(stats->cursorRect(QTextCursor(stats->document()->firstBlock())).top(), 0);
  dlg.hide();
}

TEST(HelpAboutBox, HasItsCaptionAndLines) {
  HelpAbout about;
  ASSERT_TRUE(about.IsValid());
  EXPECT_EQ(about.Caption(), "Program: Rivodiva rududor");
  // Five controls: the group box and the three text lines checked here are among them.
  ASSERT_EQ(about.Controls().size(), 5u);
  EXPECT_EQ(about.oGroupBox1->Text(), "Leírás");
  for (auto* line : {about.oFixedText2, about.oFixedText3, about.oFixedText4})
    EXPECT_FALSE(line->Text().empty());
  EXPECT_NE(about.oFixedText4->Text().find_first_of("0123456789"), std::string::npos) << "a telephone number";
  EXPECT_FALSE(about.windowIcon().isNull());
  SaveScreenshot(about, "HelpAbout.png");
}
