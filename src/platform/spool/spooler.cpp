// What the two spoolers share: the printer list and the default printer,
// the raw job handle with its page counting, the record of the last job and
// of the last failure. The CUPS client is in cups_client.cpp, the built-in
// file spooler in file_spooler.cpp.
#include "platform/spool/spooler.h"

#include <strings.h>

#include <algorithm>

#include "platform/runtime/files.h"

#include "platform/spool/internal/cups_client.h"
#include "platform/spool/internal/file_spooler.h"
#include "platform/spool/internal/spool_internal.h"

namespace spool {

namespace {
// When false, IsBuiltIn never matches, so the built-in name is looked up in CUPS like any other,
// and the built-in printer is left out of the list and the default.
bool g_builtInEnabled = true;
// Process-wide records read back by LastJob and LastFailure; each new job or failure overwrites
// the previous one.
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

// Keeps the failure on the handle and as the process-wide last failure. Returning false lets
// callers write "step() || Fail(...)".
bool PrinterHandle::Fail(Failure::Kind kind, const std::string& reason) {
  error_ = reason;
  failure_ = Failure{kind, reason};
  return detail::RecordFailure(kind, reason);
}

int PrinterHandle::StartDoc(const std::string& docName, const std::string& dataType) {
  return StartDoc(JobTicket{docName, ""}, dataType);
}

// A handle already in a document answers a second StartDoc with 0. The record is reset before
// DoStartDoc, and inDoc_ is set only for a positive id, so a refused start needs no EndDoc.
int PrinterHandle::StartDoc(const JobTicket& ticket, const std::string& dataType) {
  if (inDoc_) return 0;
  error_.clear();
  failure_ = Failure();
  record_ = JobRecord{name_, ticket.title, 0, 0, 0, false, ""};
  int id = DoStartDoc(ticket, dataType);
  if (id <= 0) return 0;
  record_.jobId = id;
  inDoc_ = true;
  return id;
}

// Pages are counted when they start; a StartPage without an EndPage after the previous one is
// refused and not counted.
bool PrinterHandle::StartPage() {
  if (!inDoc_ || inPage_) return false;
  inPage_ = true;
  ++record_.pages;
  return true;
}

// Bytes are counted before DoWrite is called, and empty writes succeed without reaching the
// subclass.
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

// inDoc_ is cleared once DoEndDoc returns, so a later EndDoc, such as the one from a destructor,
// returns false. A job is completed only if the subclass accepted it and no step recorded an
// error, and the record is kept as the last job either way.
bool PrinterHandle::EndDoc() {
  if (!inDoc_) return false;
  inPage_ = false;
  const bool accepted = DoEndDoc();
  inDoc_ = false;
  record_.completed = accepted && error_.empty();
  detail::RememberJob(record_);
  return record_.completed;
}

// The default is looked up once and marked on the queue with exactly that name. The built-in
// printer is appended last and is the default only when DefaultPrinter falls back to it.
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

// Matches in any letter case; SpoolerName then returns the canonical spelling.
bool IsBuiltIn(const std::string& name) {
  return g_builtInEnabled && strcasecmp(name.c_str(), kBuiltInPrinter) == 0;
}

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

// The name lookup tells an unknown printer (Refused) from a scheduler that does not answer
// (Unavailable). Either way, nullptr is returned with the reason kept in LastFailure.
std::unique_ptr<PrinterHandle> OpenPrinter(const std::string& name) {
  if (IsBuiltIn(name)) return files::Open(kBuiltInPrinter);
  bool reachable = true;
  std::string queue = cups::QueueName(name, &reachable);
  if (queue.empty()) {
    if (reachable)
      detail::RecordFailure(Failure::Refused, "no printer named '" + name + "'");
    else
      detail::RecordFailure(Failure::Unavailable, "the spooler does not answer");
    return nullptr;
  }
  return cups::Open(queue);
}

// A built-in job is finished when files::Submit returns, so it is marked completed with the source
// file's size, a negative size counting as 0. On refusal, the reason files::Submit recorded is
// copied into the result.
JobResult SubmitDocument(const std::string& printer, const std::string& path, const JobTicket& ticket) {
  JobResult result;
  result.record.printer = printer;
  result.record.docName = ticket.title;
  auto fail = [&](Failure::Kind kind, const std::string& reason) {
    result.failure = Failure{kind, reason};
    detail::RecordFailure(kind, reason);
    return result;
  };
  if (IsBuiltIn(printer)) {
    result.record.printer = kBuiltInPrinter;
    result.record.jobId = files::Submit(path, &result.record.outputFile);
    if (result.record.jobId <= 0) return fail(Failure::Refused, LastFailure().reason);
    result.record.bytes = uint64_t(std::max<int64_t>(0, rt::FileSize(path)));
    result.record.completed = true;
    return result;
  }
  bool reachable = true;
  const std::string queue = cups::QueueName(printer, &reachable);
  if (queue.empty()) {
    if (reachable) return fail(Failure::Refused, "no printer named '" + printer + "'");
    return fail(Failure::Unavailable, "the spooler does not answer");
  }
  return cups::Submit(queue, path, ticket);
}

int SubmitFile(const std::string& printer, const std::string& path, const std::string& title) {
  return SubmitDocument(printer, path, JobTicket{title, ""}).record.jobId;
}

bool IsFinal(JobState state) {
  return state == JobState::Completed || state == JobState::Cancelled || state == JobState::Aborted;
}

const char* JobStateText(JobState state) {
  switch (state) {
    case JobState::Unknown:
      return "unknown";
    case JobState::HeldIncomplete:
      return "pending-held (incomplete)";
    case JobState::Held:
      return "pending-held";
    case JobState::Pending:
      return "pending";
    case JobState::Processing:
      return "processing";
    case JobState::Completed:
      return "completed";
    case JobState::Cancelled:
      return "canceled";
    case JobState::Aborted:
      return "aborted";
  }
  return "unknown";
}

// The built-in printer writes each job whole before it answers: its jobs are
// finished as soon as they have a number.
bool ListJobs(const std::string& printer, std::vector<SpoolerJob>* jobs) {
  jobs->clear();
  if (IsBuiltIn(printer)) return true;
  return cups::Jobs(printer, jobs);
}

// The job is reset to Unknown with empty texts before either spooler fills it in. Built-in jobs
// are always Completed, whatever the number.
bool QueryJob(const std::string& printer, int jobId, SpoolerJob* job) {
  *job = SpoolerJob{jobId, JobState::Unknown, "", ""};
  if (IsBuiltIn(printer)) {
    job->state = JobState::Completed;
    return true;
  }
  return cups::Job(printer, jobId, job);
}

// The built-in printer has nothing to hold or cancel, so releasing and cancelling report success
// for any job number.
bool ReleaseJob(const std::string& printer, int jobId) {
  return IsBuiltIn(printer) || cups::Release(printer, jobId);
}

bool CancelJob(const std::string& printer, int jobId) {
  return IsBuiltIn(printer) || cups::Cancel(printer, jobId);
}

JobRecord LastJob() { return g_lastJob; }

// Records a page file written outside a PrinterHandle as a completed built-in job with zero
// number, pages and bytes.
void RememberBuiltInPageFile(const std::string& title, const std::string& outputFile) {
  g_lastJob = JobRecord{kBuiltInPrinter, title, 0, 0, 0, true, outputFile};
}

bool CupsReachable() { return cups::Reachable(); }

}  // namespace spool
