// Starting and stopping the server, and one tick of the job loop per tick of
// the poll timer, shown in the status line and the statistics.
#include "errors/def_error.h"
#include "platform/runtime/international.h"
#include "platform/runtime/journal.h"
#include "platform/runtime/strings.h"
#include "printing/printer_globals.h"
#include "printserver/internal/message_boxes.h"
#include "printserver/main_dialog.h"

using status_text::kStarted;
using status_text::kStopped;

// The controls are copied into the members before anything is checked, so a refused start still
// leaves cWorkDir, the render settings and the printer type updated. A blank type field keeps the
// previous gcPrinterType.
bool MainDialog::StartServer() {
  // The folder is kept as typed (trimmed): upper-casing it would name another
  // folder on a case-sensitive file system.
  cWorkDir = rt::Trim(oSE1->Text());
  TakeRenderSettings();
  if (!rt::Trim(oPRNTIPUS->Text()).empty()) gcPrinterType = rt::Trim(oPRNTIPUS->Text());
  // gcPrinterName is not read from a control here; it keeps whatever was last set, for example by
  // LoadParams.
  if (gcPrinterName.empty()) {
    ErrBox("Nincs nyomtató választva!");
    return false;
  }
  if (cWorkDir.empty()) {
    ErrBox("Nyomtató munkamappája nincs megadva!");
    return false;
  }
  // The slash is added only after the empty check and before saving, so the settings file stores
  // the folder with its trailing slash.
  cWorkDir = rt::WithTrailingSlash(cWorkDir);
  SaveParams();
  oJobLoop.Start(JobLoopSettings{cWorkDir, gcPrinterName, gcPrinterType, rt::WorkDir()});
  return true;
}

void MainDialog::TakeRenderSettings() {
  cPrnFont = rt::Trim(oCBX1->Text());
  lPrintToFile = oCB1->Checked();
  lOemCodePage = oCB2->Checked();
  nLineInterval = int(oLS->Value());
}

// A refused start leaves every control as it was. The timer is set before the folder watch because
// JobArrived does nothing while nTimerId is 0.
void MainDialog::PB3() {
  if (!StartServer()) return;
  for (auto* c : {oPB1, oFT2, oCBX1, oFT3, oSE1, oPB2, oPB3, oCB1, oCB2}) c->Disable();
  oPB4->Enable();
  for (auto* c : {oSET, oSEL, oSEB, oSER, oFT7, oFT8, oFT9, oFT10, oFT12, oLS, oPRNTIPUS}) c->Disable();
  lRunning = true;
  oFixedText11->SetToolTip("");
  oFixedText11->SetText(kStarted);
  UpdateStat();
  nTimerId = SetTimer(kPollTimer, nTickInterval);
  WatchJobFolder();
}

// A second stop is ignored. Clearing nTimerId stops a late JobArrived from setting the timer
// again, and lRunning falls only after the loop and the watch are stopped.
void MainDialog::PB4() {
  if (!lRunning) return;
  KillTimer(kPollTimer);
  nTimerId = 0;
  hPrnDC = nullptr;
  for (auto* c : {oPB1, oFT2, oCBX1, oFT3, oSE1, oPB2, oPB3}) c->Enable();
  oPB4->Disable();
  for (auto* c : {oCB1, oCB2, oSET, oSEL, oSEB, oSER, oPRNTIPUS, oFT7, oFT8, oFT9, oFT10, oFT12, oLS})
    c->Enable();
  oFixedText11->SetToolTip("");
  oFixedText11->SetText(kStopped);
  oJobLoop.Stop();
  oJobNotifier.Remove();
  lRunning = false;
}

// The printer is handed to the loop on every tick, so a new gcPrinterName or gcPrinterType reaches
// the next job without a restart.
void MainDialog::Tick() {
  oJobLoop.SetListEveryTick(lListEveryTick);
  oJobLoop.UsePrinter(gcPrinterName, gcPrinterType);
  ShowTick(oJobLoop.Tick());
}

std::string MainDialog::GetNextFile() {
  oJobLoop.UsePrinter(gcPrinterName, gcPrinterType);
  TickReport report;
  std::string claim = oJobLoop.GetNextFile(report);
  ShowTick(report);
  return claim;
}

bool MainDialog::PrintUSB(const std::string& claimedPath) {
  oJobLoop.UsePrinter(gcPrinterName, gcPrinterType);
  return oJobLoop.PrintUSB(claimedPath).Accepted();
}

void MainDialog::ShowTick(const TickReport& report) {
  if (report.statusChanged) {
    // The status line is short; the tooltip and the journal have it all.
    oFixedText11->SetToolTip(report.statusDetail);
    oFixedText11->SetText(report.status);
    if (!report.statusDetail.empty()) rt::JournalLine(rt::JournalPriority::Notice, report.statusDetail);
  }
  for (const JobHistoryEntry& entry : report.finished)
    rt::JournalLine(
        entry.outcome == JobOutcome::Printed ? rt::JournalPriority::Info : rt::JournalPriority::Warning,
        JobHistoryLine(entry));
  // UpdateStat rebuilds the whole text and repaints, so it runs only when the counts have changed.
  if (report.countsChanged) UpdateStat();
}

void MainDialog::UpdateStat() {
  std::string text;
  text += " Nyomtató: " + gcPrinterName + "\r\n";
  text += " Font: \r\n";
  text += " Mappa: " + cWorkDir + "\r\n";
  text +=
      " Nyomtatva: " + std::to_string(oJobLoop.Printed()) + "/" + std::to_string(oJobLoop.Claimed()) + "\r\n";
  text += " Idő: " + rt::TimeText() + "\r\n";
  oME1->SetText(text);
  repaint();
}
