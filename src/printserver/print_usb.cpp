// Printing one claimed job on the printer of the printer line.
#include "platform/print/printing_device.h"
#include "platform/runtime/files.h"
#include "platform/spool/spooler.h"
#include "printing/file_printer.h"
#include "printing/printer_globals.h"
#include "printing/raw_data_to_printer.h"
#include "printserver/main_dialog.h"

bool MainDialog::PrintUSB(const std::string& claimedPath) {
  if (gcPrinterType == kRawPrinterType) {
    // Never waits on a name that is not a regular file (a FIFO swapped in).
    rt::FileHandle file = rt::OpenRegular(claimedPath);
    if (!file) return false;
    bool sent = RawDataToPrinter(gcPrinterName, "Zozadodeded nyomtatás", file.fd());
    if (sent) nJobPages = spool::LastJob().pages;
    return sent;
  }
  // The spooler matches printer names in any letter case; the page printer
  // wants its own name. A job for a printer that does not exist is not
  // printed on another one: it fails and is kept.
  print::PrintingDevice device(spool::SpoolerName(gcPrinterName));
  if (!device.IsValid()) return false;
  FilePrinter printer(claimedPath, &device, "Zozadodeded nyomtatás");
  if (!printer.IsValid()) {
    printer.Destroy();
    return false;
  }
  bool printed = printer.Start();
  nJobPages = printer.PagesPrinted();
  printer.Destroy();
  return printed;
}
