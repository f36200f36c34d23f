#include "printing/raw_data_to_printer.h"

#include <cstring>
#include <vector>

#include "platform/runtime/files.h"
#include "platform/runtime/strings.h"
#include "platform/spool/spooler.h"

bool RawDataToPrinter(const std::string& printerName, const std::string& docName, int fileHandle) {
  return RawDataToPrinter(printerName, spool::JobTicket{docName, ""}, fileHandle, nullptr);
}

bool RawDataToPrinter(const std::string& printerName, const spool::JobTicket& ticket, int fileHandle,
                      spool::JobResult* outcome) {
  std::unique_ptr<spool::PrinterHandle> printer = spool::OpenPrinter(rt::Trim(printerName));
  if (!printer) {
    if (outcome) {
      *outcome = spool::JobResult();
      outcome->record.printer = rt::Trim(printerName);
      outcome->record.docName = ticket.title;
      outcome->failure = spool::LastFailure();
    }
    return false;
  }
  bool docStarted = false;
  bool pageOpen = false;
  bool result = false;
  bool readFailed = false;

  // Ends what was started. The job counts as printed only when the spooler
  // accepted all of it: the end of the document carries its verdict.
  auto cleanUp = [&] {
    if (pageOpen) printer->EndPage();
    if (readFailed) printer->Abandon("reading the job: " + rt::FileErrorText(errno));
    if (docStarted) result = printer->EndDoc() && result;
    if (outcome) *outcome = printer->Result();
    return result;
  };

  if (printer->StartDoc(ticket, "RAW") == 0) return cleanUp();
  docStarted = true;
  if (!printer->StartPage()) return cleanUp();
  pageOpen = true;

  // Where pages are cut does not depend on the block size; large blocks
  // keep the number of reads down.
  std::vector<char> block(64 * 1024);
  for (;;) {
    ssize_t got = rt::ReadSome(fileHandle, block.data(), block.size());
    if (got == 0) break;
    if (got < 0) {
      // A read error is not the end of the job: what was sent is withdrawn
      // and the job fails, so that it is kept whole.
      readFailed = true;
      return cleanUp();
    }
    const char* rest = block.data();
    size_t left = size_t(got);
    // Each form feed ends a page and is its last byte.
    while (const char* ff = static_cast<const char*>(std::memchr(rest, '\f', left))) {
      size_t chunk = size_t(ff - rest) + 1;
      if (!pageOpen) pageOpen = printer->StartPage();
      if (!printer->Write(rest, chunk)) return cleanUp();
      printer->EndPage();
      pageOpen = false;
      rest += chunk;
      left -= chunk;
    }
    if (left > 0) {
      if (!pageOpen) pageOpen = printer->StartPage();
      if (!printer->Write(rest, left)) return cleanUp();
    }
  }
  // The spooler layer gathers small writes: the last of them must be
  // accepted too.
  result = printer->Flush();
  return cleanUp();
}
