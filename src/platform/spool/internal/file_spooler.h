// The built-in file spooler (private to the spooler module): raw jobs and
// documents become files in its output folder.
#pragma once
#include <memory>
#include <string>

#include "platform/spool/spooler.h"

namespace spool::files {

std::unique_ptr<PrinterHandle> Open(const std::string& name);
// Copies a document into the output folder; its job number, 0 on failure.
int Submit(const std::string& path, std::string* outputFile = nullptr);

}  // namespace spool::files
