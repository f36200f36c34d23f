// The print server's process start, shared by `rivodiva` and its test build.
#pragma once
#include <functional>

namespace app {

// The file in the work folder whose lock marks the server that runs there.
inline constexpr const char* kWorkFolderLock = "RIVODIVA.LCK";
// The exit code of a server that found another one running in its folder.
inline constexpr int kExitAnotherServer = 4;
// The exit code of a call with an argument the server does not take.
inline constexpr int kExitWrongCall = 2;

// Creates the application, lets SIGTERM and SIGINT close its windows, runs
// `beforeStart` (when given: what a test build puts in place), starts the
// error system and then the program; returns the process's exit code.
int RunPrintServer(int argc, char** argv, const std::function<void()>& beforeStart = nullptr);

}  // namespace app
