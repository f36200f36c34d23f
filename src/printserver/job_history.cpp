#include "job_history.h"

#include <cstdio>
#include <ctime>

#include "platform/runtime/files.h"

namespace {

// Names and reasons come from outside (file names, spooler texts): a tab or a
// line end must not start a field or a line of its own.
std::string Field(const std::string& text) {
  std::string out;
  for (unsigned char c : text) out.push_back(c < 0x20 || c == 0x7F ? ' ' : char(c));
  return out;
}

std::string OutcomeText(const JobHistoryEntry& e) {
  switch (e.outcome) {
    case JobOutcome::Printed: return "printed";
    case JobOutcome::Kept: {
      std::string s = "kept as " + Field(e.keptAs);
      if (!e.reason.empty()) s += ": " + Field(e.reason);
      return s;
    }
    case JobOutcome::Waiting: {
      std::string s = "waiting for the spooler";
      if (!e.reason.empty()) s += ": " + Field(e.reason);
      return s;
    }
  }
  return "";
}

}  // namespace

std::string JobHistoryLine(const JobHistoryEntry& e) {
  char when[32] = "";
  std::tm local{};
  if (localtime_r(&e.when, &local)) std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
  return std::string(when) + "\t" + Field(e.jobName) + "\t" + std::to_string(e.bytes) + " bytes\t" +
         Field(e.printer) + "\t" + std::to_string(e.pages) + (e.pages == 1 ? " page\t" : " pages\t") +
         OutcomeText(e);
}

bool JobHistoryAppend(const std::string& folder, const JobHistoryEntry& entry, uint64_t limit) {
  return rt::AppendRotating(folder + kJobHistoryName, folder + kJobHistoryOldName, JobHistoryLine(entry) + "\r\n", limit);
}
