/*
 * Turns each finished job into one tab-separated history line and appends it through the rotating
 * append. Field blanks control characters in outside text, Reason joins the kept name with the
 * reason, and OutcomeKeyword supplies the outcome field.
 */
#include "job_history.h"

#include <cstdio>
#include <ctime>

#include "platform/runtime/files.h"

namespace {

// Names and reasons come from outside (file names, spooler texts): a tab or a
// line end must not start a field or a line of its own.
std::string Field(const std::string& text) {
  std::string out;
  // Bytes below 0x20 and DEL become blanks; bytes from 0x80 up, as in UTF-8 names, pass unchanged.
  for (unsigned char c : text) out.push_back(c < 0x20 || c == 0x7F ? ' ' : char(c));
  return out;
}

std::string Reason(const JobHistoryEntry& e) {
  std::string reason = Field(e.reason);
  if (e.keptAs.empty()) return reason;
  // E.g. keptAs "U4711.ERR" with reason "no paper" gives "kept as U4711.ERR: no paper".
  return "kept as " + Field(e.keptAs) + (reason.empty() ? "" : ": " + reason);
}

}  // namespace

const char* OutcomeKeyword(JobOutcome outcome) {
  switch (outcome) {
    case JobOutcome::Printed:
      return "printed";
    case JobOutcome::Kept:
      return "kept";
    case JobOutcome::Waiting:
      return "waiting";
    case JobOutcome::Cancelled:
      return "cancelled";
    case JobOutcome::Aborted:
      return "aborted";
  }
  // A value outside the enum leaves the outcome field empty.
  return "";
}

std::string JobHistoryLine(const JobHistoryEntry& e) {
  char when[40] = "";
  std::tm local{};
  // Should localtime_r fail, the time field stays empty but the line keeps all its tabs.
  if (localtime_r(&e.when, &local)) std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%S%z", &local);
  const std::string printer = Field(e.printer);
  // E.g. printer "rawcap" with jobId 16 gives "rawcap-16"; zero or negative gives "-".
  const std::string jobId = e.jobId > 0 ? printer + "-" + std::to_string(e.jobId) : "-";
  return std::string(when) + "\t" + Field(e.jobName) + "\t" + std::to_string(e.bytes) + "\t" + printer +
         "\t" + jobId + "\t" + std::to_string(e.pages) + "\t" + OutcomeKeyword(e.outcome) + "\t" + Reason(e);
}

bool JobHistoryAppend(const std::string& folder, const JobHistoryEntry& entry, uint64_t limit) {
  // The folder is joined without a separator, so it must already end in one.
  return rt::AppendRotating(folder + kJobHistoryName, folder + kJobHistoryOldName,
                            JobHistoryLine(entry) + "\n", limit);
}
