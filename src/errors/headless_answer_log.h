// The error log's note of a box that nobody could see: which answer it took
// without a display, one line as a record of its own, so that a support
// engineer reading "ZXERROR.LOG" after an error record knows how it went on.
#pragma once
#include "platform/gui/headless_boxes.h"

namespace errors {

// The note's line (without line end): date, time and the box's line.
std::string HeadlessAnswerNote(const gui::MessageBoxRequest& request, const gui::HeadlessAnswer& answer);

// Appends the note to the error log of the work directory while the run
// time's error-log switch is on; false when nothing was written.
bool LogHeadlessAnswer(const gui::MessageBoxRequest& request, const gui::HeadlessAnswer& answer);

// Boxes without a display from now on: HeadlessMessageBoxes with these
// waits, noting each answer in the error log.
void InstallHeadlessBoxes(int waitMs = 1000, int retryPauseMs = 5000);

}  // namespace errors
