/*
 * Manages the file a PdfWriter writes for one job. Open picks a temporary file for a spooler
 * queue, or a ".part" file beside the final path for the built-in printer or a given file.
 * Complete finishes the writer and then submits the temporary file or renames the part file into
 * place. A failure, or destruction, goes through Discard, which removes what was left.
 */
#include "platform/print/internal/job_output.h"

#include <algorithm>

#include <unistd.h>
#include <cstdio>

#include "platform/print/internal/pdf_writer.h"
#include "platform/print/temp_files.h"
#include "platform/spool/spooler.h"

namespace print {

JobOutput::JobOutput(std::string printerName, std::string outputFile)
    : printerName_(std::move(printerName)), givenFile_(std::move(outputFile)) {}

JobOutput::~JobOutput() { Discard(); }

bool JobOutput::Open(PdfWriter& writer) {
  // A second Open first removes what an earlier one left behind.
  Discard();
  jobId_ = 0;
  outputFile_.clear();
  if (givenFile_.empty() && !spool::IsBuiltIn(printerName_)) {
    temp_ = std::make_unique<TempPdfFile>();
    if (!temp_->Created()) {
      temp_.reset();
      return false;
    }
    if (!writer.Open(temp_->TakeFd())) {
      temp_.reset();
      return false;
    }
    return true;
  }
  const std::string finalPath = givenFile_.empty() ? spool::ReserveOutputFile("pdf") : givenFile_;
  if (finalPath.empty()) return false;
  partFile_ = finalPath + ".part";
  if (!writer.Open(partFile_)) {
    std::remove(partFile_.c_str());
    partFile_.clear();
    return false;
  }
  outputFile_ = finalPath;
  return true;
}

bool JobOutput::Complete(PdfWriter& writer, const std::string& title, const std::string& documentName) {
  bool ok = writer.Finish(title);
  submission_ = spool::JobResult();
  if (temp_) {
    if (ok)
      submission_ = spool::SubmitDocument(printerName_, temp_->Path(), spool::JobTicket{title, documentName});
    ok = ok && submission_.Accepted();
    // A negative job id from the spooler is reported as 0.
    jobId_ = std::max(0, submission_.record.jobId);
    temp_.reset();  // the spooler has its own copy
  } else if (!partFile_.empty()) {
    ok = ok && std::rename(partFile_.c_str(), outputFile_.c_str()) == 0;
    if (ok) partFile_.clear();
    if (ok && givenFile_.empty()) spool::RememberBuiltInPageFile(title, outputFile_);
  } else {
    // There is neither a temporary nor a part file: Open was not called or failed, so there is
    // nothing to hand over.
    ok = false;
  }
  if (!ok) Discard();
  return ok;
}

void JobOutput::Discard() {
  temp_.reset();
  if (!partFile_.empty()) {
    std::remove(partFile_.c_str());
    partFile_.clear();
    outputFile_.clear();
  }
}

}  // namespace print
