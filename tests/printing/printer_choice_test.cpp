// Printer enumeration and printer choice against the private cupsd, and the
// text-file printer on its PDF queue.
#include <cups/cups.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "cups/capture.h"
#include "platform/print/pdf_words.h"
#include "platform/runtime/error.h"
#include "platform/spool/spooler.h"
#include "printing/file_printer.h"
#include "printing/printer_choice.h"
#include "printing/printer_globals.h"
#include "printing/printers_enum.h"
#include "printing/raw_data_to_printer.h"
#include "support/scripted_boxes.h"
#include "support/scripted_print_dialogs.h"
#include "support/work_dir.h"

namespace {

// Adds a capture queue to the private cupsd for the length of a test.
class ExtraQueue {
 public:
  // Builds an lpadmin command that adds an enabled (-E) queue whose device is the capture backend,
  // writing under CupsDir()/out/<name>. The name and the description sit inside single quotes in a
  // shell command. ok_ is true only when the command exits with status 0.
  explicit ExtraQueue(const std::string& name, const std::string& description = "extra") : name_(name) {
    std::string cmd = "lpadmin -p '" + name + "' -E -v 'capture:" + testcups::CupsDir() + "out/" + name +
                      "' -D '" + description + "' >/dev/null 2>&1";
    ok_ = std::system(cmd.c_str()) == 0;
  }
  // Removes the queue with lpadmin -x even when the constructor's command failed. Output is
  // discarded, so tearing down a queue that was never added stays quiet.
  ~ExtraQueue() { std::system(("lpadmin -x '" + name_ + "' >/dev/null 2>&1").c_str()); }
  bool ok() const { return ok_; }

 private:
  std::string name_;
  bool ok_ = false;
};

// Records the general codes of the errors raised while it lives.
class ErrorRecorder {
 public:
  // SetErrorBlock returns the handler it replaces; keeping it in old_ lets the destructor put it
  // back, so recorders can nest and later tests see the usual handler. The block records the
  // GenCode of the rt::Error passed as its first argument and answers with a false rt::Value.
  ErrorRecorder() {
    old_ = rt::SetErrorBlock(rt::CodeBlock([this](const std::vector<rt::Value>& a) -> rt::Value {
      codes.push_back(std::dynamic_pointer_cast<rt::Error>(a.at(0).AsObject())->GenCode);
      return rt::Value(false);
    }));
  }
  ~ErrorRecorder() { rt::SetErrorBlock(old_); }
  std::vector<uint32_t> codes;

 private:
  rt::Value old_;
};

// No spooler and no built-in printer while it lives.
class NoPrinters {
 public:
  // noSpooler_ is constructed before this body runs and destroyed after the destructor's body. The
  // spooler is therefore off for the whole lifetime, and the built-in printer is switched back on
  // before the spooler returns.
  NoPrinters() { spool::SetBuiltInPrinterEnabled(false); }
  ~NoPrinters() { spool::SetBuiltInPrinterEnabled(true); }

 private:
  testcups::NoSpooler noSpooler_;
};

// Printer indices are 1-based and run to NumOfPrinters(), so 0 can mean "not found"; callers test
// the result as a truth value.
size_t IndexOf(const PrintersEnum& e, const std::string& name) {
  for (size_t i = 1; i <= e.NumOfPrinters(); ++i)
    if (e.PrinterName(i) == name) return i;
  return 0;
}

}  // namespace

TEST(PrintersEnum, LevelTwoCarriesTheSpoolersProperties) {
  gui::ScopedScriptedBoxes boxes;
  // The default constructor enumerates at level 2. The private cupsd has rawcap and pdfcap, and
  // the built-in printer is added as well, hence at least three entries.
  PrintersEnum e;
  EXPECT_EQ(e.Level(), 2);
  ASSERT_GE(e.NumOfPrinters(), 3u);
  const size_t raw = IndexOf(e, "rawcap"), pdf = IndexOf(e, "pdfcap"),
               own = IndexOf(e, spool::kBuiltInPrinter);
  ASSERT_TRUE(raw && pdf && own);
  EXPECT_EQ(own, e.NumOfPrinters());  // the built-in printer comes last
  EXPECT_EQ(e.PortName(raw), "capture:" + testcups::CupsDir() + "out/rawcap");
  EXPECT_EQ(e.PrinterDriverPort(raw), e.PortName(raw));
  EXPECT_EQ(e.Comment(raw), "Raw capture queue");
  EXPECT_EQ(e.Location(raw), "test spooler");
  EXPECT_FALSE(e.DriverName(raw).empty());
  // Description joins name, driver name and comment with commas, e.g. "rawcap,<driver>,Raw capture
  // queue".
  EXPECT_EQ(e.Description(raw), "rawcap," + e.DriverName(raw) + ",Raw capture queue");
  EXPECT_EQ(e.Flags(raw), 0u);
  EXPECT_EQ(e.Status(raw), 0u);
  EXPECT_EQ(e.Jobs(raw), 0u);
  // pdfcap is the default queue of the private cupsd, so only it carries the default attribute.
  EXPECT_TRUE(e.Attributes(pdf) & spool::kAttrDefault);
  EXPECT_FALSE(e.Attributes(raw) & spool::kAttrDefault);
  EXPECT_EQ(e.DataType(raw), "");
  EXPECT_EQ(e.DevMode(raw), nullptr);
  EXPECT_EQ(e.PortName(own), "file:" + spool::OutputFolder());
  // PrinterName() without an index gives the same name as index 1.
  EXPECT_EQ(e.PrinterName(), e.PrinterName(1));
  EXPECT_TRUE(boxes->shown().empty());
}

TEST(PrintersEnum, LevelOneFillsItsOwnListsOnly) {
  gui::ScopedScriptedBoxes boxes;
  ErrorRecorder errors;
  // Level 1 fills flags, names, comments and descriptions only. Driver, attributes and location
  // read as empty without any error, while PortName has no list to read from.
  PrintersEnum e(1);
  EXPECT_EQ(e.Level(), 1);
  ASSERT_GE(e.NumOfPrinters(), 3u);
  const size_t raw = IndexOf(e, "rawcap");
  ASSERT_TRUE(raw);
  EXPECT_NE(e.Flags(raw), 0u);
  EXPECT_EQ(e.Comment(raw), "Raw capture queue");
  EXPECT_EQ(e.Description(raw).rfind("rawcap,", 0), 0u);
  EXPECT_EQ(e.DriverName(1), "");
  EXPECT_EQ(e.Attributes(1), 0u);
  EXPECT_EQ(e.Location(1), "");
  // Checked before the PortName call, this proves that the empty level-2 fields above raised
  // nothing; the next call then adds exactly one EG_BOUND.
  EXPECT_TRUE(errors.codes.empty());
  EXPECT_EQ(e.PortName(1), "");  // no port list at level 1: an array-access error
  EXPECT_EQ(errors.codes, std::vector<uint32_t>{rt::EG_BOUND});
  // Any level but 1 is level 2.
  for (int level : {0, 2, 3, -1}) {
    // Refresh(level) re-enumerates in place and takes the new level: 0, 3 and -1 all act as 2, so
    // the port list is back.
    e.Refresh(level);
    EXPECT_EQ(e.Level(), 2);
    EXPECT_EQ(e.PortName(IndexOf(e, "rawcap")), "capture:" + testcups::CupsDir() + "out/rawcap");
  }
  EXPECT_TRUE(boxes->shown().empty());
}

TEST(PrintersEnum, IndexOutsideTheListIsAnArrayAccessError) {
  ErrorRecorder errors;
  PrintersEnum e;
  const size_t n = e.NumOfPrinters();
  // Index n + 1, index 0 (below the 1-based range) and index n + 5 each give an empty or zero
  // value and exactly one EG_BOUND, three in all.
  EXPECT_EQ(e.PrinterName(n + 1), "");
  EXPECT_EQ(e.Jobs(0), 0u);
  EXPECT_EQ(e.Comment(n + 5), "");
  EXPECT_EQ(errors.codes, (std::vector<uint32_t>{rt::EG_BOUND, rt::EG_BOUND, rt::EG_BOUND}));
}

TEST(PrintersEnum, NoPrinterAtAllGivesEmptyListsAndNoMessage) {
  gui::ScopedScriptedBoxes boxes;
  NoPrinters none;
  for (int level : {1, 2}) {
    // With neither spooler nor built-in printer, both levels list nothing. The recorder is created
    // after the enumeration, so only the PrinterName() call below is counted; enumerating an empty
    // list raises no error.
    PrintersEnum e(level);
    EXPECT_EQ(e.NumOfPrinters(), 0u);
    ErrorRecorder errors;
    EXPECT_EQ(e.PrinterName(), "");
    EXPECT_EQ(errors.codes, std::vector<uint32_t>{rt::EG_BOUND});
  }
  EXPECT_TRUE(boxes->shown().empty());
}

TEST(PrintersEnum, RefreshShowsANewPrinterAndManyPrintersAreListedWhole) {
  PrintersEnum e;
  const uint32_t before = e.NumOfPrinters();
  EXPECT_EQ(IndexOf(e, "added"), 0u);
  {
    // Well over 3 KB of printer data.
    std::vector<std::unique_ptr<ExtraQueue>> queues;
    const std::string longText(200, 'd');
    for (int i = 0; i < 15; ++i) {
      queues.push_back(std::make_unique<ExtraQueue>("many" + std::to_string(i), longText));
      ASSERT_TRUE(queues.back()->ok());
    }
    ExtraQueue added("added", "");
    ASSERT_TRUE(added.ok());
    // `added` exists in CUPS now, but e was enumerated before and keeps its old list until
    // Refresh.
    EXPECT_EQ(IndexOf(e, "added"), 0u);  // the snapshot does not follow
    e.Refresh();
    // 16 = the 15 "many" queues + "added".
    EXPECT_EQ(e.NumOfPrinters(), before + 16);
    const size_t i = IndexOf(e, "added");
    ASSERT_NE(i, 0u);
    // An empty comment leaves the description ending in a comma.
    EXPECT_EQ(e.Comment(i), "");
    EXPECT_EQ(e.Description(i), "added," + e.DriverName(i) + ",");
    for (int k = 0; k < 15; ++k) EXPECT_EQ(e.Comment(IndexOf(e, "many" + std::to_string(k))), longText);
  }
  // The block's ExtraQueue destructors have removed all 16 queues, so a refresh returns to the
  // starting count.
  e.Refresh();
  EXPECT_EQ(e.NumOfPrinters(), before);
  EXPECT_EQ(IndexOf(e, "added"), 0u);
}

TEST(PrintersEnum, MemoryFailureIsShownInGerman) {
  gui::ScopedScriptedBoxes boxes;
  // The second argument supplies the printer records. Throwing std::bad_alloc from it leaves an
  // empty list and exactly one OK box, whose text and title are checked word for word.
  PrintersEnum e(2, []() -> std::vector<spool::PrinterRecord> { throw std::bad_alloc(); });
  EXPECT_EQ(e.NumOfPrinters(), 0u);
  ASSERT_EQ(boxes->shown().size(), 1u);
  EXPECT_EQ(
      boxes->shown()[0].text,
      "Die Reservierung von Arbeitsspeicher ist fehlgeschlage (1) !\r\nBeenden Sie das Programm sofort !");
  EXPECT_EQ(boxes->shown()[0].title, "PrintersEnum:Refresh =>MemAlloc ptrBuff 1");
  EXPECT_EQ(boxes->shown()[0].buttons, gui::MB_OK);
}

TEST(PrinterChoice, DefaultPrinterBlocksAreTheCallers) {
  HDEVMODE a = KwGetDefaultPrinter();
  HDEVMODE b = KwGetDefaultPrinter();
  ASSERT_TRUE(a && b);
  // Each KwGetDefaultPrinter call hands out a block of its own: the two get() pointers differ.
  EXPECT_NE(a.get(), b.get());  // two calls, two blocks
  EXPECT_STREQ(a->dmDeviceName, "pdfcap");
  EXPECT_EQ(DeviceNameOf(*b), "pdfcap");
  NoPrinters none;
  // With no spooler and no built-in printer there is no default, and the call gives nullptr.
  EXPECT_EQ(KwGetDefaultPrinter(), nullptr);
}

TEST(PrinterChoice, PrintDialogGivesTheChosenPrinterOrNothing) {
  gui::ScopedScriptedPrintDialogs dialogs;
  // Scripted answers are used one per KwPrintDialog call: first a cancel (nullptr), then rawcap.
  // shown() then holds both dialogs, and index 1 is the accepted one.
  dialogs->Cancel();
  EXPECT_EQ(KwPrintDialog(), nullptr);
  dialogs->Choose("rawcap");
  HDEVMODE chosen = KwPrintDialog();
  ASSERT_TRUE(chosen);
  EXPECT_STREQ(chosen->dmDeviceName, "rawcap");
  ASSERT_EQ(dialogs->shown().size(), 2u);
  EXPECT_EQ(dialogs->shown()[1].owner, nullptr);  // owned by the topmost window
  EXPECT_FALSE(dialogs->shown()[1].pageNumbers);
  EXPECT_FALSE(dialogs->shown()[1].selection);
  // An empty choice stands for "print to file", which maps to the built-in printer.
  dialogs->Choose("");  // "print to file": the built-in printer
  EXPECT_EQ(DeviceNameOf(*KwPrintDialog()), spool::kBuiltInPrinter);
}

TEST(PrinterChoice, LongPrinterNamesAreCutInTheRecordButStillPrint) {
  testsupport::TempWorkDir dir;
  const std::string longName = "a_queue_with_a_name_of_forty_characters";
  // The assertion pins the length at 39 characters. That is longer than the 31 characters the
  // record's device name keeps.
  ASSERT_EQ(longName.size(), 39u);
  ExtraQueue queue(longName);
  ASSERT_TRUE(queue.ok());
  gui::ScopedScriptedPrintDialogs dialogs;
  dialogs->Choose(longName);
  // A non-zero call count with a name already set makes LookUpPrinter(false, …) take the scripted
  // dialog's choice rather than the default. The record is cut to 31 characters, while
  // gcPrinterName gets the full name.
  gnPrnInfoCalls = 1;
  gcPrinterName = "pdfcap";
  HDEVMODE block = LookUpPrinter(false, nullptr);
  ASSERT_TRUE(block);
  EXPECT_EQ(std::string(block->dmDeviceName), longName.substr(0, 31));
  EXPECT_EQ(gcPrinterName, longName);
  dir.Write("job.prn", "raw\f");
  int fd = open(dir.File("job.prn").c_str(), O_RDONLY);
  // The full name from gcPrinterName, not the cut record, is what reaches CUPS; the raw bytes
  // arrive unchanged.
  EXPECT_TRUE(RawDataToPrinter(gcPrinterName, "Zozadodeded nyomtatás", fd));
  close(fd);
  std::string arrived;
  ASSERT_TRUE(testcups::WaitForJob(longName, spool::LastJob().jobId, &arrived));
  EXPECT_EQ(arrived, "raw\f");
  // Resets the globals so later tests start from a first call with no name.
  gcPrinterName.clear();
  gnPrnInfoCalls = 0;
}

TEST(PrinterChoice, LookUpTakesTheDefaultOnceAndTheDialogsChoiceLater) {
  gui::ScopedScriptedPrintDialogs dialogs;
  struct Step {
    const char* what;
    bool lDefault;
    // nameBefore and nameAfter are gcPrinterName around the call; gotBlock tells whether a record
    // came back.
    std::string dialogAnswer;  // "-" = cancel
    std::string nameBefore;
    bool gotBlock;
    std::string nameAfter;
  };
  // Trace: the first call with lDefault and no name takes the default pdfcap. A cancelled dialog
  // returns nothing and keeps pdfcap. Later dialog answers replace the name, including a switch
  // back to pdfcap.
  const Step steps[] = {
      {"first call, no name: the default printer", true, "", "", true, "pdfcap"},
      {"dialog cancelled: name unchanged", false, "-", "pdfcap", false, "pdfcap"},
      {"dialog, the same printer", false, "pdfcap", "pdfcap", true, "pdfcap"},
      {"dialog, another printer", false, "rawcap", "pdfcap", true, "rawcap"},
      {"dialog, back to the first", false, "pdfcap", "rawcap", true, "pdfcap"},
  };
  gnPrnInfoCalls = 0;
  gcPrinterName.clear();
  int calls = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    EXPECT_EQ(gcPrinterName, s.nameBefore);
    if (!s.lDefault) {
      if (s.dialogAnswer == "-")
        dialogs->Cancel();
      else
        dialogs->Choose(s.dialogAnswer);
    }
    HDEVMODE block = LookUpPrinter(s.lDefault, nullptr);
    EXPECT_EQ(block != nullptr, s.gotBlock);
    // gnPrnInfoCalls grows by one on every call, including the cancelled one.
    EXPECT_EQ(gnPrnInfoCalls, ++calls);
    EXPECT_EQ(gcPrinterName, s.nameAfter);
  }
  // A name from the settings file is kept on the first call.
  gnPrnInfoCalls = 0;
  // With the counter at 0 and a name already set, the first default call keeps that name instead
  // of taking pdfcap.
  gcPrinterName = "rawcap";
  EXPECT_TRUE(LookUpPrinter(true, nullptr));
  EXPECT_EQ(gcPrinterName, "rawcap");
  // No default printer: nothing, the name stays.
  {
    NoPrinters none;
    gnPrnInfoCalls = 0;
    gcPrinterName.clear();
    // With no default printer the first call gives nothing and gcPrinterName stays empty.
    EXPECT_EQ(LookUpPrinter(true, nullptr), nullptr);
    EXPECT_EQ(gcPrinterName, "");
  }
  // Leaves the globals as a first call expects them.
  gnPrnInfoCalls = 0;
  gcPrinterName.clear();
}

TEST(PrinterChoice, SetDefaultPrinterChangesTheSpoolersDefault) {
  HDEVMODE current = KwGetDefaultPrinter();
  ASSERT_TRUE(current);
  // A known queue becomes the CUPS default. An unknown name fails, and so does the built-in
  // printer while CUPS is reachable; neither failure changes the default.
  EXPECT_TRUE(SetDefaultPrinter("rawcap", current.get()));
  EXPECT_EQ(DeviceNameOf(*KwGetDefaultPrinter()), "rawcap");
  EXPECT_FALSE(SetDefaultPrinter("nincs-ilyen", nullptr));
  EXPECT_FALSE(SetDefaultPrinter(spool::kBuiltInPrinter, nullptr));  // CUPS has a default
  EXPECT_EQ(DeviceNameOf(*KwGetDefaultPrinter()), "rawcap");
  // Restores pdfcap as the default, which the other tests expect.
  EXPECT_TRUE(SetDefaultPrinter("pdfcap", nullptr));
  EXPECT_EQ(DeviceNameOf(*KwGetDefaultPrinter()), "pdfcap");
}

TEST(FilePrinterCups, JobOnTheDefaultPrinterArrivesAsPdf) {
  testsupport::TempWorkDir dir;
  const std::string out = testcups::CupsDir() + "out/pdfcap";
  const std::set<std::string> before = testcups::FileNames(out);
  dir.Write("U0001.PRN", "Elso sor\r\n  masodik\r\n\fharmadik\r\n");
  // The device names no existing printer, so FilePrinter falls back to the default queue, pdfcap.
  print::PrintingDevice notValid("nincs-ilyen");  // not a printer: the default one
  FilePrinter printer(dir.File("U0001.PRN"), &notValid, "Zozadodeded nyomtatás");
  ASSERT_TRUE(printer.IsValid());
  EXPECT_EQ(printer.PrinterName(), "pdfcap");
  ASSERT_TRUE(printer.Start());
  // WaitForNewFile looks for a file in the queue's output folder that is not in the `before` set,
  // so output from earlier jobs is not mistaken for this one.
  const std::string arrived = testcups::WaitForNewFile(out, before);
  ASSERT_FALSE(arrived.empty());
  // The form feed before "harmadik" starts page 2; the first two lines share page 1.
  EXPECT_EQ(testpdf::PageCount(arrived), 2);
  EXPECT_NE(testpdf::LayoutText(arrived, 1).find("Elso sor"), std::string::npos);
  EXPECT_NE(testpdf::LayoutText(arrived, 1).find("masodik"), std::string::npos);
  EXPECT_NE(testpdf::LayoutText(arrived, 2).find("harmadik"), std::string::npos);
}

TEST(PrinterChoice, QtPrintDialogIsShownModalAndAnswers) {
  // The real dialog, closed by a timer as an operator would: accepted, it
  // gives the printer it showed (the default one); rejected, nothing.
  ASSERT_NE(dynamic_cast<gui::QtPrintDialogs*>(&gui::PrintDialogs()), nullptr);
  for (bool accept : {true, false}) {
    SCOPED_TRACE(accept ? "accepted" : "cancelled");
    bool seen = false;
    // KwPrintDialog blocks in the modal dialog's event loop, so the 200 ms timer fires while the
    // dialog is up. It accepts or rejects the active modal dialog, and `seen` proves one was
    // shown.
    QTimer::singleShot(200, [&] {
      if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        seen = true;
        if (accept)
          dialog->accept();
        else
          dialog->reject();
      }
    });
    HDEVMODE chosen = KwPrintDialog();
    EXPECT_TRUE(seen);
    if (accept) {
      ASSERT_TRUE(chosen);
      EXPECT_EQ(DeviceNameOf(*chosen), "pdfcap");
    } else {
      EXPECT_EQ(chosen, nullptr);
    }
  }
}

TEST(PrinterChoice, WithoutASpoolerTheBuiltInPrinterIsTheDefault) {
  testcups::NoSpooler none;
  // NoSpooler alone leaves the built-in printer on, making it the default and the only printer
  // listed.
  HDEVMODE def = KwGetDefaultPrinter();
  ASSERT_TRUE(def);
  EXPECT_EQ(DeviceNameOf(*def), spool::kBuiltInPrinter);
  EXPECT_TRUE(SetDefaultPrinter(spool::kBuiltInPrinter, def.get()));
  // With the spooler gone, a CUPS queue cannot become the default.
  EXPECT_FALSE(SetDefaultPrinter("pdfcap", def.get()));  // not reachable now
  PrintersEnum e;
  ASSERT_EQ(e.NumOfPrinters(), 1u);
  EXPECT_EQ(e.PrinterName(1), spool::kBuiltInPrinter);
  EXPECT_TRUE(e.Attributes(1) & spool::kAttrDefault);
}
