// Toolkit commands "html [FILE]" and "html-print FILE": rivodiva-toolkit
// lists them and hands them to the web program (web_commands.cpp).
#include "toolkit_html.h"

namespace {

toolkit::Command RunBy(toolkit::Command command, const char* program) {
  command.program = program;
  return command;
}

toolkit::Registration html{RunBy(toolkit::HtmlCommand(), toolkit::kWebProgram)};
toolkit::Registration htmlPrint{RunBy(toolkit::HtmlPrintCommand(), toolkit::kWebProgram)};

}  // namespace
