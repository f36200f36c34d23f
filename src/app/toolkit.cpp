// Process start of the reporting toolkit: runs one command in the work
// directory (the current directory) and ends. It never starts the print
// server.
#include <QApplication>
#include <cstdio>
#include <cstring>
#include <exception>

#include "errors/def_error.h"
#include "errors/headless_answer_log.h"
#include "platform/gui/headless_boxes.h"
#include "platform/gui/translations.h"
#include "platform/runtime/files.h"
#include "platform/runtime/program_info.h"
#include "platform/runtime/journal.h"
#include "platform/macro/macro.h"
#include "toolkit_commands.h"

namespace toolkit {
namespace {
std::vector<Command>& Table() {
  static std::vector<Command> commands;
  return commands;
}

void PrintHelp() {
  std::printf("Usage: rivodiva-toolkit COMMAND [ARGUMENTS]\n"
              "Runs one command of the reporting toolkit in the current directory.\n\nCommands:\n");
  for (const Command& c : Commands())
    std::printf("  %s %s\n      %s\n", c.name.c_str(), c.usage.c_str(), c.summary.c_str());
  std::printf("  --help\n      this list\n");
}

const Command* Find(const std::string& name) {
  for (const Command& c : Commands())
    if (c.name == name) return &c;
  return nullptr;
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
bool noDisplay = false;   // started without any display: commands print only
}  // namespace

const std::string& ExistingFile(const std::string& path) {
  if (!rt::IsDataFile(path)) throw UsageError("no such file: " + path);
  return path;
}

void NeedDisplay(const std::string& what) {
  if (noDisplay) throw CommandFailed(what + " needs a display (DISPLAY is not set)");
  if (!gui::DisplayAvailable())
    throw CommandFailed(what + " needs a visible display (Qt runs on the " + QGuiApplication::platformName().toStdString() + " platform)");
}

}  // namespace toolkit

int main(int argc, char** argv) {
  using namespace toolkit;
  if (argc < 2) {
    std::fprintf(stderr, "rivodiva-toolkit: no command given (see rivodiva-toolkit --help)\n");
    return kUsage;
  }
  if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    PrintHelp();
    return kDone;
  }
  const Command* command = Find(argv[1]);
  if (!command) {
    std::fprintf(stderr, "rivodiva-toolkit: unknown command %s (see rivodiva-toolkit --help)\n", argv[1]);
    return kUsage;
  }
  std::vector<std::string> args(argv + 2, argv + argc);
  // Without any display the commands that only print still run (on Qt's
  // offscreen platform); those that need a window say so.
  if (!gui::DisplayConfigured()) {
    noDisplay = true;
    rt::SetEnvironmentDefault("QT_QPA_PLATFORM", "offscreen");
  }
  rt::PrepareRuntimeFolder();
  QApplication app(argc, argv);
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
    return kUsage;
  } catch (const CommandFailed& e) {
    std::fprintf(stderr, "rivodiva-toolkit: %s\n", e.what());
    return kFailed;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "rivodiva-toolkit: %s\n", e.what());
    return kFailed;
  }
}
