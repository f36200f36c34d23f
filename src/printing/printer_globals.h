// Application-wide values of the print server that the printing services
// read and set: the current printer, its type, the count of printer look-ups
// and the left margin of the text-file printer.
#pragma once
#include <string>

extern std::string gcPrinterName;  // current printer name ("" while none is known)
extern std::string gcPrinterType;  // kPagePrinterType or kRawPrinterType

// The printer types of the settings file.
inline const std::string kPagePrinterType = "1";  // jobs rendered on pages (GDI)
inline const std::string kRawPrinterType = "2";   // jobs sent unchanged to the spooler
extern int gnPrnInfoCalls;                        // how often the printer was looked up
extern int gnFileLeftMargin;                      // left margin of the text-file printer: 1, else 2 columns
