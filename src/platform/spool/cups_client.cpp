#include "platform/spool/internal/cups_client.h"

#include <strings.h>

#include <chrono>

#include "platform/runtime/files.h"
#include "platform/spool/internal/cups_library.h"
#include "platform/spool/internal/spool_internal.h"

namespace spool::cups {

namespace {

using detail::RecordFailure;

// A request gives up when the scheduler has not answered for this long: a
// scheduler that stalled (or was stopped by a signal) takes connections and
// never answers them, and must not hold the print server with it.
constexpr double kAnswerSeconds = 10;

// This thread's connection to the scheduler, made anew when the scheduler's
// address changes or a request gave up on it.
struct Connection {
  http_t* http = nullptr;
  std::string server;
  int port = 0;
  http_encryption_t encryption = HTTP_ENCRYPTION_IF_REQUESTED;
  bool gaveUp = false;  // the last request found no answer in time
  ~Connection() {
    if (http) api::httpClose(http);
  }
};
thread_local Connection t_connection;

int GiveUp(http_t*, void*) {
  t_connection.gaveUp = true;
  return 0;  // abandon the request
}

// The connection for a new request. When none can be made, the library's
// own (which then reports the scheduler as unreachable).
http_t* Spooler() {
  Connection& c = t_connection;
  const std::string server = api::cupsServer();
  const int port = api::ippPort();
  const http_encryption_t encryption = api::cupsEncryption();
  if (c.http && (c.gaveUp || server != c.server || port != c.port || encryption != c.encryption)) {
    api::httpClose(c.http);
    c.http = nullptr;
  }
  c.gaveUp = false;
  if (!c.http) {
    c.http = api::httpConnect2(server.c_str(), port, nullptr, AF_UNSPEC, encryption, 1,
                               int(kAnswerSeconds * 1000), nullptr);
    if (!c.http) return CUPS_HTTP_DEFAULT;
    c.server = server, c.port = port, c.encryption = encryption;
    api::httpSetTimeout(c.http, kAnswerSeconds, GiveUp, nullptr);
  }
  return c.http;
}

// The connection of the request under way (its document data, its answer).
http_t* Current() { return t_connection.http; }

const char* AttrText(ipp_attribute_t* attr) {
  const char* s = api::ippGetString(attr, 0, nullptr);
  return s ? s : "";
}

std::string LastErrorText() {
  if (*api::LoadError()) return api::LoadError();
  const char* text = api::cupsLastErrorString();
  return text && *text ? text : api::ippErrorString(api::cupsLastError());
}

// Did the scheduler fail to answer at all (not running, restarting)?
bool SchedulerUnreachable() {
  ipp_status_t status = api::cupsLastError();
  return status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE || status == IPP_STATUS_ERROR_INTERNAL ||
         status == IPP_STATUS_ERROR_CUPS_UPGRADE_REQUIRED;
}

std::string PrinterUri(const std::string& name) {
  char uri[HTTP_MAX_URI];
  const std::string resource = "/printers/" + name;
  if (api::httpAssembleURI(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0,
                           resource.c_str()) != HTTP_URI_STATUS_OK)
    return "ipp://localhost" + resource;
  return uri;
}

// Get-Printer-Attributes of one queue; nullptr when the scheduler did not
// answer. The caller deletes the answer.
ipp_t* QueueAttributes(const std::string& name, std::initializer_list<const char*> wanted) {
  if (name.empty() || name.size() > 127) return nullptr;
  ipp_t* request = api::ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  api::ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                    PrinterUri(name).c_str());
  std::vector<const char*> names(wanted);
  api::ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", int(names.size()),
                     nullptr, names.data());
  return api::cupsDoRequest(Spooler(), request, "/");
}

// What keeps a job from a queue: the spooler gone or a queue that stopped
// taking jobs pass (the job waits for them); anything else is the job
// refused for itself.
Failure::Kind KindOfFailure(bool spoolerAnswers, bool queueAccepts) {
  return spoolerAnswers && queueAccepts ? Failure::Refused : Failure::Unavailable;
}

// Why the last request failed. A broken connection is the spooler's going
// only when it no longer answers: one that closed it over this job (its disk
// full) still does.
Failure FailureOfLastRequest() {
  if (t_connection.gaveUp) return {Failure::Unavailable, "the spooler does not answer"};
  const bool answers = !(SchedulerUnreachable() && !Reachable());
  const bool accepts = api::cupsLastError() != IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS;
  return {KindOfFailure(answers, accepts), answers ? LastErrorText() : "the spooler does not answer"};
}

// Creates a job that is held until the spooler has accepted all of it, so
// that a job given up half-way never prints half. The document name goes in
// with the job, so the job can be found by it even before its document
// arrived. The request is made here (not through the library's job calls,
// which look the printer up again each time). The job id, 0 on failure.
int CreateHeldJob(const std::string& queue, const JobTicket& ticket) {
  ipp_t* request = api::ippNewRequest(IPP_OP_CREATE_JOB);
  api::ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                    PrinterUri(queue).c_str());
  api::ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                    api::cupsUser());
  api::ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, ticket.title.c_str());
  api::ippAddString(request, IPP_TAG_JOB, IPP_TAG_KEYWORD, "job-hold-until", nullptr, "indefinite");
  if (!ticket.documentName.empty())
    api::ippAddString(request, IPP_TAG_JOB, IPP_TAG_NAME, "document-name-supplied", nullptr,
                      ticket.documentName.c_str());
  ipp_t* response = api::cupsDoRequest(Spooler(), request, ("/printers/" + queue).c_str());
  int id = 0;
  if (response && api::cupsLastError() <= IPP_STATUS_OK_EVENTS_COMPLETE)
    if (ipp_attribute_t* a = api::ippFindAttribute(response, "job-id", IPP_TAG_INTEGER))
      id = api::ippGetInteger(a, 0);
  api::ippDelete(response);
  return id;
}

// A request about one job of the queue, made by this user.
ipp_t* JobOperation(ipp_op_t op, const std::string& queue, int jobId) {
  ipp_t* request = api::ippNewRequest(op);
  api::ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                    PrinterUri(queue).c_str());
  api::ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", jobId);
  api::ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                    api::cupsUser());
  return request;
}

// Starts the job's one document; its data follows with cupsWriteRequestData
// and FinishDocument ends it.
bool StartDocument(const std::string& queue, int id, const JobTicket& ticket, const char* format) {
  const std::string& docName = ticket.documentName.empty() ? ticket.title : ticket.documentName;
  ipp_t* request = JobOperation(IPP_OP_SEND_DOCUMENT, queue, id);
  api::ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "document-name", nullptr, docName.c_str());
  api::ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr, format);
  api::ippAddBoolean(request, IPP_TAG_OPERATION, "last-document", 1);
  const http_status_t status =
      api::cupsSendRequest(Spooler(), request, ("/printers/" + queue).c_str(), CUPS_LENGTH_VARIABLE);
  api::ippDelete(request);
  return status == HTTP_STATUS_CONTINUE;
}

// The spooler's answer to the document: its verdict on all of it.
bool FinishDocument(const std::string& queue) {
  api::ippDelete(api::cupsGetResponse(Current(), ("/printers/" + queue).c_str()));
  return api::cupsLastError() <= IPP_STATUS_OK_EVENTS_COMPLETE;
}

JobState StateOf(int state, int documents, const std::string& reasons) {
  switch (state) {
    case IPP_JSTATE_PENDING:
      return JobState::Pending;
    case IPP_JSTATE_HELD:
      return documents > 0 ? JobState::Held : JobState::HeldIncomplete;
    case IPP_JSTATE_PROCESSING:
      return JobState::Processing;
    case IPP_JSTATE_STOPPED:
      return JobState::Pending;
    case IPP_JSTATE_CANCELED:
      return JobState::Cancelled;
    case IPP_JSTATE_ABORTED:
      return JobState::Aborted;
    case IPP_JSTATE_COMPLETED:
      return JobState::Completed;
  }
  (void)reasons;
  return JobState::Unknown;
}

// The jobs of a Get-Jobs or Get-Job-Attributes answer, in order.
std::vector<SpoolerJob> JobsOf(ipp_t* response) {
  std::vector<SpoolerJob> jobs;
  SpoolerJob job;
  int state = 0, documents = 0;
  bool inJob = false;
  auto flush = [&] {
    if (inJob && job.id > 0) {
      job.state = StateOf(state, documents, job.reasons);
      jobs.push_back(job);
    }
    job = SpoolerJob();
    state = documents = 0;
    inJob = false;
  };
  for (ipp_attribute_t* a = api::ippFirstAttribute(response); a; a = api::ippNextAttribute(response)) {
    const char* name = api::ippGetName(a);
    if (!name || api::ippGetGroupTag(a) != IPP_TAG_JOB) {
      flush();
      continue;
    }
    inJob = true;
    const std::string n = name;
    if (n == "job-id")
      job.id = api::ippGetInteger(a, 0);
    else if (n == "job-state")
      state = api::ippGetInteger(a, 0);
    else if (n == "number-of-documents")
      documents = api::ippGetInteger(a, 0);
    else if (n == "document-name-supplied")
      job.documentName = AttrText(a);
    else if (n == "job-state-reasons") {
      for (int i = 0; i < api::ippGetCount(a); ++i) {
        const char* reason = api::ippGetString(a, i, nullptr);
        if (!reason || std::string(reason) == "none") continue;
        if (!job.reasons.empty()) job.reasons += ",";
        job.reasons += reason;
      }
    }
  }
  flush();
  return jobs;
}

constexpr const char* kJobAttributes[] = {"job-id", "job-state", "job-state-reasons", "number-of-documents",
                                          "document-name-supplied"};

// A job operation that answers nothing but its status.
bool JobRequest(ipp_op_t op, const std::string& queue, int jobId, bool purge = false) {
  ipp_t* request = JobOperation(op, queue, jobId);
  if (purge) api::ippAddBoolean(request, IPP_TAG_OPERATION, "purge-job", 1);
  api::ippDelete(api::cupsDoRequest(Spooler(), request, "/jobs/"));
  return api::cupsLastError() <= IPP_STATUS_OK_EVENTS_COMPLETE;
}

// A raw job on a CUPS queue: Create-Job, then one document streamed to it.
class CupsPrinterHandle : public PrinterHandle {
 public:
  explicit CupsPrinterHandle(const std::string& queue) { name_ = queue; }
  ~CupsPrinterHandle() override {
    if (inDoc_) EndDoc();
  }

  bool Flush() override {
    if (!inDoc_) return false;
    if (pending_.empty()) return true;
    bool ok = api::cupsWriteRequestData(Current(), pending_.data(), pending_.size()) == HTTP_STATUS_CONTINUE;
    pending_.clear();
    return ok || Refused();
  }

 protected:
  int DoStartDoc(const JobTicket& ticket, const std::string& dataType) override {
    const char* format = strcasecmp(dataType.c_str(), "RAW") == 0 ? CUPS_FORMAT_RAW : dataType.c_str();
    int id = CreateHeldJob(name_, ticket);
    if (id <= 0 || !StartDocument(name_, id, ticket, format)) {
      Refused();
      if (id > 0) api::cupsCancelJob2(Spooler(), name_.c_str(), id, 0);
      return 0;
    }
    return id;
  }
  bool DoWrite(const void* bytes, size_t count) override {
    // Small writes are gathered: one request chunk per 64 KB, not per call.
    if (pending_.size() + count > kBlock && !Flush()) return false;
    pending_.append(static_cast<const char*>(bytes), count);
    return pending_.size() < kBlock || Flush();
  }
  bool DoEndDoc() override {
    const bool abandoned = !error_.empty();
    const bool flushed = !abandoned && Flush();
    // The answer to the document carries the spooler's verdict on all of it
    // (a request too large, its disk full).
    const bool accepted = FinishDocument(name_);
    if (!accepted && flushed) Refused();
    if (record_.bytes == 0 && !abandoned) {
      // CUPS refuses an empty document and would keep the job waiting for
      // one: a job without bytes has nothing to print, so it is withdrawn.
      api::cupsCancelJob2(Spooler(), name_.c_str(), record_.jobId, 0);
      error_.clear();
      return true;
    }
    if (flushed && accepted && Release()) return true;
    // A job the spooler did not take whole is withdrawn.
    api::cupsCancelJob2(Spooler(), name_.c_str(), record_.jobId, 0);
    return false;
  }

 private:
  // Keeps the spooler's reason; a spooler gone or a queue that stopped
  // taking jobs is told apart from a job refused for itself.
  bool Refused() {
    const Failure failure = FailureOfLastRequest();
    return Fail(failure.kind, failure.reason);
  }

  // Lets the held job print.
  bool Release() { return cups::Release(name_, record_.jobId) || Refused(); }

  static constexpr size_t kBlock = 64 * 1024;
  std::string pending_;
};

}  // namespace

std::vector<PrinterRecord> Printers() {
  static const char* const kWanted[] = {"printer-name",           "printer-info",         "printer-location",
                                        "printer-make-and-model", "device-uri",           "printer-state",
                                        "printer-state-message",  "queued-job-count",     "printer-type",
                                        "printer-is-shared",      "printer-uri-supported"};
  ipp_t* request = api::ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
  api::ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                     int(sizeof kWanted / sizeof *kWanted), nullptr, kWanted);
  ipp_t* response = api::cupsDoRequest(Spooler(), request, "/");
  std::vector<PrinterRecord> printers;
  if (!response) return printers;
  PrinterRecord current;
  bool inPrinter = false;
  auto flush = [&] {
    if (inPrinter && !current.name.empty()) printers.push_back(current);
    current = PrinterRecord();
    inPrinter = false;
  };
  for (ipp_attribute_t* a = api::ippFirstAttribute(response); a; a = api::ippNextAttribute(response)) {
    const char* name = api::ippGetName(a);
    if (!name || api::ippGetGroupTag(a) != IPP_TAG_PRINTER) {
      flush();
      continue;
    }
    inPrinter = true;
    std::string n = name;
    if (n == "printer-name")
      current.name = AttrText(a);
    else if (n == "printer-info")
      current.description = AttrText(a);
    else if (n == "printer-location")
      current.location = AttrText(a);
    else if (n == "printer-make-and-model")
      current.makeAndModel = AttrText(a);
    else if (n == "device-uri")
      current.deviceUri = AttrText(a);
    else if (n == "printer-state-message")
      current.comment = AttrText(a);
    else if (n == "printer-state")
      current.state = uint32_t(api::ippGetInteger(a, 0));
    else if (n == "queued-job-count")
      current.jobs = uint32_t(api::ippGetInteger(a, 0));
    else if (n == "printer-is-shared" && api::ippGetBoolean(a, 0))
      current.attributes |= kAttrShared;
    else if (n == "printer-type") {
      int type = api::ippGetInteger(a, 0);
      if (!(type & CUPS_PRINTER_REMOTE)) current.attributes |= kAttrLocal;
    } else if (n == "printer-uri-supported") {
      // A printer of another server carries that server's host in its URI.
      char scheme[32], user[256], host[256], resource[1024];
      int port = 0;
      if (api::httpSeparateURI(HTTP_URI_CODING_ALL, AttrText(a), scheme, sizeof scheme, user, sizeof user,
                               host, sizeof host, &port, resource, sizeof resource) >= HTTP_URI_STATUS_OK) {
        std::string h = host;
        if (h != "localhost" && !h.empty() && h[0] != '/') current.serverName = h;
      }
    }
  }
  flush();
  api::ippDelete(response);
  return printers;
}

std::string Default() {
  ipp_t* request = api::ippNewRequest(IPP_OP_CUPS_GET_DEFAULT);
  const char* wanted = "printer-name";
  api::ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 1, nullptr,
                     &wanted);
  ipp_t* response = api::cupsDoRequest(Spooler(), request, "/");
  std::string name;
  if (response) {
    if (ipp_attribute_t* a = api::ippFindAttribute(response, "printer-name", IPP_TAG_NAME))
      name = AttrText(a);
    api::ippDelete(response);
  }
  return name;
}

bool SetDefault(const std::string& name) {
  std::string queue = QueueName(name);
  if (queue.empty()) return false;
  ipp_t* request = api::ippNewRequest(IPP_OP_CUPS_SET_DEFAULT);
  api::ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                    PrinterUri(queue).c_str());
  api::ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                    api::cupsUser());
  api::ippDelete(api::cupsDoRequest(Spooler(), request, "/admin/"));
  return api::cupsLastError() <= IPP_STATUS_OK_EVENTS_COMPLETE && Default() == queue;
}

namespace {

// What one look at a queue told: its own name and its default paper. A job
// asks for both within moments (the page device, then the hand-over), so a
// look is kept for a second: one request per job instead of one per call.
struct QueueLook {
  std::string asked;
  std::string queue;
  std::string media;
  std::chrono::steady_clock::time_point at;
};
QueueLook g_lastLook;
constexpr auto kLookKept = std::chrono::seconds(1);

// The queue's name and paper; false when the scheduler did not answer
// (`*unreachable` tells whether it is gone). A queue it does not know has
// the name "".
bool LookAtQueue(const std::string& name, QueueLook* look, bool* unreachable) {
  *unreachable = false;
  const auto now = std::chrono::steady_clock::now();
  if (!g_lastLook.queue.empty() && g_lastLook.asked == name && now - g_lastLook.at < kLookKept) {
    *look = g_lastLook;
    return true;
  }
  ipp_t* response = QueueAttributes(name, {"printer-name", "media-default"});
  if (!response) {
    *unreachable = !(name.empty() || name.size() > 127) && SchedulerUnreachable();
    return false;
  }
  *look = QueueLook{name, "", "", now};
  ipp_attribute_t* a = api::ippFindAttribute(response, "printer-name", IPP_TAG_NAME);
  // The scheduler finds a queue by its name in any letter case.
  if (api::ippGetStatusCode(response) <= IPP_STATUS_OK_EVENTS_COMPLETE && a &&
      strcasecmp(name.c_str(), AttrText(a)) == 0) {
    look->queue = AttrText(a);
    if (ipp_attribute_t* m = api::ippFindAttribute(response, "media-default", IPP_TAG_ZERO))
      look->media = AttrText(m);
  }
  api::ippDelete(response);
  // Only a queue that exists is remembered: one made a moment later is seen.
  if (!look->queue.empty()) g_lastLook = *look;
  return true;
}

}  // namespace

std::string QueueName(const std::string& name, bool* reachable) {
  QueueLook look;
  bool unreachable = false;
  const bool answered = LookAtQueue(name, &look, &unreachable);
  if (reachable) *reachable = answered || !unreachable;
  return answered ? look.queue : "";
}

Availability QueueAvailability(const std::string& name) {
  ipp_t* response = QueueAttributes(name, {"printer-name", "printer-is-accepting-jobs"});
  if (!response) {
    if (name.empty() || name.size() > 127) return Availability::UnknownPrinter;
    RecordFailure(KindOfFailure(/*spoolerAnswers=*/false, /*queueAccepts=*/true), LastErrorText());
    return Availability::SpoolerDown;
  }
  Availability result = Availability::Ready;
  if (api::ippGetStatusCode(response) > IPP_STATUS_OK_EVENTS_COMPLETE ||
      !api::ippFindAttribute(response, "printer-name", IPP_TAG_NAME)) {
    result = Availability::UnknownPrinter;
  } else if (ipp_attribute_t* a =
                 api::ippFindAttribute(response, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN);
             a && !api::ippGetBoolean(a, 0)) {
    result = Availability::NotAccepting;
    RecordFailure(KindOfFailure(/*spoolerAnswers=*/true, /*queueAccepts=*/false),
                  "the queue " + name + " does not accept jobs");
  }
  api::ippDelete(response);
  return result;
}

std::string QueueDefaultMedia(const std::string& name) {
  QueueLook look;
  bool unreachable = false;
  return LookAtQueue(name, &look, &unreachable) ? look.media : "";
}

std::unique_ptr<PrinterHandle> Open(const std::string& queue) {
  return std::make_unique<CupsPrinterHandle>(queue);
}

JobResult Submit(const std::string& queue, const std::string& path, const JobTicket& ticket) {
  JobResult result;
  result.record.printer = queue;
  result.record.docName = ticket.title;
  rt::FileHandle file = rt::OpenRegular(path);
  if (!file) {
    result.failure = {Failure::Refused, path + ": " + rt::FileErrorText(errno)};
    RecordFailure(result.failure.kind, result.failure.reason);
    return result;
  }
  // The same route as a raw job: held until the whole file is in.
  CupsPrinterHandle handle(queue);
  const bool pdf = path.size() > 4 && strcasecmp(path.c_str() + path.size() - 4, ".pdf") == 0;
  if (handle.StartDoc(ticket, pdf ? "application/pdf" : CUPS_FORMAT_AUTO) > 0) {
    std::vector<char> block(64 * 1024);
    for (;;) {
      const ssize_t got = rt::ReadSome(file.fd(), block.data(), block.size());
      if (got == 0) break;
      if (got < 0) {
        handle.Abandon("reading " + path + ": " + rt::FileErrorText(errno));
        break;
      }
      if (!handle.Write(block.data(), size_t(got))) break;
    }
    handle.EndDoc();
  }
  return handle.Result();
}

bool Jobs(const std::string& queue, std::vector<SpoolerJob>* jobs) {
  ipp_t* request = api::ippNewRequest(IPP_OP_GET_JOBS);
  api::ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                    PrinterUri(queue).c_str());
  api::ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "all");
  api::ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                     int(sizeof kJobAttributes / sizeof *kJobAttributes), nullptr, kJobAttributes);
  ipp_t* response = api::cupsDoRequest(Spooler(), request, "/");
  if (!response) return false;
  *jobs = JobsOf(response);
  api::ippDelete(response);
  return true;
}

bool Job(const std::string& queue, int jobId, SpoolerJob* job) {
  ipp_t* request = api::ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
  api::ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                    PrinterUri(queue).c_str());
  api::ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", jobId);
  api::ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                     int(sizeof kJobAttributes / sizeof *kJobAttributes), nullptr, kJobAttributes);
  ipp_t* response = api::cupsDoRequest(Spooler(), request, "/");
  if (!response) return false;
  std::vector<SpoolerJob> jobs = JobsOf(response);
  api::ippDelete(response);
  *job = jobs.empty() ? SpoolerJob{jobId, JobState::Unknown, "", ""} : jobs.front();
  return true;
}

bool Release(const std::string& queue, int jobId) { return JobRequest(IPP_OP_RELEASE_JOB, queue, jobId); }

bool Cancel(const std::string& queue, int jobId) { return JobRequest(IPP_OP_CANCEL_JOB, queue, jobId); }

bool Reachable() {
  http_t* http = api::httpConnect2(api::cupsServer(), api::ippPort(), nullptr, AF_UNSPEC,
                                   api::cupsEncryption(), 1, 2000, nullptr);
  if (!http) {
    const std::string why =
        *api::LoadError() ? api::LoadError() : std::string("no scheduler answers at ") + api::cupsServer();
    RecordFailure(Failure::Unavailable, why);
    return false;
  }
  api::httpClose(http);
  return true;
}

}  // namespace spool::cups
