// rivodiva-toolkit article-list print|view|gdi|printer|raw
#include "platform/gui/termination.h"
#include "platform/spool/spooler.h"
#include "reports/article_commands.h"
#include "startup/app.h"
#include "toolkit_commands.h"
#include "toolkit_report_run.h"

namespace toolkit {
namespace {

// Options are taken out of this copy of the words first, so a word still starting with '-' is
// unknown and exactly one subcommand must remain.
int ArticleListCommand(std::vector<std::string> args) {
  reports::ArticleCommands commands;
  const std::string printer = TakeOption(args, "--printer");
  const std::string port = TakeOption(args, "--port");
  RejectUnknownOptions(args);
  if (args.size() != 1) throw UsageError("article-list needs one of print, view, gdi, printer, raw");
  const std::string& what = args[0];
  // The whole call is checked before any file is touched.
  if (what != "print" && what != "view" && what != "gdi" && what != "printer" && what != "raw")
    throw UsageError("unknown article-list command " + what + " (print, view, gdi, printer, raw)");
  // Only printer and raw go to a spooler printer, so --printer with print, view or gdi is refused
  // rather than ignored.
  const bool prints = what == "printer" || what == "raw";
  if (!printer.empty() && !prints)
    throw UsageError("article-list " + what + " prints on no printer (--printer)");
  if (!port.empty() && what != "print") throw UsageError("--port goes with article-list print only");
  // An empty name stays empty here; printerName below resolves it to the default printer only for
  // the messages and the job lookup.
  commands.cReportPrinter = printer;
  // Without --port, cReportPort keeps the value the ArticleCommands object started with.
  if (!port.empty()) commands.cReportPort = port;
  // Only view and gdi open windows, so only they need a display and close on SIGTERM or SIGINT.
  if (what == "view" || what == "gdi") {
    NeedDisplay("article-list " + what);
    gui::CloseWindowsOnTerminationSignal();
  }
  // The work directory's sample tables, made when missing, and the table conventions.
  startup::App().Prepare();
  const std::string printerName = printer.empty() ? spool::DefaultPrinter() : printer;
  if (what == "print") {
    RunReport(commands, [&] { return commands.PrintArticleList(); });
    // No job id: this output goes to a port, not through the spooler.
    SaySent("the article list", "the port " + commands.cReportPort);
    return kDone;
  }
  if (what == "view") return RunReport(commands, [&] { return commands.ViewArticleList(); });
  if (what == "gdi") return RunReport(commands, [&] { return commands.PrintArticleListGDI(); });
  if (what == "printer") {
    RunReport(commands, [&] { return commands.PrintArticleListPrinter(); });
    SaySent("the article list", printerName, PageJobId(), BuiltInOutputFile());
    return kDone;
  }
  RunReport(commands, [&] { return commands.PrintArticleListRaw(); });
  // In RAW mode the id comes from RawJobId, which gives 0 unless the last completed job was on
  // printerName; otherwise from the last page job.
  SaySent("the article list", printerName, commands.cRawMode == "RAW" ? RawJobId(printerName) : PageJobId(),
          BuiltInOutputFile());
  return kDone;
}

// Built during static initialization, so the command is in the table before main looks it up by
// name.
Registration reg{
    {"article-list", "print|view|gdi|printer|raw [--printer NAME] [--port PATH]",
     "the article list: to the port (/dev/lp0 unless --port), in a preview, as a temporary file and "
     "preview, through the report form on a printer, or as a text file on a printer",
     [](std::vector<std::string> args) { return ArticleListCommand(std::move(args)); }}};

}  // namespace
}  // namespace toolkit
