// Ending the application on the system's termination signals.
#pragma once

namespace gui {

// After this call SIGTERM and SIGINT close all windows of the application
// (from its event loop, not from the signal handler), so the program ends the
// way it ends when the operator closes its windows. Call it once, after the
// application object exists.
void CloseWindowsOnTerminationSignal();

}  // namespace gui
