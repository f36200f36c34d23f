// The German error handler: its text, its rules, the box without a window,
// the dialog with its buttons, and the printed page.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <filesystem>

#include "errors/def_error.h"
#include "errors/error_handler_fixture.h"
#include "errors/internal/error_printer.h"
#include "errors/internal/w_def_error.h"
#include "errors/internal/w_error_dialog.h"
#include "platform/print/pdf_words.h"
#include "platform/print/printing_device.h"
#include "platform/runtime/international.h"
#include "platform/spool/spooler.h"
#include "support/scripted_boxes.h"
#include "support/work_dir.h"

using namespace rt;
using namespace errors;

namespace {

// Default is allowed unless told otherwise, so most tests only need to choose the general code.
std::shared_ptr<Error> MakeError(uint32_t gencode, bool canDefault = true) {
  auto e = std::make_shared<Error>();
  e->GenCode = gencode;
  e->CanDefault = canDefault;
  return e;
}

class WDefErrorTest : public errortest::HandlerTest {
 protected:
  WDefErrorTest() : HandlerTest(WDefErrorBlock) {}
};

// Presses a button of the modal dialog as soon as it runs.
void PressWhenShown(const char* buttonName) {
  // Show blocks in the dialog's own event loop. A zero-delay timer therefore fires inside that
  // loop, once the dialog is the active modal widget.
  QTimer::singleShot(0, [buttonName] {
    QWidget* modal = QApplication::activeModalWidget();
    ASSERT_NE(modal, nullptr);
    auto* b = modal->findChild<QPushButton*>(buttonName);
    ASSERT_NE(b, nullptr);
    b->click();
  });
}

// The printer of the tests: the built-in file printer, with CUPS out of reach.
print::PrintingDevice& BuiltInPrinter() {
  // The device is made once, after CUPS_SERVER points at a socket that does not exist, so only the
  // built-in file printer can be found.
  static print::PrintingDevice* device = [] {
    setenv("CUPS_SERVER", "/nonexistent/cups.sock", 1);
    return new print::PrintingDevice(spool::kBuiltInPrinter);
  }();
  return *device;
}

}  // namespace

TEST(WErrorMessage, LinesFollowTheirConditionsInGerman) {
  const std::string sixty = "/srv/data/very/long/folder/name/for/testing/FORM_TABLE.DBF_X";
  // Each line is written only when its field is set. The file name is cut to 40 characters. A
  // warning shows only the code line, and with GenCode 0 the description takes the place of the
  // general code's name.
  errortest::ExpectTexts(
      {
          {"GenCode 0 with a one-word description", [](Error& e) { e.Description = "Boom"; },
           "Fehler-Code:  Boom\r\nBeschreibung: Boom\r\n"},
          {"a warning",
           [](Error& e) {
             e.Severity = 1;
             e.GenCode = 21;
           },
           "Warnung :  OPEN ERROR\r\n"},
          {"a general code with a description",
           [](Error& e) {
             e.GenCode = 21;
             e.Description = "Datei fehlt";
           },
           "Fehler-Code:  OPEN ERROR\r\nDatei fehlt\r\nBeschreibung: Datei fehlt\r\n"},
          {"a 60-character file name is cut to 40",
           [&](Error& e) {
             e.GenCode = 21;
             e.FileName = sixty;
           },
           "Fehler-Code:  OPEN ERROR\r\nDatei-Name: " + sixty.substr(0, 40) + "\r\n"},
          {"every line",
           [](Error& e) {
             e.GenCode = 33;
             e.SubSystem = "DBFCDX";
             e.SubCode = 1021;
             e.SubCodeText = "falscher Typ";
             e.Operation = "FieldPut";
             e.FuncSym = Symbol("FieldPut");
             e.FileName = "FORM.DBF";
             e.Arg = "abc";
             e.ArgType = 7;
             e.ArgNum = 2;
             e.ArgTypeReq = 1;
           },
           "Fehler-Code:  DATA TYPE ERROR\r\nSubsystem: DBFCDX\r\nFehler-Subcode: 1021 (falscher Typ)\r\n"
           "Vorgang: FieldPut\r\nFunktion: FIELDPUT\r\nDatei-Name: FORM.DBF\r\nArgument: abc\r\nTyp: "
           "STRING\r\n"
           "Nummer Argument: 2\r\nErforderlicher Typ: LONGINT\r\n"},
      },
      WErrorMessage);
}

// Only GenCode 21 with OsCode 32, and GenCode 40, with default allowed, set NetErr and skip the
// box. Any other OsCode, or no default, shows a box.
TEST_F(WDefErrorTest, NetworkRuleCountsOnlyTheSharingViolation) {
  struct Case {
    uint32_t gen, os;
    bool canDefault, silent;
  };
  const Case cases[] = {
      {21, 32, true, true}, {40, 0, true, true}, {21, 33, true, false}, {21, 32, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.gen << "/" << c.os << "/" << c.canDefault);
    boxes_->clear();
    SetNetErr(false);
    auto e = MakeError(c.gen, c.canDefault);
    e->OsCode = c.os;
    boxes_->Answer(gui::IDRETRY);
    e->Throw();
    EXPECT_EQ(NetErr(), c.silent);
    EXPECT_EQ(boxes_->shown().size(), c.silent ? 0u : 1u);
  }
}

namespace wchain {
// After is never inlined and has a barrier inside. Calling it after the recursive call keeps each
// Raise level as its own stack frame instead of a tail call.
[[gnu::noinline]] void After() { asm volatile(""); }
[[gnu::noinline]] void Raise(int depth) {
  if (depth > 1) {
    Raise(depth - 1);
    After();
    return;
  }
  auto e = MakeError(21);
  e->Severity = 1;
  e->SubstituteType = 18;
  e->Throw();
  After();
}
}  // namespace wchain

TEST_F(WDefErrorTest, WithoutAWindowARetryCancelBoxShowsTextAndTwentyStackLevels) {
  ASSERT_EQ(QApplication::activeWindow(), nullptr);
  boxes_->Answer(gui::IDRETRY);
  // 25 levels deep, but the box shows only the 20 nearest frames.
  wchain::Raise(25);
  ASSERT_EQ(boxes_->shown().size(), 1u);
  const auto& box = boxes_->shown()[0];
  EXPECT_EQ(box.title, "Warnung");
  EXPECT_EQ(box.buttons, gui::MB_RETRYCANCEL);
  EXPECT_EQ(box.defaultAnswer, gui::IDCANCEL);
  EXPECT_EQ(box.icon, gui::BoxIcon::Error);
  EXPECT_TRUE(box.taskModal);
  // A pointer substitute makes the warning read as an error.
  const std::string head = "Fehler-Code:  OPEN ERROR\n\n\nAufruf-Reihenfolge: \n";
  ASSERT_EQ(box.text.substr(0, head.size()), head) << box.text;
  std::string rest = box.text.substr(head.size());
  size_t lines = 0;
  // The text after the head is split at newlines; the last line has none. Setting p past the end
  // stops the loop after that line is counted.
  for (size_t p = 0; p <= rest.size(); ++lines) {
    size_t n = rest.find('\n', p);
    std::string line = rest.substr(p, n == std::string::npos ? std::string::npos : n - p);
    EXPECT_EQ(line.rfind("wchain::Raise (Zeile: ", 0), 0u) << line;
    p = n == std::string::npos ? rest.size() + 1 : n + 1;
  }
  EXPECT_EQ(lines, 20u);

  // Its log record: no application line, the German text and the stack.
  std::string log = dir_.Read("ZXERROR.LOG");
  EXPECT_EQ(log.find("Application: "), std::string::npos);
  EXPECT_NE(log.find("Error message:\r\n--------------\r\nFehler-Code:  OPEN ERROR\r\nAufruf-Reihenfolge: "
                     "\r\nwchain::Raise (Zeile: "),
            std::string::npos)
      << log;
}

TEST_F(WDefErrorTest, TheBoxAlwaysOffersRetryAndCancelBreaksToTheRecoveryPoint) {
  // Neither default nor retry is allowed, yet answering retry still makes Throw return true.
  auto e = MakeError(20, false);  // nothing allowed, still retry is offered
  boxes_->Answer(gui::IDRETRY);
  EXPECT_TRUE(e->Throw().AsLogic());
  boxes_->Answer(gui::IDCANCEL);
  // Cancel breaks out to the recovery point that Protected sets up, which returns the error
  // object.
  Value got = Protected([&] { e->Throw(); });
  EXPECT_EQ(got.AsObject(), e);
  EXPECT_EQ(boxes_->shown().size(), 2u);
}

TEST_F(WDefErrorTest, CancelWithoutARecoveryPointEndsWithGenCodeAfterClosingTheWorkAreas) {
  // The threadsafe style runs the death test in a fresh copy of the test program, since Qt and the
  // fixture may already have started threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto quit = [] {
    SetCloseAllWorkAreas([] { std::fputs("work areas closed\n", stderr); });
    gui::ScopedScriptedBoxes boxes;
    boxes->Answer(gui::IDCANCEL);
    MakeError(23)->Throw();
  };
  // Without a recovery point, cancel closes the work areas first and then exits with GenCode 23.
  EXPECT_EXIT(quit(), testing::ExitedWithCode(23), "work areas closed");
}

TEST(WErrorDialog, ButtonsTextsAndEnablingFollowTheArguments) {
  struct Case {
    uint32_t nDefault, nRetry, nBreak;
    bool ignore, retry;
    const char* cancel;
  };
  // In these cases Ignore is enabled only for nDefault 1 and Retry only for nRetry 2. The cancel
  // text is "Abbrechen" exactly where Retry is enabled.
  const Case cases[] = {
      {0, 0, 0x80000000, false, false, "Programm abbrechen"},
      {1, 2, 0x80000003, true, true, "Abbrechen"},
      {1, 1, 0x80000001, true, false, "Programm abbrechen"},
      {2, 2, 3, false, true, "Abbrechen"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.nDefault << "/" << c.nRetry << "/" << c.nBreak);
    Array stack = {Value("Aufruf-Reihenfolge: "), Value("Start (Zeile: 12)")};
    WErrorDialog d(Value("Fehler-Code:  OPEN ERROR\r\nDatei-Name: FORM.DBF\r\n"), Value("Fehler"),
                   Value(stack), c.nDefault, c.nRetry, c.nBreak);
    ASSERT_TRUE(d.IsValid());
    EXPECT_EQ(d.Caption(), "Fehler");
    // Control 100 shows the message and control 101 the stack, with CRLF turned into LF and each
    // stack entry ending with a newline.
    EXPECT_EQ(d.GetControlById(100)->Text(), "Fehler-Code:  OPEN ERROR\nDatei-Name: FORM.DBF\n");
    EXPECT_EQ(d.GetControlById(101)->Text(), "Aufruf-Reihenfolge: \nStart (Zeile: 12)\n");
    EXPECT_EQ(d.GetControl("IgnoreButton")->Text(), "Ignorieren");
    EXPECT_EQ(d.GetControl("IgnoreButton")->IsEnabled(), c.ignore);
    EXPECT_EQ(d.GetControl("RetryButton")->Text(), "Wiederholen");
    EXPECT_EQ(d.GetControl("RetryButton")->IsEnabled(), c.retry);
    EXPECT_EQ(d.GetControl("PrintButton")->Text(), "Drucken");
    EXPECT_TRUE(d.GetControl("PrintButton")->IsEnabled());
    EXPECT_EQ(d.GetControl("CancelButton")->Text(), c.cancel);
    EXPECT_EQ(d.focusWidget(), d.GetControl("CancelButton")->Widget());
  }
  // Without a message, caption or stack the template's texts stay.
  WErrorDialog bare(Value(), Value(int32_t(5)), Value(), 0, 0, 0);
  EXPECT_EQ(bare.Caption(), "Fehler");
  EXPECT_EQ(bare.GetControlById(100)->Text(), "Der folgende Fehler ist aufgetreten:");
  EXPECT_EQ(bare.GetControlById(101)->Text(), "");
}

TEST(WErrorDialog, EachButtonEndsTheModalDialogWithItsChoiceAndClosingLeavesZero) {
  const std::pair<const char*, uint32_t> cases[] = {
      {"IgnoreButton", 1}, {"RetryButton", 2}, {"CancelButton", 3}};
  for (auto [button, choice] : cases) {
    SCOPED_TRACE(button);
    WErrorDialog d(Value("x\r\n"), Value("Fehler"), Value(Array{}), 1, 2, 3);
    PressWhenShown(button);
    d.Show();
    EXPECT_EQ(d.Choice(), choice);
  }
  WErrorDialog closed(Value("x\r\n"), Value("Fehler"), Value(Array{}), 1, 2, 3);
  // Closing the dialog without a button leaves choice 0.
  QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
  closed.Show();
  EXPECT_EQ(closed.Choice(), 0u);
}

TEST_F(WDefErrorTest, WithAnActiveWindowTheDialogDecides) {
  QWidget main;
  main.show();
  QApplication::setActiveWindow(&main);
  ASSERT_EQ(QApplication::activeWindow(), &main);
  auto e = MakeError(21);
  e->CanRetry = true;
  e->CanSubstitute = true;
  // A substitute of type 7 gives an empty string when Ignore is pressed.
  e->SubstituteType = 7;
  PressWhenShown("RetryButton");
  EXPECT_TRUE(e->Throw().AsLogic());
  QApplication::setActiveWindow(&main);  // the closed dialog took the activation along
  PressWhenShown("IgnoreButton");
  Value v = e->Throw();
  EXPECT_TRUE(v.IsString());
  EXPECT_EQ(v.AsString(), "");

  // Closed through its window frame: no choice, so the error breaks out.
  QApplication::setActiveWindow(&main);
  QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
  // Choice 0 leads to a break, so the error reaches Protected.
  Value got = Protected([&] { e->Throw(); });
  EXPECT_EQ(got.AsObject(), e);

  // With an active window only the dialog appears and no message box.
  EXPECT_TRUE(boxes_->shown().empty());
  main.hide();
  QApplication::setActiveWindow(nullptr);
}

TEST(ErrorPrinter, PrintsCaptionDateTextAndStackOnOnePage) {
  testsupport::TempWorkDir dir;
  spool::SetOutputFolder("");
  SetInternational(Symbol("WINDOWS"));
  ASSERT_TRUE(BuiltInPrinter().IsValid());
  ErrorPrinter p("Fehler", "Fehler-Code:  OPEN ERROR\r\nDatei-Name: FORM.DBF\r\nletzte Zeile",
                 {"Aufruf-Reihenfolge: ", "Start (Zeile: 12)"}, &BuiltInPrinter());
  ASSERT_TRUE(p.IsValid());
  ASSERT_TRUE(p.Start());
  auto pages = testpdf::Words(p.OutputFile());
  ASSERT_EQ(pages.size(), 1u);
  // Words grouped into lines from top to bottom.
  std::vector<std::string> lines;
  double lastY = -1;
  for (const auto& w : pages[0]) {
    // A word whose top lies more than 2 units below the previous word's top starts a new line.
    if (lines.empty() || w.yMin > lastY + 2)
      lines.push_back(w.text);
    else
      lines.back() += " " + w.text;
    lastY = w.yMin;
  }
  ASSERT_EQ(lines.size(), 7u) << testing::PrintToString(lines);
  EXPECT_EQ(lines[0], "Fehler");
  // The date line is the date in the current date format, then " - " and an 8-character time. The
  // time is taken from the line itself because it changes from run to run.
  EXPECT_EQ(lines[1], DToC(Today()) + " - " + lines[1].substr(lines[1].size() - 8));
  EXPECT_EQ(lines[2], "Fehler-Code: OPEN ERROR");
  EXPECT_EQ(lines[3], "Datei-Name: FORM.DBF");
  EXPECT_EQ(lines[4], "letzte Zeile");
  EXPECT_EQ(lines[5], "Aufruf-Reihenfolge:");
  EXPECT_EQ(lines[6], "Start (Zeile: 12)");
  // The caption is the larger font, and lines go down the page.
  EXPECT_GT(pages[0][0].yMax - pages[0][0].yMin, pages[0].back().yMax - pages[0].back().yMin);
  // The date setting is put back, as it is global.
  SetInternational(Symbol("COMPATIBLE"));
}

TEST(WErrorDialog, ThePrintButtonPrintsAndLeavesTheDialogOpen) {
  testsupport::TempWorkDir dir;
  spool::SetOutputFolder("");
  // The device is global, so it is cleared again right after Show.
  WErrorDialog::SetPrintDevice(&BuiltInPrinter());
  WErrorDialog d(Value("Fehler-Code:  OPEN ERROR"), Value("Fehler"), Value(Array{Value("Start (Zeile: 3)")}),
                 1, 2, 3);
  QTimer::singleShot(0, [] {
    QWidget* modal = QApplication::activeModalWidget();
    ASSERT_NE(modal, nullptr);
    modal->findChild<QPushButton*>("PrintButton")->click();
    EXPECT_TRUE(modal->isVisible());
    modal->findChild<QPushButton*>("CancelButton")->click();
  });
  d.Show();
  WErrorDialog::SetPrintDevice(nullptr);
  EXPECT_EQ(d.Choice(), 3u);
  std::vector<std::string> pdfs;
  // With an empty output folder, the printed PDF lands in KWPRINT-OUT inside the work directory.
  for (const auto& f : std::filesystem::directory_iterator(dir.File("KWPRINT-OUT"))) pdfs.push_back(f.path());
  ASSERT_EQ(pdfs.size(), 1u);
  auto pages = testpdf::Words(pdfs[0]);
  ASSERT_EQ(pages.size(), 1u);
  std::string all;
  for (const auto& w : pages[0]) all += w.text + " ";
  // The message lacked its line end: its only line is printed all the same.
  EXPECT_NE(all.find("Fehler-Code: OPEN ERROR Start (Zeile: 3)"), std::string::npos) << all;
}

TEST(WErrorDialog, WithoutAnyPrinterPrintingDoesNothingAndTheDialogStaysOpen) {
  testsupport::TempWorkDir dir;
  setenv("CUPS_SERVER", "/nonexistent/cups.sock", 1);
  // With the built-in printer disabled and CUPS out of reach, no printer exists, so the
  // ErrorPrinter is invalid.
  spool::SetBuiltInPrinterEnabled(false);
  ErrorPrinter none("Fehler", "x\r\n", {});
  EXPECT_FALSE(none.IsValid());
  WErrorDialog d(Value("Fehler-Code:  OPEN ERROR\r\n"), Value("Fehler"), Value(Array{}), 1, 2, 3);
  bool openAfterPrint = false;
  QTimer::singleShot(0, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    ASSERT_NE(modal, nullptr);
    modal->findChild<QPushButton*>("PrintButton")->click();
    openAfterPrint = modal->isVisible();
    modal->findChild<QPushButton*>("RetryButton")->click();
  });
  d.Show();
  // This is enabled again right after Show so that later tests can find the built-in printer.
  spool::SetBuiltInPrinterEnabled(true);
  EXPECT_TRUE(openAfterPrint);
  EXPECT_EQ(d.Choice(), 2u);
  // Printing made no output folder at all.
  EXPECT_FALSE(dir.Exists("KWPRINT-OUT"));
}
