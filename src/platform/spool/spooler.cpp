// What the two spoolers share: the printer list and the default printer,
// the raw job handle with its page counting, the record of the last job and
// of the last failure. The CUPS client is in cups_client.cpp, the built-in
// file spooler in file_spooler.cpp.
#include "platform/spool/spooler.h"

#include <strings.h>

#include "platform/spool/cups_client.h"
#include "platform/spool/file_spooler.h"
#include "platform/spool/spool_internal.h"

namespace spool {

namespace {
bool g_builtInEnabled = true;
JobRecord g_lastJob;
Failure g_lastFailure;
}  // namespace

namespace detail {
bool RecordFailure(Failure::Kind kind, const std::string& reason) {
  g_lastFailure = Failure{kind, reason};
  return false;
}
void RememberJob(const JobRecord& record) { g_lastJob = record; }
}  // namespace detail

Failure LastFailure() { return g_lastFailure; }
void ClearFailure() { g_lastFailure = Failure(); }

bool PrinterHandle::Fail(Failure::Kind kind, const std::string& reason) {
  error_ = reason;
  return detail::RecordFailure(kind, reason);
}

int PrinterHandle::StartDoc(const std::string& docName, const std::string& dataType) {
  if (inDoc_) return 0;
  error_.clear();
  record_ = JobRecord{name_, docName, 0, 0, 0, false, ""};
  int id = DoStartDoc(docName, dataType);
  if (id <= 0) return 0;
  record_.jobId = id;
  inDoc_ = true;
  return id;
}

bool PrinterHandle::StartPage() {
  if (!inDoc_ || inPage_) return false;
  inPage_ = true;
  ++record_.pages;
  return true;
}

bool PrinterHandle::Write(const void* bytes, size_t count) {
  if (!inDoc_) return false;
  if (count == 0) return true;
  record_.bytes += count;
  return DoWrite(bytes, count);
}

bool PrinterHandle::EndPage() {
  if (!inPage_) return false;
  inPage_ = false;
  return true;
}

bool PrinterHandle::EndDoc() {
  if (!inDoc_) return false;
  inPage_ = false;
  const bool accepted = DoEndDoc();
  inDoc_ = false;
  record_.completed = accepted && error_.empty();
  detail::RememberJob(record_);
  return record_.completed;
}

std::vector<PrinterRecord> ListPrinters() {
  std::vector<PrinterRecord> printers = cups::Printers();
  std::string def = DefaultPrinter();
  for (auto& p : printers) {
    p.isDefault = p.name == def;
    if (p.isDefault) p.attributes |= kAttrDefault;
  }
  if (g_builtInEnabled) {
    PrinterRecord own;
    own.name = kBuiltInPrinter;
    own.description = "Built-in file printer";
    own.makeAndModel = "Raw files and PDF";
    own.deviceUri = "file:" + OutputFolder();
    own.location = OutputFolder();
    own.attributes = kAttrLocal;
    own.builtIn = true;
    own.isDefault = def == own.name;
    if (own.isDefault) own.attributes |= kAttrDefault;
    printers.push_back(own);
  }
  return printers;
}

std::string DefaultPrinter() {
  std::string name = cups::Default();
  if (!name.empty()) return name;
  return g_builtInEnabled ? kBuiltInPrinter : "";
}

bool SetDefaultPrinter(const std::string& name) {
  if (IsBuiltIn(name)) {
    // The built-in printer is the default exactly when CUPS has none; CUPS
    // offers no way to drop its default, so this succeeds only then.
    return g_builtInEnabled && cups::Default().empty();
  }
  return cups::SetDefault(name);
}

bool IsBuiltIn(const std::string& name) { return g_builtInEnabled && strcasecmp(name.c_str(), kBuiltInPrinter) == 0; }

std::string SpoolerName(const std::string& name) {
  if (IsBuiltIn(name)) return kBuiltInPrinter;
  return cups::QueueName(name);
}

bool PrinterExists(const std::string& name) { return !SpoolerName(name).empty(); }

Availability PrinterAvailability(const std::string& name) {
  if (IsBuiltIn(name)) return Availability::Ready;
  return cups::QueueAvailability(name);
}

std::string DefaultMedia(const std::string& name) {
  if (IsBuiltIn(name)) return "";
  return cups::QueueDefaultMedia(name);
}

void SetBuiltInPrinterEnabled(bool on) { g_builtInEnabled = on; }
bool BuiltInPrinterEnabled() { return g_builtInEnabled; }

std::unique_ptr<PrinterHandle> OpenPrinter(const std::string& name) {
  if (IsBuiltIn(name)) return files::Open(kBuiltInPrinter);
  bool reachable = true;
  std::string queue = cups::QueueName(name, &reachable);
  if (queue.empty()) {
    if (reachable) detail::RecordFailure(Failure::Refused, "no printer named '" + name + "'");
    else detail::RecordFailure(Failure::Unavailable, "the spooler does not answer");
    return nullptr;
  }
  return cups::Open(queue);
}

int SubmitFile(const std::string& printer, const std::string& path, const std::string& title) {
  if (IsBuiltIn(printer)) return files::Submit(path);
  bool reachable = true;
  std::string queue = cups::QueueName(printer, &reachable);
  if (queue.empty()) {
    if (reachable) return detail::RecordFailure(Failure::Refused, "no printer named '" + printer + "'");
    return detail::RecordFailure(Failure::Unavailable, "the spooler does not answer");
  }
  return cups::Submit(queue, path, title);
}

JobRecord LastJob() { return g_lastJob; }

bool CupsReachable() { return cups::Reachable(); }

}  // namespace spool
