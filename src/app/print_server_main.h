// The print server's process start, shared by `rivodiva` and its test build.
#pragma once
#include <functional>

namespace app {

// Creates the application, lets SIGTERM and SIGINT close its windows, runs
// `beforeStart` (when given: what a test build puts in place), starts the
// error system and then the program; returns the process's exit code.
int RunPrintServer(int argc, char** argv, const std::function<void()>& beforeStart = nullptr);

}  // namespace app
