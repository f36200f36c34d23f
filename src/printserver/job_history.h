// The job history "JOBS.LOG" in the work directory: one line per job that the
// server handled, so that an operator can tell whether a job printed. Each
// line is appended in one write under a lock, like the error log, so that
// lines of several processes never mix; past 10 MB the file is renamed to
// "JOBS.1.LOG" (one old file kept) and a new one begins.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>

inline constexpr const char* kJobHistoryName = "JOBS.LOG";
inline constexpr const char* kJobHistoryOldName = "JOBS.1.LOG";
inline constexpr uint64_t kJobHistoryLimit = 10ull * 1024 * 1024;

enum class JobOutcome {
  Printed,   // handed to the spooler
  Kept,      // not printed; kept in the work folder as keptAs (".ERR")
  Waiting,   // the spooler cannot take it now; the job waits for it
};

struct JobHistoryEntry {
  std::time_t when = 0;
  std::string jobName;     // the producer's file name ("U4711.PRN")
  uint64_t bytes = 0;
  std::string printer;
  int pages = 0;
  JobOutcome outcome = JobOutcome::Printed;
  std::string keptAs;      // Kept: the name the job is kept under
  std::string reason;      // Kept, Waiting: why
};

// The line for an entry, without its line end: fields separated by tabs
// (time, job, bytes, printer, pages, outcome), e.g.
// "2026-12-12 10:04:17\tU4711.PRN\t4096 bytes\trawcap\t2 pages\tprinted".
// Tabs and line ends inside names and reasons become blanks, so a line is
// always one job.
std::string JobHistoryLine(const JobHistoryEntry& entry);

// Appends the entry's line (ending in CR LF) to folder + "JOBS.LOG",
// renaming the file to "JOBS.1.LOG" first when the line would take it past
// `limit` bytes. False when the line could not be written (the job itself
// is not affected).
bool JobHistoryAppend(const std::string& folder, const JobHistoryEntry& entry,
                      uint64_t limit = kJobHistoryLimit);
