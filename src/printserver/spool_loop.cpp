// Starting and stopping the server, and one job per tick of the poll timer.
#include <algorithm>
#include <cerrno>

#include "errors/def_error.h"
#include "errors/error_log.h"
#include "platform/runtime/files.h"
#include "platform/runtime/international.h"
#include "platform/runtime/strings.h"
#include "platform/spool/spooler.h"
#include "printing/printer_globals.h"
#include "printserver/job_folder.h"
#include "printserver/main_dialog.h"
#include "printserver/message_boxes.h"

namespace {
constexpr uint32_t kMaxJobSeq = 0x7FFFFFFF;
const std::string kStarted = "Elindítva";
const std::string kWaitingForSpooler = "Várakozás a nyomtatásisor-kezelőre";
const std::string kFolderUnusable = "A munkamappa nem használható: ";
const std::string kNotClaimable = "Nem vehető át: ";
}  // namespace

bool MainDialog::StartServer() {
  // The folder is kept as typed (trimmed): upper-casing it would name another
  // folder on a case-sensitive file system.
  cWorkDir = rt::Trim(oSE1->Text());
  TakeRenderSettings();
  if (!rt::Trim(oPRNTIPUS->Text()).empty()) gcPrinterType = rt::Trim(oPRNTIPUS->Text());
  if (gcPrinterName.empty()) {
    ErrBox("Nincs nyomtató választva!");
    return false;
  }
  if (cWorkDir.empty()) {
    ErrBox("Nyomtató munkamappája nincs megadva!");
    return false;
  }
  cWorkDir = rt::WithTrailingSlash(cWorkDir);
  SaveParams();
  nPrinted = 0;
  nClaimed = 0;
  return true;
}

void MainDialog::TakeRenderSettings() {
  cPrnFont = rt::Trim(oCBX1->Text());
  lPrintToFile = oCB1->Checked();
  lOemCodePage = oCB2->Checked();
  nLineInterval = int(oLS->Value());
}

void MainDialog::PB3() {
  if (!StartServer()) return;
  for (auto* c : {oPB1, oFT2, oCBX1, oFT3, oSE1, oPB2, oPB3, oCB1, oCB2}) c->Disable();
  oPB4->Enable();
  for (auto* c : {oSET, oSEL, oSEB, oSER, oFT7, oFT8, oFT9, oFT10, oFT12, oLS, oPRNTIPUS}) c->Disable();
  lRunning = true;
  oFixedText11->SetText(kStarted);
  lWaitingForSpooler = false;
  cFolderProblem.clear();
  oStuckJobs.Clear();
  oFolderWatch = FolderWatch();
  oWriteWatch.Watch(cWorkDir);
  UpdateStat();
  nTimerId = SetTimer(kPollTimer, nTickInterval);
  WatchJobFolder();
}

void MainDialog::PB4() {
  if (!lRunning) return;
  KillTimer(kPollTimer);
  nTimerId = 0;
  hPrnDC = nullptr;
  for (auto* c : {oPB1, oFT2, oCBX1, oFT3, oSE1, oPB2, oPB3}) c->Enable();
  oPB4->Disable();
  for (auto* c : {oCB1, oCB2, oSET, oSEL, oSEB, oSER, oPRNTIPUS, oFT7, oFT8, oFT9, oFT10, oFT12, oLS}) c->Enable();
  oFixedText11->SetText("Leállítva");
  oWriteWatch.Stop();
  oJobNotifier.Remove();
  lRunning = false;
}

void MainDialog::Tick() {
  if (!FolderUsable() || !SpoolerBack()) return;
  std::string name = GetNextFile();
  if (name.empty()) return;
  std::string companion = rt::Trim(name);
  companion = companion.substr(0, companion.size() - 3) + "prn";
  spool::ClearFailure();
  const uint64_t bytes = uint64_t(std::max<int64_t>(0, rt::FileSize(name)));
  nJobPages = 0;
  if (PrintUSB(name)) {
    rt::EraseRegular(name);
    rt::EraseRegular(companion);
    ++nPrinted;
    RecordJob(JobOutcome::Printed, bytes, nJobPages);
  } else if (SpoolerGone()) {
    PutJobBack(name);
    RecordJob(JobOutcome::Waiting, bytes, 0, "", spool::LastFailure().reason);
  } else {
    std::string kept = KeepFailedJob(name);
    rt::EraseRegular(companion);
    std::string reason = spool::LastFailure().reason;
    RecordJob(JobOutcome::Kept, bytes, 0, kept, reason.empty() ? "not printed on printer '" + gcPrinterName + "'" : reason);
  }
  UpdateStat();
}

std::string MainDialog::GetNextFile() {
  // An unchanged folder without jobs is not listed again (idle cost of large
  // folders), where its time stamp shows every new file.
  const bool mayHaveJobs = oFolderWatch.MayHaveNewJobs(cWorkDir);
  if (!mayHaveJobs && !lListEveryTick) return "";
  std::vector<std::string> claims = ListClaimFiles(cWorkDir);
  std::vector<std::string> jobs = ListJobFiles(cWorkDir);
  oFolderWatch.Listed(!jobs.empty() || !claims.empty());

  // A claim that no process holds open was left by a server that ended
  // before it had printed it: it is printed now (better a rare second copy
  // than a lost job).
  for (const std::string& claim : claims) {
    if (!IsFileFree(cWorkDir + claim, &oWriteWatch)) continue;
    cJobName = claim;
    ++nClaimed;
    UpdateStat();
    LogServerEvent("GetNextFile", "Claim " + claim + " was left by a server that ended before printing it; printing it now",
                   cWorkDir + claim);
    return cWorkDir + claim;
  }
  if (jobs.empty()) return "";

  // The claim numbers run from 1 to 0x7FFFFFFF and then start again at 1.
  nJobSeq = nJobSeq >= kMaxJobSeq ? 1 : nJobSeq + 1;
  bool unsure = false;
  std::string job;
  for (const std::string& name : jobs) {
    if (oStuckJobs.IsStuck(cWorkDir, name)) continue;
    if (IsFileFree(cWorkDir + name, &oWriteWatch, &unsure)) {
      job = name;
      break;
    }
  }
  if (unsure && !lUnsureWarned) {
    lUnsureWarned = true;
    LogServerEvent("GetNextFile",
                   "Writers of other users cannot be seen in " + cWorkDir +
                       " (no lease capability, no folder watch): a job is taken once it stayed unchanged for 5 seconds",
                   cWorkDir);
  }
  if (job.empty()) return "";
  return ClaimJob(job);
}

// Claims a job by renaming it to the next claim name in the same folder: the
// rename is atomic, so a claim file is always whole and takes no room.
std::string MainDialog::ClaimJob(const std::string& job) {
  cJobName = job;
  std::string claim = cWorkDir + rt::Hex8(nJobSeq) + ".$$$";
  ++nClaimed;
  UpdateStat();
  if (rt::Exists(claim)) return "";
  if (rt::RenameNoReplace(cWorkDir + job, claim)) return claim;
  const int error = errno;
  // The claim name was taken or the job went meanwhile: a later tick.
  if (error == EEXIST || error == ENOENT) return "";
  // The job may not be renamed here (another owner in a shared folder, no
  // right to change the folder): it stays until it or the folder changes.
  if (oStuckJobs.Remember(cWorkDir, job)) {
    const std::string reason = rt::FileErrorText(error);
    oFixedText11->SetText(kNotClaimable + job);
    LogServerEvent("GetNextFile", "Job " + job + " cannot be taken from " + cWorkDir + ": " + reason +
                                      "; it stays until it or the folder changes",
                   cWorkDir + job);
  }
  return "";
}

bool MainDialog::FolderUsable() {
  const int problem = rt::FolderProblem(cWorkDir);
  if (problem == 0) {
    if (!cFolderProblem.empty()) {
      // Usable again: looked at afresh.
      cFolderProblem.clear();
      oFixedText11->SetText(kStarted);
      oFolderWatch = FolderWatch();
      oWriteWatch.Watch(cWorkDir);
      WatchJobFolder();
    }
    return true;
  }
  const std::string reason = rt::FileErrorText(problem);
  if (cFolderProblem != reason) {
    cFolderProblem = reason;
    oFixedText11->SetText(kFolderUnusable + reason);
    LogServerEvent("GetNextFile",
                   "The work folder " + cWorkDir + " cannot be used: " + reason + "; jobs are taken as soon as it can",
                   cWorkDir);
  }
  oWriteWatch.Stop();
  return false;
}

bool MainDialog::SpoolerBack() {
  if (!lWaitingForSpooler) return true;
  switch (spool::PrinterAvailability(gcPrinterName)) {
    case spool::Availability::SpoolerDown:
    case spool::Availability::NotAccepting:
      return false;
    default:
      lWaitingForSpooler = false;
      oFixedText11->SetText(kStarted);
      return true;
  }
}

// Did the job fail because the spooler as a whole cannot take jobs now (not
// running, restarting, the queue not accepting)? Then it is waited for: one
// record per outage.
bool MainDialog::SpoolerGone() {
  const spool::Failure failure = spool::LastFailure();
  const spool::Availability now = spool::PrinterAvailability(gcPrinterName);
  const bool gone = failure.kind == spool::Failure::Unavailable || now == spool::Availability::SpoolerDown ||
                    now == spool::Availability::NotAccepting;
  if (!gone) return false;
  lWaitingForSpooler = true;
  oFixedText11->SetText(kWaitingForSpooler);
  std::string reason = failure.reason;
  if (reason.empty()) reason = now == spool::Availability::NotAccepting ? "the queue does not accept jobs" : "no answer";
  LogServerEvent("PrintUSB", "The spooler cannot take jobs for printer '" + gcPrinterName + "' (" + reason +
                                 "); job " + cJobName + " waits in " + cWorkDir + " until it can",
                 cWorkDir + cJobName);
  return true;
}

void MainDialog::PutJobBack(const std::string& claim) {
  // A claim that was recovered has no other name; one whose job name was
  // taken meanwhile stays a claim and is printed as one.
  if (cJobName != claim.substr(cWorkDir.size())) rt::RenameNoReplace(claim, cWorkDir + cJobName);
}

std::string MainDialog::KeepFailedJob(const std::string& claim) {
  std::string kept = FailedJobName(cWorkDir, cJobName);
  if (!rt::RenameNoReplace(claim, cWorkDir + kept)) kept = claim.substr(cWorkDir.size());
  oFixedText11->SetText("Hiba: " + cJobName);
  std::string reason = spool::LastFailure().reason;
  LogServerEvent("PrintUSB", "Job " + cJobName + " could not be printed on printer '" + gcPrinterName + "'; kept as " +
                                 kept + (reason.empty() ? "" : " (" + reason + ")"),
                 cWorkDir + kept);
  return kept;
}

void MainDialog::UpdateStat() {
  std::string text;
  text += " Nyomtató: " + gcPrinterName + "\r\n";
  text += " Font: \r\n";
  text += " Mappa: " + cWorkDir + "\r\n";
  text += " Nyomtatva: " + std::to_string(nPrinted) + "/" + std::to_string(nClaimed) + "\r\n";
  text += " Idő: " + rt::TimeText() + "\r\n";
  oME1->SetText(text);
  repaint();
}

void MainDialog::LogServerEvent(const std::string& operation, const std::string& description,
                                const std::string& fileName) {
  rt::Error error;
  error.SubSystem = "Spool";
  error.GenCode = rt::EG_PRINT;
  error.Severity = 2;
  error.Operation = operation;
  error.Description = description;
  error.FileName = fileName;
  error.FuncSym = rt::Symbol(operation);
  auto log = errors::ErrorLogOpen();
  if (log.valid()) errors::ErrorLogWrite(log, errors::ErrorText(error), error);
}
