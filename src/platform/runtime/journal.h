// Lines for the system journal: what the window shows (status line,
// statistics, boxes and their answers), one line each, for a server that
// runs without a display. They go to standard error in one write each; when
// standard error is the journal's stream (a systemd service), every line
// carries its priority in the "<N>" form that the journal reads.
#pragma once
#include <string>

namespace rt {

enum class JournalPriority { Error = 3, Warning = 4, Notice = 5, Info = 6 };

// Lines are written only while the journal is on. It is on from the start
// when the process runs as a systemd service (the service manager's
// variables); the program also switches it on when it runs without a
// display.
void SetJournalEnabled(bool on);
bool JournalEnabled();
// True when the service manager started this process.
bool RunningUnderServiceManager();

// Writes `text` as one line (line ends and control characters inside it
// become "  |  " and blanks) when the journal is on.
void JournalLine(JournalPriority priority, const std::string& text);

// The line that JournalLine writes for `text`, without priority and line end.
std::string JournalText(const std::string& text);

}  // namespace rt
