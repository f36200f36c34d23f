// The work folder shared with the producing application: job files
// "U*.PRN" (any letter case), claimed by renaming them to a private name.
#pragma once
#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace rt {
class WriteWatch;
}

// Names of the regular files in `folder` matching "U*.PRN" without regard to
// case, in the order the file system lists them. Links and devices never count.
std::vector<std::string> ListJobFiles(const std::string& folder);
// Claim names ("0000001A.$$$": eight hexadecimal digits) in `folder`.
std::vector<std::string> ListClaimFiles(const std::string& folder);

// Remembers how the job folder looked at the last listing, so that a folder
// that cannot hold new entries is not listed again: its modification time is
// unchanged, that time is a few seconds old (coarse time stamps), and the
// last listing found no jobs (a job held open is looked at on every tick).
class FolderWatch {
 public:
  // Before listing: false when the folder cannot have new entries. Takes the
  // folder's time stamp for Listed.
  bool MayHaveNewJobs(const std::string& folder);
  // After listing the folder that MayHaveNewJobs looked at.
  void Listed(bool foundJobs);

 private:
  struct Stamp {
    std::string folder;
    long long seconds = -1;
    long nanoseconds = 0;
    bool operator==(const Stamp&) const = default;
  };
  Stamp listed_;           // the folder as it was before the last listing
  Stamp current_;          // the folder as MayHaveNewJobs saw it
  bool foundJobs_ = true;  // the last listing found jobs
};

// How long files have kept their time stamps, by this machine's clock. A
// file on a network share is stamped by the server's clock, which may run
// ahead of ours: "unchanged for a few seconds" is then told by watching the
// stamp, not by comparing it with our time.
class SteadyStamps {
 public:
  // True once `path` has shown the stamp `changedNs` for `seconds` since it
  // was first seen with it.
  bool Unchanged(const std::string& path, int64_t changedNs, int seconds);

 private:
  struct Seen {
    int64_t stamp;
    std::chrono::steady_clock::time_point since;
  };
  std::map<std::string, Seen> seen_;
};

// True when `path` is a regular file that no process has open (so its writer
// has finished with it). Where other users' open files cannot be seen, the
// watch of the folder's writes (when given and active) tells whether its
// last writer closed it; where neither can tell, the file must have stayed
// unchanged for a few seconds (by its stamp, or by `stamps` when given), and
// *unsure is set. *openError (when given) is why the file cannot be opened
// for reading, 0 when it can.
bool IsFileFree(const std::string& path, rt::WriteWatch* watch = nullptr, bool* unsure = nullptr,
                int* openError = nullptr, SteadyStamps* stamps = nullptr);

// Jobs that could not be claimed (a folder where they may not be renamed):
// left alone until the job or the folder changes.
class StuckJobs {
 public:
  // True when `name` failed before and neither it nor the folder changed since.
  bool IsStuck(const std::string& folder, const std::string& name) const;
  // Remembers a failure; true when it is new (so that it is told once).
  bool Remember(const std::string& folder, const std::string& name);
  void Clear() { stuck_.clear(); }

 private:
  struct Stamp {
    long long file = -1, folder = -1;
    bool operator==(const Stamp&) const = default;
  };
  static Stamp StampOf(const std::string& folder, const std::string& name);
  std::map<std::string, Stamp> stuck_;
};

// A free name in `folder` for keeping a failed job: the job's name with the
// extension ".ERR", with "_1", "_2" ... added when that name is taken.
std::string FailedJobName(const std::string& folder, const std::string& jobName);
