// The error log for failures that no caller is left to hear of (a table that
// writes its last change while it is destroyed). The error system installs
// the writer of its log; until then such an error is one line on standard
// error.
#pragma once
#include <functional>

#include "error.h"

namespace rt {

// Installs writer (none: back to standard error); returns the previous one.
std::function<void(const Error&)> SetErrorLogWriter(std::function<void(const Error&)> writer);
void WriteErrorLog(const Error& error);

}  // namespace rt
