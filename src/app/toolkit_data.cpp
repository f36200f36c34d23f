// rivodiva-toolkit data [TABLE]

#include <cstdio>

#include "platform/db/settings.h"
#include "platform/runtime/files.h"
#include "platform/spool/spooler.h"
#include "reports/article_commands.h"
#include "toolkit_commands.h"
#include "toolkit_report_run.h"

namespace toolkit {
namespace {

int DataCommand(std::vector<std::string> args) {
  reports::ArticleCommands commands;
  commands.cReportPrinter = TakeOption(args, "--printer");
  RejectUnknownOptions(args);
  if (args.size() > 1) throw UsageError("data takes at most one table");
  std::string table = args.empty() ? "" : args[0];
  if (!table.empty() && !rt::IsDataFile(table))
    throw UsageError(rt::Exists(table) ? NotAFile(table) : "no table " + table);
  if (table.empty()) NeedDisplay("data without a TABLE (the file picker)");
  // The table conventions of the program: deleted records are not listed.
  db::SetDeleted(true);
  db::SetAnsi(true);
  RunReport(commands, [&] { return commands.DataPrint(table); });
  // The table picked in the file picker is told like one given by name.
  if (commands.cDataTable.empty()) {
    std::printf("No table chosen: nothing was printed\n");
    return kDone;
  }
  SaySent("the table " + commands.cDataTable,
          commands.cReportPrinter.empty() ? spool::DefaultPrinter() : commands.cReportPrinter, PageJobId(),
          BuiltInOutputFile());
  return kDone;
}

Registration reg{{"data", "[TABLE] [--printer NAME]",
                  "prints a table (a .dbf file; the file picker when none is given) as a list",
                  [](std::vector<std::string> args) { return DataCommand(std::move(args)); }}};

}  // namespace
}  // namespace toolkit
