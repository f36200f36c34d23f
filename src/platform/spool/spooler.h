// The spooler: raw jobs, the list of printers, the default printer.
//
// Printers come from CUPS and from the built-in file spooler, a printer of our
// own that writes each raw job as a file and each page job as a PDF into an
// output folder. The built-in printer is listed after the CUPS printers and
// is the default printer whenever CUPS has no default (not reachable, no
// printer installed, none chosen), so the program prints somewhere on any
// machine.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace spool {

// Name under which the built-in file spooler's printer is listed.
inline constexpr const char* kBuiltInPrinter = "KWPRINT-FILE";

// What the spooler tells about one printer. Fields that CUPS does not know
// stay empty or 0.
struct PrinterRecord {
  std::string name;          // the name jobs are sent to
  std::string description;   // "printer-info"
  std::string location;      // "printer-location"
  std::string makeAndModel;  // the driver: "printer-make-and-model"
  std::string deviceUri;     // the port: where the bytes go
  std::string comment;       // the state message, if any
  std::string serverName;    // the server the printer lives on ("" for the local one)
  uint32_t state = 3;        // 3 idle, 4 printing, 5 stopped
  uint32_t jobs = 0;         // jobs waiting
  uint32_t attributes = 0;   // kAttr* bits
  bool isDefault = false;
  bool builtIn = false;
};
enum : uint32_t { kAttrDefault = 0x4, kAttrShared = 0x8, kAttrLocal = 0x40, kAttrRawOnly = 0x1000 };

// All printers: the CUPS printers in the spooler's order, then the built-in one.
std::vector<PrinterRecord> ListPrinters();
// The default printer's name; "" only when the built-in printer is switched
// off and CUPS has no default.
std::string DefaultPrinter();
// Makes a listed printer the default; false when it is unknown or CUPS refuses.
bool SetDefaultPrinter(const std::string& name);
// Is this name a printer that jobs can be sent to?
bool PrinterExists(const std::string& name);
bool IsBuiltIn(const std::string& name);

// Output folder of the built-in printer (ends in '/'). Unless set, the folder
// "KWPRINT-OUT/" in the work directory (the current directory at the time of
// the job). Setting "" returns to that default.
std::string OutputFolder();
void SetOutputFolder(const std::string& folder);
// Tests switch the built-in printer off to see a machine without any printer.
void SetBuiltInPrinterEnabled(bool on);

// Reserves a new file in the output folder for a job: returns the final
// path (".../job-00000007.<ext>"); the caller writes to path + ".part" and
// renames it into place when the job is complete. "" when the folder cannot
// be made.
std::string ReserveOutputFile(const std::string& extension);

// What the spooler recorded of the last raw job that ended (for the program's
// bookkeeping and for tests): printer, document name, job id, pages, bytes.
struct JobRecord {
  std::string printer;
  std::string docName;
  int jobId = 0;
  int pages = 0;
  uint64_t bytes = 0;
  bool completed = false;  // EndDoc reached and the spooler accepted the job
  std::string outputFile;  // the built-in printer's file, "" for CUPS
};
JobRecord LastJob();
// The page printer writes the built-in printer's page jobs itself: it tells
// their file here, so that LastJob names it as it does for raw jobs.
void RememberBuiltInPageFile(const std::string& title, const std::string& outputFile);

// What a job is handed to the spooler with: the title the queue shows, and
// the document name, which may carry a mark that finds the job again later.
struct JobTicket {
  std::string title;
  std::string documentName;
};

// Why the last spooler operation of this process failed. A failure of the
// spooler as a whole (not reachable, the queue not taking jobs) passes when
// the spooler is back; a job the spooler refused for itself (too large, bad
// data, its disk full) would be refused again.
struct Failure {
  enum Kind { None, Unavailable, Refused };
  Kind kind = None;
  std::string reason;  // the spooler's or the system's own words
};
Failure LastFailure();
void ClearFailure();

// The outcome of handing one job over: the record of what was sent and, when
// it was not taken whole, why.
struct JobResult {
  JobRecord record;
  Failure failure;
  bool Accepted() const { return record.completed && failure.kind == Failure::None; }
};

// Where a job stands at the spooler.
enum class JobState {
  Unknown,         // the spooler has no such job (any longer)
  HeldIncomplete,  // held, and its document never arrived whole
  Held,            // held with its document complete
  Pending,         // waiting for the printer (also while the printer is stopped)
  Processing,
  Completed,
  Cancelled,
  Aborted,
};
bool IsFinal(JobState state);
// "completed", "pending-held", ...: the spooler's own word for the state.
const char* JobStateText(JobState state);

struct SpoolerJob {
  int id = 0;
  JobState state = JobState::Unknown;
  std::string documentName;
  std::string reasons;  // "job-printer-stopped", ...: why it is in its state
};
// The jobs of a printer that the spooler still knows, finished ones included
// as far as it keeps them. False when the spooler does not answer.
bool ListJobs(const std::string& printer, std::vector<SpoolerJob>* jobs);
// One job; false when the spooler does not answer (a job it does not know
// is state Unknown).
bool QueryJob(const std::string& printer, int jobId, SpoolerJob* job);
// Lets a held job print; withdraws a job. False when the spooler refuses.
bool ReleaseJob(const std::string& printer, int jobId);
bool CancelJob(const std::string& printer, int jobId);

// Whether a printer can take a job now.
enum class Availability { Ready, SpoolerDown, NotAccepting, UnknownPrinter };
Availability PrinterAvailability(const std::string& name);

// The spooler's own name of a printer given in any letter case (the
// spooler matches queue names so); "" when it knows no such printer.
std::string SpoolerName(const std::string& name);

// The default paper of a printer as a PWG media name
// ("iso_a4_210x297mm", "na_letter_8.5x11in"); "" when it tells none.
std::string DefaultMedia(const std::string& name);

// One open printer for one raw job: the sequence open, start document, start
// page, write, end page, end document, close. Pages are counted here (CUPS
// sees one stream of bytes).
class PrinterHandle {
 public:
  virtual ~PrinterHandle() = default;
  // Starts a document of the given name and data type ("RAW"); the job id,
  // 0 on failure.
  int StartDoc(const std::string& docName, const std::string& dataType);
  // The same with a document name of its own beside the title.
  int StartDoc(const JobTicket& ticket, const std::string& dataType);
  bool StartPage();
  bool Write(const void* bytes, size_t count);
  bool EndPage();
  // Hands buffered bytes to the spooler now; false when it refuses them.
  // (Writes are gathered into large blocks; EndDoc flushes as well.)
  virtual bool Flush() = 0;
  // Ends the document; true only when the spooler accepted all of it. A job
  // the spooler did not accept whole is withdrawn.
  bool EndDoc();
  // Gives the document up: EndDoc then withdraws what was sent and fails.
  void Abandon(const std::string& reason) { Fail(Failure::Refused, reason); }
  const std::string& name() const { return name_; }
  // Why the last step failed ("" when none did).
  const std::string& LastError() const { return error_; }
  // The job as far as it got, and why it failed.
  JobResult Result() const { return {record_, failure_}; }

 protected:
  virtual int DoStartDoc(const JobTicket& ticket, const std::string& dataType) = 0;
  virtual bool DoWrite(const void* bytes, size_t count) = 0;
  virtual bool DoEndDoc() = 0;
  // Records why a step failed, for LastError and LastFailure.
  bool Fail(Failure::Kind kind, const std::string& reason);

  std::string name_;
  JobRecord record_;
  bool inDoc_ = false;
  std::string error_;
  Failure failure_;

 private:
  bool inPage_ = false;
};

// Opens a printer by its name in any letter case; nullptr when the spooler
// does not know it (LastFailure tells why). Closing = destroying the handle
// (a started document is ended first).
std::unique_ptr<PrinterHandle> OpenPrinter(const std::string& name);

// Sends a whole document file (a PDF, say) to a printer as one job: created
// held, its data sent, and released only when the spooler has accepted all
// of it (a job given up half-way is withdrawn). For the built-in printer the
// file is copied into its output folder.
JobResult SubmitDocument(const std::string& printer, const std::string& path, const JobTicket& ticket);
// The same for a job named `title`; the job id, 0 when the spooler refuses it.
int SubmitFile(const std::string& printer, const std::string& path, const std::string& title);

// Is a CUPS scheduler reachable? When not, LastFailure tells why.
bool CupsReachable();

}  // namespace spool
