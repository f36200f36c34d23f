// Raising the engine's failures as run-time errors (SubSystem "DBFCDX")
// through the process-wide error block, or logging those nobody can be told.
#pragma once
#include <string>

#include "platform/db/status.h"

namespace db {

// Raises status as an Error for operation on file. Returns true when the
// error block asked for a retry (only offered when canRetry).
//
// Tries counts the attempts: 1 for a first failure, and one more for each
// failure of the same operation on the same file that directly follows a
// retry the block asked for. Every raise builds an Error of its own, so a
// handler that keeps one sees it unchanged.
bool RaiseError(const Status& status, const std::string& operation, const std::string& file, bool canRetry);

// Writes status to the run time's error log as the same Error, for a failure
// that no caller is left to hear of (one met in a destructor).
void LogError(const Status& status, const std::string& operation, const std::string& file);

}  // namespace db
