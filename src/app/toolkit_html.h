// The toolkit's HTML commands. They run in a program of their own, the only
// one that loads the web engine, so that the other commands start without
// it; rivodiva-toolkit hands them over with the whole command line.
#pragma once
#include "toolkit_commands.h"

namespace toolkit {

// The name of the program that runs the HTML commands.
inline constexpr const char* kWebProgram = "rivodiva-toolkit-web";

// The commands' names and texts; run is left to the program that runs them.
inline Command HtmlCommand() {
  return {"html", "[FILE]", "shows an HTML file (picked when none is given) and prints it on request",
          nullptr};
}
inline Command HtmlPrintCommand() {
  return {"html-print", "FILE", "prints an HTML file on the default printer", nullptr};
}

}  // namespace toolkit
