// "Is this file open elsewhere?": whether any other process holds a file
// open, the way a writer that has not finished holds its job.
#pragma once

namespace rt {

enum class FileUse {
  Free,     // no other process has it open
  InUse,    // another process has it open
  Unknown,  // could not be told: other users' open files cannot be seen
};

// For a regular file open on `fd` (read-only, in this process only): takes a
// write lease and releases it at once (granted only while nobody else has
// the file open). Where the lease is refused (another user's file without
// the capability to lease it, or a file system without leases), looks
// through the open files of every process instead; Unknown when some of
// them cannot be looked at. So it does too where this process holds its own
// lock on the file (flock) through another descriptor, which no lease can
// tell apart from another process's open.
FileUse OpenElsewhere(int fd);

}  // namespace rt
