// Where the PDF of one page job goes, from its first page to its hand-over:
// - a spooler queue: a temporary file (see temp_files.h), submitted as one
//   document when complete;
// - the built-in file printer: a file reserved in its output folder;
// - print to file: the file given.
// Files are written under ".part" and renamed into place only when complete.
// Whatever does not complete leaves nothing behind: no part file, no
// temporary file, no job at the spooler.
#pragma once
#include <memory>
#include <string>

#include "platform/spool/spooler.h"

namespace print {

class PdfWriter;
class TempPdfFile;

class JobOutput {
 public:
  // `outputFile` "" for a printer (`printerName`), else the PDF to write.
  JobOutput(std::string printerName, std::string outputFile);
  ~JobOutput();
  JobOutput(const JobOutput&) = delete;
  JobOutput& operator=(const JobOutput&) = delete;

  // Opens the job's file for the writer; false when it cannot be made.
  bool Open(PdfWriter& writer);
  // Ends the document and hands it over under `title`; false when the
  // file could not be completed or the spooler refused it.
  // `documentName` goes to the spooler beside the title ("" = the title).
  bool Complete(PdfWriter& writer, const std::string& title, const std::string& documentName = "");
  // Gives the job up: its file goes.
  void Discard();

  // The PDF written for the built-in printer or a file ("" for a queue).
  const std::string& OutputFile() const { return outputFile_; }
  // The spooler's job id of the document handed over; 0 when none.
  int JobId() const { return jobId_; }
  // What the spooler made of the document (its record, or why it failed).
  const spool::JobResult& Submission() const { return submission_; }

 private:
  std::string printerName_;
  std::string givenFile_;
  std::string outputFile_;
  std::string partFile_;
  std::unique_ptr<TempPdfFile> temp_;
  int jobId_ = 0;
  spool::JobResult submission_;
};

}  // namespace print
