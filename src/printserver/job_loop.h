// The print server's loop without any window: it watches the job folder,
// claims one finished job per tick, hands it to the spooler, follows it
// there to its end and writes the job's history line then. The main dialog
// runs it from its poll timer and shows what each tick reports; a test or a
// server without a window runs it alone.
//
// A claim belongs to the live server that made it: the claimer locks the job
// file before renaming it to its claim name and holds the lock until the
// claim is erased. A claim that nobody holds was left by a server that ended;
// it is matched against the spooler's jobs by the mark its jobs carry in
// their document name, so that a job the spooler has is never sent again.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/runtime/files.h"
#include "platform/runtime/write_watch.h"
#include "platform/spool/spooler.h"
#include "printserver/job_folder.h"
#include "printserver/job_history.h"

// The status line's texts: short, so that they fit it; the whole story goes
// to its tooltip, the journal and the error log.
namespace status_text {
inline constexpr const char* kStarted = "Elindítva";
inline constexpr const char* kStopped = "Leállítva";
inline constexpr const char* kWaiting = "Várakozik";           // the spooler cannot take jobs
inline constexpr const char* kFolderError = "Mappahiba";       // the job folder cannot be used
inline constexpr const char* kJobError = "Hiba";               // a job kept as ".ERR"
inline constexpr const char* kNotClaimable = "Átvételi hiba";  // a job that may not be renamed
inline constexpr const char* kHistoryError = "Naplóhiba";      // JOBS.LOG cannot be written
inline constexpr const char* kQueueStopped = "Sorban vár";     // jobs wait long at the spooler
inline constexpr const char* kAll[] = {kStarted,  kStopped,      kWaiting,      kFolderError,
                                       kJobError, kNotClaimable, kHistoryError, kQueueStopped};
}  // namespace status_text

struct JobLoopSettings {
  std::string folder;         // the job folder, ending in '/'
  std::string printer;        // the printer every job goes to
  std::string printerType;    // "2": raw bytes; anything else: pages
  std::string historyFolder;  // where JOBS.LOG is written (the work directory)
};

// A job claimed by this server, from its claim until its end.
struct ClaimedJob {
  std::string path;     // the claim file: folder + "0000001A.$$$"
  std::string jobName;  // the producer's name of the job ("U4711.PRN")
  std::string mark;     // what its spooler jobs carry in their document name
  uint64_t bytes = 0;
  rt::FileHandle lock;  // held until the claim is erased
  int jobId = 0;        // the spooler's job, once it has one
  int pages = 0;
  std::string printer;       // the spooler's name of the printer
  int64_t handedOverMs = 0;  // when the spooler took it (monotonic clock)
  // A server claimed it before and gave it back (a spooler that stopped
  // answering while it was sent): the spooler may have it already.
  bool claimedBefore = false;
};

// Prints a claimed job: hands it to the spooler and says what came of it.
using JobPrinter = std::function<spool::JobResult(const ClaimedJob& job, const JobLoopSettings& settings)>;
// The print server's way: raw bytes through the spooler for type "2", pages
// laid out by the text-file printer otherwise.
spool::JobResult PrintClaimedJob(const ClaimedJob& job, const JobLoopSettings& settings);

// What one tick did, for the window to show.
struct TickReport {
  bool tookJob = false;                   // a job was chosen this tick (the pause after a job)
  bool countsChanged = false;             // the statistics changed
  bool statusChanged = false;             // status and statusDetail hold a new status
  std::string status;                     // short: fits the status line
  std::string statusDetail;               // the whole story, for the tooltip and the journal
  std::vector<JobHistoryEntry> finished;  // jobs that reached their end
};

class JobLoop {
 public:
  explicit JobLoop(JobPrinter printer = PrintClaimedJob);
  ~JobLoop();
  JobLoop(const JobLoop&) = delete;
  JobLoop& operator=(const JobLoop&) = delete;

  // Starts with the counters at 0; claims of earlier runs are looked at on
  // the first tick.
  void Start(const JobLoopSettings& settings);
  // Lets go of the jobs still at the spooler: their claims stay and are
  // followed again after the next start.
  void Stop();
  bool Running() const { return running_; }
  // The printer of the next jobs (the dialog's application-wide printer).
  void UsePrinter(const std::string& printer, const std::string& printerType) {
    settings_.printer = printer;
    settings_.printerType = printerType;
  }

  TickReport Tick();
  // One claim: a claim left by a server that ended, else the next job of the
  // folder; the claim's path, "" when there is none this tick.
  std::string GetNextFile(TickReport& report);
  // Prints one claim of this loop.
  spool::JobResult PrintUSB(const std::string& claimPath);

  int Printed() const { return printed_; }
  int Claimed() const { return claimed_; }
  uint32_t JobSeq() const { return jobSeq_; }
  void ContinueJobSeq(uint32_t seq) { jobSeq_ = seq; }
  // The statistics also count what the dialog's document renderer prints.
  void AddToCounts(int printed, int claimed) {
    printed_ += printed;
    claimed_ += claimed;
  }
  // Jobs handed to the spooler and not yet at their end.
  size_t Outstanding() const { return outstanding_.size(); }
  const JobLoopSettings& Settings() const { return settings_; }
  // The name the job of the last claim came with.
  const std::string& CurrentJobName() const { return current_ ? current_->jobName : lastJobName_; }
  // Where the folder's time stamp does not show every new file, every tick
  // lists the folder.
  void SetListEveryTick(bool on) { listEveryTick_ = on; }
  // Called as soon as a job is chosen, before it prints (the window shows
  // the claim count while the job prints).
  void OnClaimed(std::function<void()> notice) { onClaimed_ = std::move(notice); }

  static constexpr size_t kMostOutstanding = 256;  // then no new job is claimed
  // A job still waiting at the spooler after this long is told in the status.
  void SetLongWaitMs(int64_t ms) { longWaitMs_ = ms; }

 private:
  bool FolderUsable(TickReport& report);
  bool SpoolerBack(TickReport& report);
  void FollowOutstanding(TickReport& report);
  void WritePendingHistory(TickReport& report);
  std::unique_ptr<ClaimedJob> ClaimJob(const std::string& name, TickReport& report);
  std::unique_ptr<ClaimedJob> RecoverClaim(const std::string& name);
  // What the spooler has of a recovered claim; false when it was settled
  // without sending it (followed, or finished).
  bool NeedsSending(std::unique_ptr<ClaimedJob>& job, TickReport& report);
  void HandOver(std::unique_ptr<ClaimedJob> job, TickReport& report);
  void Finish(std::unique_ptr<ClaimedJob> job, JobOutcome outcome, const std::string& reason,
              TickReport& report);
  void WaitForSpooler(const std::string& reason, TickReport& report);
  void Record(JobHistoryEntry entry, TickReport& report);
  void SetStatus(const std::string& status, const std::string& detail, TickReport& report);
  void LogEvent(const std::string& operation, const std::string& description, const std::string& fileName);

  JobPrinter print_;
  std::function<void()> onClaimed_;
  JobLoopSettings settings_;
  bool running_ = false;
  int printed_ = 0;
  int claimed_ = 0;
  uint32_t jobSeq_ = 0;
  bool listEveryTick_ = true;
  FolderWatch folderWatch_;               // the job folder at the last listing
  rt::WriteWatch writeWatch_;             // writes and closes in the job folder
  StuckJobs stuckJobs_;                   // jobs that could not be claimed
  SteadyStamps jobStamps_;                // how long jobs have kept their time stamps
  std::set<std::string> unreadableTold_;  // jobs told to be unreadable, while they are
  std::string folderProblem_;             // why the job folder cannot be used ("" when it can)
  bool waitingForSpooler_ = false;
  bool unsureWarned_ = false;                             // told that writers of other users cannot be seen
  std::vector<std::unique_ptr<ClaimedJob>> outstanding_;  // at the spooler, by age
  std::unique_ptr<ClaimedJob> current_;                   // the claim being printed
  std::string lastJobName_;
  std::deque<JobHistoryEntry> unwritten_;  // history lines that could not be written yet
  bool historyProblemTold_ = false;
  int64_t longWaitMs_ = 10000;
  bool longWaitTold_ = false;                   // the status says that jobs wait at the spooler
  std::vector<spool::SpoolerJob> spoolerJobs_;  // the spooler's jobs as last listed
  bool spoolerJobsListed_ = false;              // this tick
};
