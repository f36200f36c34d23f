// Runs one report command of the toolkit: a run-time error raised on the way
// (a table that cannot be opened, say) ends the command with its reason on
// standard error instead of an error box, and a command that reports failure
// ends the program with exit code 1.
#pragma once
#include <QApplication>
#include <functional>
#include <memory>
#include <string>

#include "platform/runtime/error.h"
#include "reports/article_commands.h"
#include "toolkit_commands.h"

namespace toolkit {

inline int RunReport(reports::ArticleCommands& commands, const std::function<bool()>& command) {
  std::string raised;
  rt::Value previous =
      rt::SetErrorBlock(rt::Value(rt::CodeBlock([&raised](const std::vector<rt::Value>& args) -> rt::Value {
        auto e = args.empty() ? nullptr : std::dynamic_pointer_cast<rt::Error>(args[0].AsObject());
        raised = e ? rt::GenCodeText(e->GenCode) : "run-time error";
        if (e && !e->Description.empty() && e->Description != raised) raised += ": " + e->Description;
        if (e && !e->FileName.empty() && raised.find(e->FileName) == std::string::npos)
          raised += " (" + e->FileName + ")";
        rt::BreakTo(args.empty() ? rt::Value() : args[0]);
      })));
  bool done = false;
  rt::Value broke = rt::Protected([&] { done = command(); });
  rt::SetErrorBlock(previous);
  if (!raised.empty()) throw CommandFailed(raised);
  if (!broke.IsNil()) throw CommandFailed("the command was broken off");
  if (!done)
    throw CommandFailed(commands.cReportError.empty() ? "the command failed" : commands.cReportError);
  return kDone;
}

}  // namespace toolkit
