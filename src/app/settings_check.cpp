/*
 * Decides whether an unwatched server can start on a settings file. ServiceSettingsProblem reads
 * the record into rec and gives each read failure its own message. It then asks FolderProblem and,
 * only when the folder passes, PrinterProblem, so one line names one problem. Each function
 * returns "" when all is well.
 */
#include "settings_check.h"

#include <cerrno>

#include "platform/runtime/files.h"
#include "platform/spool/spooler.h"

namespace app {

std::string PrinterProblem(const std::string& printer) {
  if (printer.empty()) return "no printer is named";
  // Only an unknown name counts; any other availability, including a spooler that cannot be asked,
  // passes as "".
  if (spool::PrinterAvailability(printer) == spool::Availability::UnknownPrinter)
    return "the spooler knows no printer named '" + printer + "'";
  return "";
}

std::string FolderProblem(const std::string& folder) {
  if (folder.empty()) return "no job folder is named";
  const int error = rt::FolderProblem(folder);
  return error == 0 ? "" : "the job folder " + folder + " cannot be used: " + rt::FileErrorText(error);
}

std::string ServiceSettingsProblem(const std::string& path, ParamsRecord& rec) {
  // find_last_of gives npos when the path has no '/', and npos + 1 wraps to 0, so the folder is
  // then ""; "/srv/rv/PARAMS" yields "/srv/rv/".
  const std::string folderOfFile = path.substr(0, path.find_last_of('/') + 1);
  const std::string fix = "; set it up with \"rivodiva-toolkit settings\" in " + folderOfFile +
                          " (see rivodiva-toolkit settings --help), then start the service again";
  switch (ReadParamsFile(path, rec)) {
    case ParamsRead::Missing:
      return "Configuration error: no settings file " + path + fix;
    case ParamsRead::OpenFailed:
      return "Configuration error: the settings file " + path + " cannot be read (" +
             rt::FileErrorText(errno) + ")" + fix;
    case ParamsRead::Invalid:
      return "Configuration error: " + path + " is not a settings file (wrong magic number)" + fix;
    case ParamsRead::Ok:
      break;
  }
  std::string problem = FolderProblem(PParGetStr(&rec[PAR_FOLDER]));
  if (problem.empty()) problem = PrinterProblem(PParGetStr(&rec[PAR_PRINTER]));
  if (problem.empty()) return "";
  return "Configuration error in " + path + ": " + problem + fix;
}

}  // namespace app
