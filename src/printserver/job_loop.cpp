#include "printserver/job_loop.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>

#include "errors/error_log.h"
#include "platform/print/printing_device.h"
#include "platform/print/temp_files.h"
#include "platform/runtime/error.h"
#include "platform/runtime/file_lock.h"
#include "platform/runtime/strings.h"
#include "printing/file_printer.h"
#include "printing/printer_globals.h"
#include "printing/raw_data_to_printer.h"

namespace {

constexpr uint32_t kMaxJobSeq = 0x7FFFFFFF;
const char* const kDocName = "Zozadodeded nyomtatás";
// The job's own name, kept with the claim file where the file system keeps
// notes, so that a claim taken over after a crash is logged under it.
const char* const kJobNameNote = "rivodiva.job";
// Jobs at the spooler asked about per tick; the rest wait for later ticks.
constexpr size_t kFollowedPerTick = 16;
// History lines kept for a log that cannot be written; older ones are dropped.
constexpr size_t kMostUnwritten = 10000;

using namespace status_text;

// The operator reads Hungarian: the system's usual reasons in words.
std::string HungarianReason(int error) {
  switch (error) {
    case ENOENT:
      return "nem létezik";
    case ENOTDIR:
      return "nem mappa";
    case EACCES:
    case EPERM:
      return "nincs hozzá jogosultság";
    case EROFS:
      return "csak olvasható";
    case ENOSPC:
    case EDQUOT:
      return "betelt a lemez";
    case EIO:
      return "lemezhiba";
    case ENAMETOOLONG:
      return "túl hosszú név";
    case ELOOP:
      return "hurkot képező hivatkozás";
    default:
      return "rendszerhiba " + std::to_string(error);
  }
}

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::string Companion(const std::string& claim) {
  std::string name = rt::Trim(claim);
  return name.substr(0, name.size() - 3) + "prn";
}

std::string FileName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The document name of a job's spooler jobs: its own name and its mark.
std::string DocumentName(const ClaimedJob& job) {
  return job.mark.empty() ? job.jobName : job.jobName + " [" + job.mark + "]";
}

bool CarriesMark(const spool::SpoolerJob& job, const std::string& mark) {
  return !mark.empty() && job.documentName.find("[" + mark + "]") != std::string::npos;
}

}  // namespace

spool::JobResult PrintClaimedJob(const ClaimedJob& job, const JobLoopSettings& settings) {
  const spool::JobTicket ticket{kDocName, DocumentName(job)};
  spool::JobResult result;
  result.record.printer = settings.printer;
  result.record.docName = kDocName;
  if (settings.printerType == kRawPrinterType) {
    // Never waits on a name that is not a regular file (a FIFO swapped in).
    rt::FileHandle file = rt::OpenRegular(job.path);
    if (!file) {
      result.failure = {spool::Failure::Refused, "cannot read the job: " + rt::FileErrorText(errno)};
      return result;
    }
    RawDataToPrinter(settings.printer, ticket, file.fd(), &result);
    return result;
  }
  // The spooler matches printer names in any letter case; the page printer
  // wants its own name. A job for a printer that does not exist is not
  // printed on another one: it fails and is kept.
  const std::string queue = spool::SpoolerName(settings.printer);
  if (queue.empty()) {
    const bool reachable = spool::PrinterAvailability(settings.printer) != spool::Availability::SpoolerDown;
    result.failure =
        reachable ? spool::Failure{spool::Failure::Refused, "no printer named '" + settings.printer + "'"}
                  : spool::Failure{spool::Failure::Unavailable, "the spooler does not answer"};
    return result;
  }
  print::PrintingDevice device(queue);
  FilePrinter printer(job.path, &device, kDocName);
  if (!printer.IsValid()) {
    printer.Destroy();
    result.failure = {spool::Failure::Refused,
                      "the text-file printer cannot be set up for printer '" + queue + "'"};
    return result;
  }
  printer.SetDocumentName(ticket.documentName);
  const bool printed = printer.Start();
  result = printer.Submission();
  result.record.pages = printer.PagesPrinted();
  if (printed && result.record.jobId == 0) {
    // The built-in printer wrote the document into its output folder.
    result.record.printer = queue;
    result.record.outputFile = printer.OutputFile();
    result.record.completed = true;
  }
  if (!printed && result.failure.kind == spool::Failure::None) {
    // Pages reach a spooler queue through a temporary PDF: where none can be
    // made, the operator is told where.
    print::TempPdfFile probe;
    result.failure = {spool::Failure::Refused,
                      !spool::IsBuiltIn(queue) && !probe.Created()
                          ? "no temporary file for its pages in " + rt::TempFolder() + ": " +
                                rt::FileErrorText(probe.CreateError())
                          : "the job could not be printed on printer '" + queue + "'"};
  }
  printer.Destroy();
  return result;
}

JobLoop::JobLoop(JobPrinter printer) : print_(std::move(printer)) {}

JobLoop::~JobLoop() = default;

void JobLoop::Start(const JobLoopSettings& settings) {
  // Page files that a server which ended (a crash) left in the temporary
  // folder go once, at the first start.
  static const int swept = print::SweepLeftoverFiles();
  (void)swept;
  settings_ = settings;
  settings_.folder = rt::WithTrailingSlash(settings_.folder);
  printed_ = 0;
  claimed_ = 0;
  folderWatch_ = FolderWatch();
  stuckJobs_.Clear();
  unreadableTold_.clear();
  folderProblem_.clear();
  waitingForSpooler_ = false;
  writeWatch_.Watch(settings_.folder);
  running_ = true;
}

void JobLoop::Stop() {
  running_ = false;
  outstanding_.clear();
  current_.reset();
  writeWatch_.Stop();
}

TickReport JobLoop::Tick() {
  TickReport report;
  spoolerJobsListed_ = false;
  if (!running_) return report;
  if (!FolderUsable(report) || !SpoolerBack(report)) return report;
  WritePendingHistory(report);
  FollowOutstanding(report);
  if (waitingForSpooler_ || outstanding_.size() >= kMostOutstanding) return report;
  if (GetNextFile(report).empty()) return report;
  report.tookJob = true;
  HandOver(std::move(current_), report);
  return report;
}

std::string JobLoop::GetNextFile(TickReport& report) {
  // An unchanged folder without jobs is not listed again (idle cost of large
  // folders), where its time stamp shows every new file.
  const std::string& folder = settings_.folder;
  const bool mayHaveJobs = folderWatch_.MayHaveNewJobs(folder);
  if (!mayHaveJobs && !listEveryTick_) return "";
  std::vector<std::string> claims = ListClaimFiles(folder);
  std::vector<std::string> jobs = ListJobFiles(folder);
  folderWatch_.Listed(!jobs.empty() || !claims.empty());

  // A claim that no live server holds was left by one that ended: the
  // spooler is asked what it has of it before it is printed.
  for (const std::string& name : claims) {
    const bool ours = std::any_of(outstanding_.begin(), outstanding_.end(),
                                  [&](const auto& job) { return job->path == folder + name; });
    if (ours) continue;
    std::unique_ptr<ClaimedJob> job = RecoverClaim(name);
    if (!job) continue;
    ++claimed_;
    report.countsChanged = true;
    if (onClaimed_) onClaimed_();
    LogEvent("GetNextFile",
             "Claim " + name + " was left by a server that ended before printing it; taken over (job " +
                 job->jobName + ")",
             job->path);
    // Claims whose jobs the spooler has are settled without printing: the
    // next one is looked at in the same tick.
    if (!NeedsSending(job, report)) {
      if (waitingForSpooler_) return "";
      continue;
    }
    current_ = std::move(job);
    lastJobName_ = current_->jobName;
    return current_->path;
  }
  if (jobs.empty()) return "";

  // The claim numbers run from 1 to 0x7FFFFFFF and then start again at 1.
  jobSeq_ = jobSeq_ >= kMaxJobSeq ? 1 : jobSeq_ + 1;
  bool unsure = false;
  std::string chosen;
  for (const std::string& name : jobs) {
    if (stuckJobs_.IsStuck(folder, name)) continue;
    int openError = 0;
    if (IsFileFree(folder + name, &writeWatch_, &unsure, &openError, &jobStamps_)) {
      chosen = name;
      unreadableTold_.erase(name);
      break;
    }
    // A job the server may not read would wait without a word for ever.
    if ((openError == EACCES || openError == EPERM) && unreadableTold_.insert(name).second) {
      SetStatus(kNotClaimable, "Nem vehető át: " + name + " (" + HungarianReason(openError) + ")", report);
      LogEvent("GetNextFile",
               "Job " + name + " cannot be read in " + folder + ": " + rt::FileErrorText(openError) +
                   "; it is taken once the server may read it",
               folder + name);
    }
  }
  if (unsure && !unsureWarned_) {
    unsureWarned_ = true;
    LogEvent(
        "GetNextFile",
        "Writers of other users cannot be seen in " + folder +
            " (no lease capability, no folder watch): a job is taken once it stayed unchanged for 5 seconds",
        folder);
  }
  if (chosen.empty()) return "";
  current_ = ClaimJob(chosen, report);
  // A job given back after a failed hand-over may have reached the spooler
  // all the same (its answer was lost): it is asked first, as for a claim
  // left behind. Unanswered, the claim stays and is taken up later.
  if (current_ && current_->claimedBefore && !NeedsSending(current_, report)) {
    current_.reset();
    return "";
  }
  return current_ ? current_->path : "";
}

// Claims a job by renaming it to the next claim name in the same folder: the
// rename is atomic, so a claim file is always whole and takes no room. The
// job file is locked first, so that no other server takes it meanwhile and
// none takes the claim for a leftover while this one lives.
std::unique_ptr<ClaimedJob> JobLoop::ClaimJob(const std::string& name, TickReport& report) {
  const std::string& folder = settings_.folder;
  lastJobName_ = name;
  const std::string claim = folder + rt::Hex8(jobSeq_) + ".$$$";
  ++claimed_;
  report.countsChanged = true;
  if (onClaimed_) onClaimed_();
  if (rt::Exists(claim)) return nullptr;
  auto job = std::make_unique<ClaimedJob>();
  bool heldElsewhere = false;
  job->lock = rt::OpenLocked(folder + name, &heldElsewhere);
  // Another server is taking it, or it went meanwhile.
  if (!job->lock && (heldElsewhere || errno == ENOENT)) return nullptr;
  if (job->lock && !rt::SameFile(job->lock, folder + name)) return nullptr;
  if (job->lock) {
    job->claimedBefore = !rt::FileNote(job->lock, kJobNameNote).empty();
    rt::SetFileNote(job->lock, kJobNameNote, name);
  }
  if (job->lock && rt::RenameNoReplace(folder + name, claim)) {
    job->path = claim;
    job->jobName = name;
    job->mark = "rv:" + rt::FileIdentity(job->lock);
    job->bytes = uint64_t(std::max<int64_t>(0, rt::FileSize(claim)));
    return job;
  }
  const int error = errno;
  // The claim name was taken or the job went meanwhile: a later tick.
  if (error == EEXIST || error == ENOENT) return nullptr;
  // The job may not be renamed here (another owner in a shared folder, no
  // right to change the folder): it stays until it or the folder changes.
  if (stuckJobs_.Remember(folder, name)) {
    SetStatus(kNotClaimable, "Nem vehető át: " + name + " (" + HungarianReason(error) + ")", report);
    LogEvent("GetNextFile",
             "Job " + name + " cannot be taken from " + folder + ": " + rt::FileErrorText(error) +
                 "; it stays until it or the folder changes",
             folder + name);
  }
  return nullptr;
}

std::unique_ptr<ClaimedJob> JobLoop::RecoverClaim(const std::string& name) {
  const std::string path = settings_.folder + name;
  // A process that has the claim open (its server, printing it) keeps it.
  if (!IsFileFree(path, &writeWatch_, nullptr, nullptr, &jobStamps_)) return nullptr;
  auto job = std::make_unique<ClaimedJob>();
  job->lock = rt::OpenLocked(path);
  if (!job->lock || !rt::SameFile(job->lock, path)) return nullptr;
  job->path = path;
  job->jobName = rt::FileNote(job->lock, kJobNameNote);
  if (job->jobName.empty() || job->jobName.find('/') != std::string::npos) job->jobName = name;
  job->mark = "rv:" + rt::FileIdentity(job->lock);
  job->bytes = uint64_t(std::max<int64_t>(0, rt::FileSize(path)));
  return job;
}

// A job the spooler already has is never sent again: a held one that is
// complete is released, one that never arrived whole is withdrawn and the
// job sent again, and one that is waiting, printing or done is followed or
// finished.
bool JobLoop::NeedsSending(std::unique_ptr<ClaimedJob>& job, TickReport& report) {
  if (!spoolerJobsListed_) {
    if (!spool::ListJobs(settings_.printer, &spoolerJobs_)) {
      WaitForSpooler("the spooler does not answer", report);
      return false;  // the claim is let go and taken up again later
    }
    spoolerJobsListed_ = true;
  }
  int follow = 0;
  bool completed = false, cancelled = false, aborted = false;
  std::string reasons;
  const bool nameKnown = job->jobName != FileName(job->path);
  for (const spool::SpoolerJob& found : spoolerJobs_) {
    if (!CarriesMark(found, job->mark)) continue;
    // Where the claim file keeps no note, its spooler job still names it.
    const size_t mark = found.documentName.rfind(" [");
    if (!nameKnown && mark != std::string::npos && mark > 0)
      job->jobName = found.documentName.substr(0, mark);
    switch (found.state) {
      case spool::JobState::HeldIncomplete:
        spool::CancelJob(settings_.printer, found.id);
        break;
      case spool::JobState::Held:
        if (spool::ReleaseJob(settings_.printer, found.id)) follow = found.id;
        break;
      case spool::JobState::Pending:
      case spool::JobState::Processing:
        follow = found.id;
        break;
      case spool::JobState::Completed:
        completed = true;
        job->jobId = found.id;
        break;
      case spool::JobState::Cancelled:
        cancelled = true;
        job->jobId = found.id;
        break;
      case spool::JobState::Aborted:
        aborted = true;
        job->jobId = found.id;
        reasons = found.reasons;
        break;
      case spool::JobState::Unknown:
        break;
    }
  }
  job->printer = spool::SpoolerName(settings_.printer);
  if (job->printer.empty()) job->printer = settings_.printer;
  if (follow > 0) {
    job->jobId = follow;
    job->handedOverMs = NowMs();
    LogEvent("GetNextFile",
             "Job " + job->jobName + " is at the spooler already as job " + job->printer + "-" +
                 std::to_string(follow) + "; it is followed there, not sent again",
             job->path);
    outstanding_.push_back(std::move(job));
    return false;
  }
  if (completed) {
    Finish(std::move(job), JobOutcome::Printed, "printed before the server ended", report);
    return false;
  }
  if (cancelled) {
    Finish(std::move(job), JobOutcome::Cancelled, "cancelled at the spooler", report);
    return false;
  }
  if (aborted) {
    Finish(std::move(job), JobOutcome::Aborted, reasons.empty() ? "aborted by the spooler" : reasons, report);
    return false;
  }
  job->jobId = 0;
  return true;
}

spool::JobResult JobLoop::PrintUSB(const std::string& claimPath) {
  if (current_ && current_->path == claimPath) return print_(*current_, settings_);
  ClaimedJob job;
  job.path = claimPath;
  job.jobName = FileName(claimPath);
  return print_(job, settings_);
}

void JobLoop::HandOver(std::unique_ptr<ClaimedJob> job, TickReport& report) {
  const spool::JobResult result = print_(*job, settings_);
  job->jobId = result.record.jobId;
  job->pages = result.record.pages;
  job->printer = result.record.printer.empty() ? settings_.printer : result.record.printer;
  if (result.Accepted()) {
    if (spool::IsBuiltIn(job->printer)) {
      Finish(std::move(job), JobOutcome::Printed, "", report);
    } else if (job->jobId <= 0) {
      Finish(std::move(job), JobOutcome::Printed, "empty job: nothing to print", report);
    } else {
      job->handedOverMs = NowMs();
      outstanding_.push_back(std::move(job));
    }
    return;
  }
  // The spooler as a whole cannot take jobs now (not running, restarting,
  // the queue not accepting): the job goes back under its own name and waits.
  const spool::Availability now = spool::PrinterAvailability(settings_.printer);
  if (result.failure.kind == spool::Failure::Unavailable || now == spool::Availability::SpoolerDown ||
      now == spool::Availability::NotAccepting) {
    std::string reason = result.failure.kind == spool::Failure::Unavailable ? result.failure.reason : "";
    if (reason.empty())
      reason = now == spool::Availability::NotAccepting ? "the queue does not accept jobs"
                                                        : "the spooler does not answer";
    // A claim whose job name was taken meanwhile stays a claim and is
    // printed as one.
    const std::string back = settings_.folder + job->jobName;
    if (job->path != back && rt::RenameNoReplace(job->path, back)) job->path = back;
    JobHistoryEntry entry{std::time(nullptr),  job->jobName, job->bytes, settings_.printer, 0, 0,
                          JobOutcome::Waiting, "",           reason};
    job.reset();  // unlocked: the job is free for any server again
    Record(entry, report);
    WaitForSpooler(reason, report);
    return;
  }
  Finish(std::move(job), JobOutcome::Kept,
         result.failure.reason.empty() ? "not printed on printer '" + settings_.printer + "'"
                                       : result.failure.reason,
         report);
}

void JobLoop::FollowOutstanding(TickReport& report) {
  const size_t asked = std::min(outstanding_.size(), kFollowedPerTick);
  for (size_t i = 0; i < asked && !outstanding_.empty(); ++i) {
    std::unique_ptr<ClaimedJob> job = std::move(outstanding_.front());
    outstanding_.erase(outstanding_.begin());
    spool::SpoolerJob state;
    if (!spool::QueryJob(job->printer, job->jobId, &state)) {
      outstanding_.insert(outstanding_.begin(), std::move(job));
      WaitForSpooler("the spooler does not answer", report);
      return;
    }
    switch (state.state) {
      case spool::JobState::Completed:
        Finish(std::move(job), JobOutcome::Printed, "", report);
        continue;
      case spool::JobState::Unknown:
        // A printer deleted at the spooler takes its waiting jobs with it:
        // they are not known to have printed.
        if (spool::PrinterAvailability(job->printer) == spool::Availability::UnknownPrinter) {
          Finish(std::move(job), JobOutcome::Kept,
                 "the spooler no longer knows the printer '" + settings_.printer +
                     "' and has no record of the job; not known to be printed",
                 report);
          continue;
        }
        // A spooler that keeps no finished jobs forgets them at once.
        Finish(std::move(job), JobOutcome::Printed, "finished; the spooler keeps no record of it", report);
        continue;
      case spool::JobState::Cancelled:
        Finish(std::move(job), JobOutcome::Cancelled, "cancelled at the spooler", report);
        continue;
      case spool::JobState::Aborted:
        Finish(std::move(job), JobOutcome::Aborted,
               state.reasons.empty() ? "aborted by the spooler" : state.reasons, report);
        continue;
      case spool::JobState::Held:
        spool::ReleaseJob(job->printer, job->jobId);
        break;
      case spool::JobState::HeldIncomplete:
        // Never whole at the spooler: withdrawn and sent again.
        spool::CancelJob(job->printer, job->jobId);
        job->jobId = 0;
        current_ = std::move(job);
        HandOver(std::move(current_), report);
        continue;
      case spool::JobState::Pending:
      case spool::JobState::Processing:
        break;
    }
    outstanding_.push_back(std::move(job));
  }
  // Jobs that wait long at the spooler (a printer stopped or out of paper)
  // are told; the status clears once none waits so long.
  const int64_t now = NowMs();
  const bool longWait = std::any_of(outstanding_.begin(), outstanding_.end(),
                                    [&](const auto& job) { return now - job->handedOverMs >= longWaitMs_; });
  if (longWait && !longWaitTold_) {
    longWaitTold_ = true;
    SetStatus(kQueueStopped,
              std::to_string(outstanding_.size()) + " munka várakozik a nyomtatásisorban (" +
                  settings_.printer + "); a nyomtató nem nyomtat",
              report);
  } else if (!longWait && longWaitTold_) {
    longWaitTold_ = false;
    SetStatus(kStarted, "A nyomtatásisor újra halad (" + settings_.printer + ")", report);
  }
}

// The job's end: its history line, and its claim erased (printed, cancelled)
// or kept as "<job>.ERR" (not printed, aborted).
void JobLoop::Finish(std::unique_ptr<ClaimedJob> job, JobOutcome outcome, const std::string& reason,
                     TickReport& report) {
  JobHistoryEntry entry{std::time(nullptr),
                        job->jobName,
                        job->bytes,
                        job->printer.empty() ? settings_.printer : job->printer,
                        job->jobId,
                        job->pages,
                        outcome,
                        "",
                        reason};
  if (outcome == JobOutcome::Printed || outcome == JobOutcome::Cancelled) {
    rt::EraseRegular(job->path);
    rt::EraseRegular(Companion(job->path));
    if (outcome == JobOutcome::Printed) ++printed_;
  } else {
    std::string kept = FailedJobName(settings_.folder, job->jobName);
    if (!rt::RenameNoReplace(job->path, settings_.folder + kept)) kept = FileName(job->path);
    rt::EraseRegular(Companion(job->path));
    entry.keptAs = kept;
    SetStatus(kJobError, "Hiba: " + job->jobName + " nem nyomtatható, megőrizve: " + kept, report);
    LogEvent("PrintUSB",
             "Job " + job->jobName + " could not be printed on printer '" + entry.printer + "'; kept as " +
                 kept + (reason.empty() ? "" : " (" + reason + ")"),
             settings_.folder + kept);
  }
  job.reset();  // the lock goes with the claim
  report.countsChanged = true;
  Record(entry, report);
}

void JobLoop::Record(JobHistoryEntry entry, TickReport& report) {
  report.finished.push_back(entry);
  if (unwritten_.size() >= kMostUnwritten) unwritten_.pop_front();
  unwritten_.push_back(std::move(entry));
  WritePendingHistory(report);
}

// A history that cannot be written (disk full, folder read-only) is told
// once; its lines are kept and written as soon as it can be.
void JobLoop::WritePendingHistory(TickReport& report) {
  while (!unwritten_.empty()) {
    if (!JobHistoryAppend(settings_.historyFolder, unwritten_.front())) {
      const int error = errno;
      if (!historyProblemTold_) {
        historyProblemTold_ = true;
        SetStatus(kHistoryError,
                  "A " + std::string(kJobHistoryName) + " nem írható (" + HungarianReason(error) +
                      "); a sorai megmaradnak, amíg írható nem lesz",
                  report);
        LogEvent("JobHistory",
                 "The job history " + settings_.historyFolder + kJobHistoryName + " cannot be written: " +
                     rt::FileErrorText(error) + "; its lines are kept until it can be",
                 settings_.historyFolder + kJobHistoryName);
      }
      return;
    }
    unwritten_.pop_front();
  }
  if (historyProblemTold_) {
    historyProblemTold_ = false;
    SetStatus(kStarted, "A " + std::string(kJobHistoryName) + " újra írható", report);
  }
}

bool JobLoop::FolderUsable(TickReport& report) {
  const int problem = rt::FolderProblem(settings_.folder);
  if (problem == 0) {
    if (!folderProblem_.empty()) {
      // Usable again: looked at afresh.
      folderProblem_.clear();
      SetStatus(kStarted, "A munkamappa újra használható: " + settings_.folder, report);
      folderWatch_ = FolderWatch();
      writeWatch_.Watch(settings_.folder);
    }
    return true;
  }
  const std::string reason = HungarianReason(problem);
  if (folderProblem_ != reason) {
    folderProblem_ = reason;
    SetStatus(kFolderError, "A munkamappa nem használható: " + settings_.folder + " (" + reason + ")",
              report);
    LogEvent("GetNextFile",
             "The work folder " + settings_.folder + " cannot be used: " + rt::FileErrorText(problem) +
                 "; jobs are taken as soon as it can",
             settings_.folder);
  }
  writeWatch_.Stop();
  return false;
}

bool JobLoop::SpoolerBack(TickReport& report) {
  if (!waitingForSpooler_) return true;
  switch (spool::PrinterAvailability(settings_.printer)) {
    case spool::Availability::SpoolerDown:
    case spool::Availability::NotAccepting:
      return false;
    default:
      waitingForSpooler_ = false;
      SetStatus(kStarted, "A nyomtatásisor-kezelő újra fogad munkát", report);
      return true;
  }
}

void JobLoop::WaitForSpooler(const std::string& reason, TickReport& report) {
  if (waitingForSpooler_) return;
  waitingForSpooler_ = true;
  const bool notAccepting = reason.find("accept") != std::string::npos;
  SetStatus(kWaiting,
            std::string("Várakozás a nyomtatásisor-kezelőre: ") +
                (notAccepting ? "a sor nem fogad munkát" : "nem válaszol") + " (" + settings_.printer + ")",
            report);
  LogEvent("PrintUSB",
           "The spooler cannot take jobs for printer '" + settings_.printer + "' (" + reason +
               "); jobs wait in " + settings_.folder + " until it can",
           settings_.folder + lastJobName_);
}

void JobLoop::SetStatus(const std::string& status, const std::string& detail, TickReport& report) {
  report.statusChanged = true;
  report.status = status;
  report.statusDetail = detail;
}

void JobLoop::LogEvent(const std::string& operation, const std::string& description,
                       const std::string& fileName) {
  rt::Error error;
  error.SubSystem = "Spool";
  error.GenCode = rt::EG_PRINT;
  error.Severity = 2;
  error.Operation = operation;
  error.Description = description;
  error.FileName = fileName;
  error.FuncSym = rt::Symbol(operation);
  errors::LogServerEvent(error);
}
