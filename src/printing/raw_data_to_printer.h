// Sends the bytes of an open file unchanged to a printer as one raw job,
// one spooler page per form feed.
#pragma once
#include <string>

#include "platform/spool/spooler.h"

// Reads from the handle's current position to the end of the file; the
// caller keeps and closes the handle. True when the whole file was handed to
// the spooler and it accepted the job; false when the printer cannot be
// opened, the document or its first page cannot be started, a write or the
// end of the document is refused, or the file cannot be read (a job that
// fails is withdrawn from the spooler). Shows nothing; spool::LastFailure
// tells why.
bool RawDataToPrinter(const std::string& printerName, const std::string& docName, int fileHandle);

// The same, with a document name beside the title, and the job's record and
// failure (when `outcome` is given) instead of the spooler's last ones.
bool RawDataToPrinter(const std::string& printerName, const spool::JobTicket& ticket, int fileHandle,
                      spool::JobResult* outcome);
