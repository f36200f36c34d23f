// What the CUPS client and the built-in file spooler share (private to the
// spooler module).
#pragma once
#include <string>

#include "platform/spool/spooler.h"

namespace spool::detail {

// Keeps why a spooler operation failed (LastFailure); returns false.
bool RecordFailure(Failure::Kind kind, const std::string& reason);
// Keeps the record of a raw job that ended (LastJob).
void RememberJob(const JobRecord& record);

}  // namespace spool::detail
