// Process start of the reporting toolkit: runs one command in the work
// directory (the current directory) and ends. It never starts the print
// server.
#include <sys/stat.h>
#include <unistd.h>
#include <QApplication>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>

#include "errors/def_error.h"
#include "errors/headless_answer_log.h"
#include "platform/gui/fonts.h"
#include "platform/gui/headless_boxes.h"
#include "platform/gui/translations.h"
#include "platform/macro/macro.h"
#include "platform/runtime/files.h"
#include "platform/runtime/international.h"
#include "platform/runtime/journal.h"
#include "platform/runtime/program_info.h"
#include "platform/spool/spooler.h"
#include "toolkit_commands.h"

namespace toolkit {
namespace {
std::vector<Command>& Table() {
  static std::vector<Command> commands;
  return commands;
}

void PrintHelp(FILE* to) {
  std::fprintf(to,
               "Usage: rivodiva-toolkit COMMAND [ARGUMENTS]\n"
               "Runs one command of the reporting toolkit in the current directory.\n\nCommands:\n");
  for (const Command& c : Commands())
    std::fprintf(to, "  %s %s\n      %s\n", c.name.c_str(), c.usage.c_str(), c.summary.c_str());
  std::fprintf(to,
               "  --help\n      this list\n  --version\n      the toolkit's version\n"
               "\nrivodiva-toolkit COMMAND --help shows one command's usage.\n"
               "Exit codes: 0 done, 1 failed (the reason on standard error), 2 wrong call.\n");
}

void PrintUsage(FILE* to, const Command& c) {
  std::fprintf(to, "Usage: rivodiva-toolkit %s %s\n", c.name.c_str(), c.usage.c_str());
  if (!c.details.empty())
    std::fprintf(to, "%s\n", c.details.c_str());
  else
    std::fprintf(to, "%s\n", c.summary.c_str());
}

bool AsksForHelp(const std::vector<std::string>& args) {
  for (const std::string& a : args)
    if (a == "--help" || a == "-h") return true;
  return false;
}

const Command* Find(const std::string& name) {
  for (const Command& c : Commands())
    if (c.name == name) return &c;
  return nullptr;
}

// Where `program` is installed: beside this program (the build folder), or
// in the toolkit's own folder of programs under lib/.
std::string ProgramPath(const std::string& program) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (error) return "";
  const fs::path dir = self.parent_path();
  for (const fs::path& candidate : {dir / program, dir.parent_path() / "lib" / "rivodiva-toolkit" / program})
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  return "";
}

// Runs the command's own program in place of this process, with the same
// command line; returns only when it cannot.
int HandOver(const Command& command, char** argv) {
  const std::string path = ProgramPath(command.program);
  if (path.empty()) {
    std::fprintf(stderr, "rivodiva-toolkit: %s needs the program %s, which is not installed\n",
                 command.name.c_str(), command.program.c_str());
    return kFailed;
  }
  ::execv(path.c_str(), argv);
  std::fprintf(stderr, "rivodiva-toolkit: %s cannot start: %s\n", path.c_str(), std::strerror(errno));
  return kFailed;
}
}  // namespace

Registration::Registration(Command command) { Table().push_back(std::move(command)); }

const std::vector<Command>& Commands() { return Table(); }

std::string TakeOption(std::vector<std::string>& args, const std::string& name) {
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] != name) continue;
    if (i + 1 >= args.size()) throw UsageError(name + " needs a value");
    std::string value = args[i + 1];
    args.erase(args.begin() + i, args.begin() + i + 2);
    return value;
  }
  return "";
}

bool TakeFlag(std::vector<std::string>& args, const std::string& name) {
  for (size_t i = 0; i < args.size(); ++i)
    if (args[i] == name) {
      args.erase(args.begin() + i);
      return true;
    }
  return false;
}

void RejectUnknownOptions(const std::vector<std::string>& args) {
  for (const std::string& a : args)
    if (a.size() > 1 && a[0] == '-') throw UsageError("unknown option " + a);
}

namespace {
bool noDisplay = false;  // started without any display: commands print only
}  // namespace

std::string NotAFile(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return "no such file: " + path;
  if (S_ISDIR(st.st_mode)) return path + " is a folder, not a file";
  return path + " is not a regular file";
}

const std::string& ExistingFile(const std::string& path) {
  if (!rt::IsDataFile(path)) throw UsageError(NotAFile(path));
  return path;
}

void NeedDisplay(const std::string& what) {
  if (noDisplay) throw CommandFailed(what + " needs a display (DISPLAY is not set)");
  if (!gui::DisplayAvailable())
    throw CommandFailed(what + " needs a visible display (Qt runs on the " +
                        QGuiApplication::platformName().toStdString() + " platform)");
}

void SaySent(const std::string& what, const std::string& where, int jobId, const std::string& outputFile) {
  std::printf("%s sent to %s%s%s\n", what.c_str(), where.c_str(), outputFile.empty() ? "" : ": ",
              outputFile.c_str());
  if (jobId > 0) std::printf("request id is %s-%d\n", where.c_str(), jobId);
}

int RawJobId(const std::string& printer) {
  const spool::JobRecord job = spool::LastJob();
  return job.completed && spool::SpoolerName(job.printer) == spool::SpoolerName(printer) ? job.jobId : 0;
}

int PageJobId() {
  // A command prints one document: the spooler's last job of this process
  // is its job (none for the built-in printer, which writes a file).
  const spool::JobRecord job = spool::LastJob();
  return job.completed ? job.jobId : 0;
}

std::string BuiltInOutputFile() {
  const spool::JobRecord job = spool::LastJob();
  return job.completed && spool::IsBuiltIn(job.printer) ? job.outputFile : "";
}

}  // namespace toolkit

int main(int argc, char** argv) {
  using namespace toolkit;
  if (argc < 2) {
    std::fprintf(stderr, "rivodiva-toolkit: no command given\n");
    PrintHelp(stderr);
    return kUsage;
  }
  if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    PrintHelp(stdout);
    return kDone;
  }
  if (std::strcmp(argv[1], "--version") == 0) {
    std::printf("rivodiva-toolkit %s\n", RV_VERSION);
    return kDone;
  }
  const Command* command = Find(argv[1]);
  if (!command) {
    std::fprintf(stderr, "rivodiva-toolkit: unknown command %s\n", argv[1]);
    PrintHelp(stderr);
    return kUsage;
  }
  std::vector<std::string> args(argv + 2, argv + argc);
  if (AsksForHelp(args)) {
    PrintUsage(stdout, *command);
    return kDone;
  }
  if (!command->program.empty()) return HandOver(*command, argv);
  // Without any display the commands that only print still run (on Qt's
  // offscreen platform); those that need a window say so.
  if (!gui::DisplayConfigured()) {
    noDisplay = true;
    rt::SetEnvironmentDefault("QT_QPA_PLATFORM", "offscreen");
  }
  rt::PrepareRuntimeFolder();
  gui::UseEmbeddableFontFiles();
  QApplication app(argc, argv);
  rt::UsePointForNumbers();
  gui::LoadQtTranslations();
  // Without a display nobody can answer a box: each box takes its default
  // answer after a short wait and is written to standard error.
  if (!gui::DisplayAvailable()) {
    rt::SetJournalEnabled(true);
    errors::InstallHeadlessBoxes();
  }
  errors::StartErrorSystem();
  macro::InstallKeyCompiler();
  try {
    return command->run(args);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "rivodiva-toolkit: %s\n", e.what());
    PrintUsage(stderr, *command);
    return kUsage;
  } catch (const CommandFailed& e) {
    std::fprintf(stderr, "rivodiva-toolkit: %s\n", e.what());
    return kFailed;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "rivodiva-toolkit: %s\n", e.what());
    return kFailed;
  }
}
