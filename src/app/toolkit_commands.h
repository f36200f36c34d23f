// The commands of rivodiva-toolkit. Each command group lives in a file of
// its own (toolkit_<group>.cpp, linked straight into the program) and adds
// its commands with a static Registration.
#pragma once
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace toolkit {

// Exit codes: the command did its work, it failed (reason on standard
// error), or it was called wrongly (one line on standard error).
enum ExitCode { kDone = 0, kFailed = 1, kUsage = 2 };

struct Command {
  std::string name;     // first word on the command line: "article-list"
  std::string usage;    // arguments after the name: "print|view|gdi|printer|raw [--printer NAME]"
  std::string summary;  // one line for --help
  // Runs with the words after the name; returns an ExitCode.
  std::function<int(const std::vector<std::string>& args)> run;
  // What "rivodiva-toolkit NAME --help" adds below the usage line (the
  // options, one a line); the summary when empty.
  std::string details = "";
  // The program that runs the command when it is not rivodiva-toolkit
  // itself (a file name, looked for beside the toolkit); run is then unset.
  std::string program = "";
};

// A wrong call of a command: the program prints "rivodiva-toolkit: <what>"
// and ends with kUsage.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A failure the command could not get past: the program prints
// "rivodiva-toolkit: <what>" and ends with kFailed.
class CommandFailed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Registration {
  explicit Registration(Command command);
};

const std::vector<Command>& Commands();

// Helpers for parsing a command's words.
// Takes "--name VALUE" out of args; "" when absent; UsageError when the
// value is missing.
std::string TakeOption(std::vector<std::string>& args, const std::string& name);
// Takes the flag "--name" out of args; true when it was there.
bool TakeFlag(std::vector<std::string>& args, const std::string& name);
// UsageError when an unknown "--option" is left in args.
void RejectUnknownOptions(const std::vector<std::string>& args);
// The path of a file the command reads; UsageError (NotAFile) when it is
// not there or is no regular file (a link to one is fine).
const std::string& ExistingFile(const std::string& path);
// Why `path` is no file to read: "no such file: ...", or that it is a folder
// or another kind of file (a pipe, a device).
std::string NotAFile(const std::string& path);

// A printing command says once, on success, what it sent and where (the
// printer, and the file where the printer is a file); with the spooler's job
// id it adds the line "request id is PRINTER-ID" as lp does.
void SaySent(const std::string& what, const std::string& where, int jobId = 0,
             const std::string& outputFile = "");
// The spooler's job id of the raw job that just ended on `printer`; 0 when
// there was none.
int RawJobId(const std::string& printer);
// The spooler's job id of the page job that just ended; 0 while the page
// printer does not tell it.
int PageJobId();
// The file of the job that the built-in printer just wrote; "" when the last
// job went to another printer.
std::string BuiltInOutputFile();

// A command that opens a window for the user (a preview, a browser, a
// picker, a setup dialog) calls this first: started where there is no
// display at all (no DISPLAY, no WAYLAND_DISPLAY, no QT_QPA_PLATFORM), or
// on a platform that shows nothing ("offscreen", "minimal"), it fails at
// once (CommandFailed) instead of waiting on a window nobody sees.
void NeedDisplay(const std::string& what);

}  // namespace toolkit
