// The job history "JOBS.LOG" in the work directory: one line per job that the
// server handled, written when the job reached its end, so that an operator
// can tell whether a job printed. Each line is appended in one write under a
// lock, like the error log, so that lines of several processes never mix;
// past 10 MB the file is renamed to "JOBS.1.LOG" (one old file kept) and a
// new one begins.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>

inline constexpr const char* kJobHistoryName = "JOBS.LOG";
inline constexpr const char* kJobHistoryOldName = "JOBS.1.LOG";
inline constexpr uint64_t kJobHistoryLimit = 10ull * 1024 * 1024;

enum class JobOutcome {
  Printed,    // the spooler completed the job
  Kept,       // not printed; kept in the job folder as keptAs (".ERR")
  Waiting,    // the spooler cannot take it now; the job waits for it
  Cancelled,  // cancelled at the spooler
  Aborted,    // the spooler gave the job up; kept as keptAs
};
const char* OutcomeKeyword(JobOutcome outcome);

struct JobHistoryEntry {
  std::time_t when = 0;
  std::string jobName;  // the producer's file name ("U4711.PRN")
  uint64_t bytes = 0;
  std::string printer;
  int jobId = 0;  // the spooler's number of the job (0: none)
  int pages = 0;
  JobOutcome outcome = JobOutcome::Printed;
  std::string keptAs;  // Kept, Aborted: the name the job is kept under
  std::string reason;  // why, where there is something to say
};

// The line for an entry, without its line end: tab-separated fields: the
// time in ISO 8601 with its zone, the job, its bytes, the printer, the
// spooler's job id ("rawcap-16", "-" when none), pages, the outcome keyword
// and the reason, e.g.
// "2026-12-12T10:04:17+0100\tU4711.PRN\t4096\trawcap\trawcap-16\t2\tprinted\t".
// Tabs and line ends inside names and reasons become blanks, so a line is
// always one job.
std::string JobHistoryLine(const JobHistoryEntry& entry);

// Appends the entry's line (ending in LF) to folder + "JOBS.LOG", renaming
// the file to "JOBS.1.LOG" first when the line would take it past `limit`
// bytes. False (errno set) when the line could not be written.
bool JobHistoryAppend(const std::string& folder, const JobHistoryEntry& entry,
                      uint64_t limit = kJobHistoryLimit);
