// What a server that nobody watches needs beside its window: the status line
// and the statistics echoed to the journal, a look at the job folder as soon
// as a job arrives (instead of at the next tick).
#include <ctime>

#include "platform/runtime/files.h"
#include "platform/runtime/journal.h"
#include "printing/printer_globals.h"
#include "printserver/main_dialog.h"

void MainDialog::EchoToJournal() {
  oFixedText11->OnTextSet([](const std::string& text) {
    if (!text.empty()) rt::JournalLine(rt::JournalPriority::Notice, "Státusz: " + text);
  });
  oME1->OnTextSet([](const std::string& text) { rt::JournalLine(rt::JournalPriority::Info, text); });
}

// Set with the poll timer (start); a stop removes it, and the next start
// watches the folder then given.
void MainDialog::WatchJobFolder() {
  oJobNotifier.Watch(cWorkDir, [this](const std::string& name) { JobArrived(name); });
  // Where the folder's time stamp does not show every new file, the folder
  // is listed on every tick: that listing is what finds jobs the watch
  // cannot see.
  lListEveryTick = !rt::FolderNotifier::ReportsEveryChange(cWorkDir);
}

// A job closed or moved into the folder ("" when the kernel lost count): the
// next tick comes at once, if the server is idle. It is not while a tick
// runs (the timer is off then) or within the pause after a job: the timer
// keeps that pause, so jobs in a row stay nTickInterval apart.
void MainDialog::JobArrived(const std::string& name) {
  if (!name.empty() && !rt::MatchesNoCase(name, "U*.PRN")) return;
  if (!lRunning || nTimerId == 0) return;
  if (oSinceLastJob.isValid() && oSinceLastJob.elapsed() < nTickInterval) return;
  nTimerId = SetTimer(kPollTimer, 0);
}
