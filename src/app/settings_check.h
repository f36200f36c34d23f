// Can a server that nobody watches run on the settings file of the work
// directory? The service's start and `rivodiva-toolkit settings` ask the same
// questions, so an administrator sees beforehand what the service would
// refuse.
#pragma once
#include <string>

#include "printserver/settings_file.h"

namespace app {

// Exit code of a server that ends because of its configuration (sysexits'
// EX_CONFIG): the unit does not restart it (RestartPreventExitStatus=).
inline constexpr int kConfigurationError = 78;

// What the spooler says of a printer name, in words: "" when it knows the
// printer, or when it cannot be asked now (a spooler that is down is waited
// for); else why the name cannot be printed to.
std::string PrinterProblem(const std::string& printer);
// Why jobs cannot be taken from `folder` ("" when they can).
std::string FolderProblem(const std::string& folder);

// The one line a service writes before it ends when the settings file at
// `path` cannot serve: what is wrong, where, and how to put it right; ""
// when the server can start on it. `rec` receives the record when it is valid.
std::string ServiceSettingsProblem(const std::string& path, ParamsRecord& rec);

}  // namespace app
