/*
 * Decides when a print folder must be listed again and when a job file may be taken. FolderWatch
 * compares the folder's change stamp with the one seen at the last listing. IsFileFree checks open
 * handles, then the write watch, then how long the file has stayed unchanged. StuckJobs and
 * FailedJobName handle jobs that could not be processed. MayHaveNewJobs must come before the
 * matching Listed call, which stores the stamp it read.
 */
#include "job_folder.h"

#include <cctype>
#include <cerrno>
#include <ctime>

#include "platform/runtime/file_use.h"
#include "platform/runtime/files.h"
#include "platform/runtime/write_watch.h"

namespace {
// How long a job must have stayed unchanged when its writer cannot be seen.
constexpr time_t kSettleSeconds = 5;
// A folder changed this recently may still change within the same time stamp.
constexpr time_t kStampSettleSeconds = 2;
}  // namespace

bool FolderWatch::MayHaveNewJobs(const std::string& folder) {
  current_ = Stamp{folder};
  const int64_t changed = rt::ChangedAtNs(folder);
  // An unreadable stamp always leads to a new listing.
  if (changed < 0) return true;
  current_.seconds = changed / 1000000000;
  current_.nanoseconds = long(changed % 1000000000);
  if (foundJobs_ || !(current_ == listed_)) return true;
  // A stamp younger than 2 seconds is listed again even when it is unchanged. A stamp of 100
  // seconds still lists at time 101, but not at 102.
  return time(nullptr) - current_.seconds < kStampSettleSeconds;
}

void FolderWatch::Listed(bool foundJobs) {
  listed_ = current_;
  // Found jobs, or a negative stamp, make the next call list again whatever the stamp.
  foundJobs_ = foundJobs || current_.seconds < 0;
}

std::vector<std::string> ListJobFiles(const std::string& folder) { return rt::ListFiles(folder, "U*.PRN"); }

std::vector<std::string> ListClaimFiles(const std::string& folder) {
  std::vector<std::string> claims;
  for (const std::string& name : rt::ListFiles(folder, "????????.$$$")) {
    bool hex = true;
    // Only names whose first eight characters are hex digits are kept: 0A1B2C3D.$$$ stays and
    // 0A1B2C3G.$$$ is dropped.
    for (size_t i = 0; i < 8; ++i) hex = hex && std::isxdigit(static_cast<unsigned char>(name[i]));
    if (hex) claims.push_back(name);
  }
  return claims;
}

bool SteadyStamps::Unchanged(const std::string& path, int64_t changedNs, int seconds) {
  const auto now = std::chrono::steady_clock::now();
  // Clearing drops every entry, so files still waiting restart their wait.
  if (seen_.size() > 4096) seen_.clear();  // names that went away
  auto [it, added] = seen_.try_emplace(path, Seen{changedNs, now});
  if (!added && it->second.stamp != changedNs) it->second = Seen{changedNs, now};
  // A new path or a changed stamp restarts the clock. The entry is forgotten once the stamp has
  // held for `seconds`.
  if (now - it->second.since < std::chrono::seconds(seconds)) return false;
  seen_.erase(it);
  return true;
}

bool IsFileFree(const std::string& path, rt::WriteWatch* watch, bool* unsure, int* openError,
                SteadyStamps* stamps) {
  rt::FileHandle file = rt::OpenRegular(path);
  // errno is read right after the failed open, before another call can change it.
  if (openError) *openError = file ? 0 : errno;
  if (!file) return false;
  switch (rt::OpenElsewhere(file.fd())) {
    case rt::FileUse::Free:
      return true;
    case rt::FileUse::InUse:
      return false;
    case rt::FileUse::Unknown:
      break;
  }
  // A writer of another user cannot be seen: the folder's watch saw every
  // local write and close.
  if (watch && watch->Active()) {
    const size_t slash = path.rfind('/');
    switch (watch->StateOf(slash == std::string::npos ? path : path.substr(slash + 1))) {
      case rt::WriteWatch::Writes::Closed:
        return true;
      case rt::WriteWatch::Writes::Open:
        return false;
      case rt::WriteWatch::Writes::Unknown:
        break;  // written before the watch began
    }
  } else if (unsure) {
    *unsure = true;
  }
  // Take it only once it has stopped changing.
  const int64_t changed = rt::ChangedAtNs(file.fd());
  if (changed < 0) return false;
  // A file last changed at least 5 seconds ago counts as finished; a newer one must keep its stamp
  // for 5 seconds.
  if (time(nullptr) - changed / 1000000000 >= kSettleSeconds) return true;
  return stamps && stamps->Unchanged(path, changed, int(kSettleSeconds));
}

StuckJobs::Stamp StuckJobs::StampOf(const std::string& folder, const std::string& name) {
  // Both the file's and the folder's stamps count, so a rewrite of the job or any folder change
  // ends its stuck state.
  return Stamp{rt::ChangedAtNs(folder + name), rt::ChangedAtNs(folder)};
}

bool StuckJobs::IsStuck(const std::string& folder, const std::string& name) const {
  auto it = stuck_.find(name);
  return it != stuck_.end() && it->second == StampOf(folder, name);
}

bool StuckJobs::Remember(const std::string& folder, const std::string& name) {
  const bool known = stuck_.count(name) > 0;
  stuck_[name] = StampOf(folder, name);
  // True only the first time a name is remembered.
  return !known;
}

std::string FailedJobName(const std::string& folder, const std::string& jobName) {
  std::string base = jobName;
  auto dot = base.rfind('.');
  if (dot != std::string::npos) base.resize(dot);
  std::string candidate = base + ".ERR";
  // The folder is joined without a separator. "U12.PRN" gives "U12.ERR", then "U12_1.ERR",
  // "U12_2.ERR" while those exist; a name without a dot just gets ".ERR".
  for (int n = 1; rt::Exists(folder + candidate); ++n) candidate = base + "_" + std::to_string(n) + ".ERR";
  return candidate;
}
