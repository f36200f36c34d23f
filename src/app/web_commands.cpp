// The web program's commands "html [FILE]" (the HTML viewer; without a file
// the file picker asks for one) and "html-print FILE" (prints the file on
// the default printer and ends).
#include "platform/spool/spooler.h"
#include "reports/html_viewer.h"
#include "toolkit_html.h"

namespace {

std::string TheOneFile(const std::vector<std::string>& args) {
  toolkit::RejectUnknownOptions(args);
  if (args.size() > 1) throw toolkit::UsageError("only one file, please");
  return toolkit::ExistingFile(args[0]);
}

int RunHtml(std::vector<std::string> args) {
  if (args.empty()) {
    toolkit::NeedDisplay("html without a FILE (the file picker)");
    reports::HTMLPrint(nullptr);
    return toolkit::kDone;
  }
  std::string file = TheOneFile(args);
  toolkit::NeedDisplay("html");
  reports::HTMLViewer viewer(nullptr, file, rt::Value(file));
  if (viewer.Show(1) == 2) throw toolkit::CommandFailed("the browser engine cannot start");
  return toolkit::kDone;
}

int RunHtmlPrint(std::vector<std::string> args) {
  if (args.empty()) throw toolkit::UsageError("html-print needs a file");
  std::string file = TheOneFile(args);
  if (!reports::PrintHTMLFile(nullptr, file, rt::Value(file)))
    throw toolkit::CommandFailed("the file " + file + " was not printed");
  toolkit::SaySent(file, spool::DefaultPrinter(), toolkit::PageJobId());
  return toolkit::kDone;
}

toolkit::Command Running(toolkit::Command command, int (*run)(std::vector<std::string>)) {
  command.run = run;
  return command;
}

toolkit::Registration html{Running(toolkit::HtmlCommand(), RunHtml)};
toolkit::Registration htmlPrint{Running(toolkit::HtmlPrintCommand(), RunHtmlPrint)};

}  // namespace
