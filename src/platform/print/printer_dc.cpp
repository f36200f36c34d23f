#include "platform/print/printer_dc.h"

#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/print/printer.h"
#include "platform/print/printing_device.h"
#include "platform/spool/spooler.h"

namespace print {

namespace {

// The same page as the page printer's: A4, 5 mm unprintable at each edge.
constexpr int kDpi = 1200;

QPageLayout LayoutFor(int orientation) {
  return QPageLayout(QPageSize(QPageSize::A4),
                     orientation == DMORIENT_LANDSCAPE ? QPageLayout::Landscape : QPageLayout::Portrait,
                     QMarginsF(5, 5, 5, 5), QPageLayout::Millimeter);
}

}  // namespace

int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  const int64_t product = int64_t(a) * b;
  const int64_t magnitude = (std::llabs(product) + std::llabs(int64_t(c)) / 2) / std::llabs(int64_t(c));
  const int64_t result = (product < 0) != (c < 0) ? -magnitude : magnitude;
  if (result > INT32_MAX || result < INT32_MIN) return -1;
  return int(result);
}

std::unique_ptr<PrinterDC> PrinterDC::Create(const std::string& deviceName, int orientation) {
  if (deviceName.empty() || !spool::PrinterExists(deviceName)) return nullptr;
  std::unique_ptr<PrinterDC> dc(new PrinterDC);
  dc->deviceName_ = deviceName;
  dc->orientation_ = orientation;
  if (spool::IsBuiltIn(deviceName)) {
    dc->file_ = std::make_unique<QFile>();
    dc->pdf_ = std::make_unique<QPdfWriter>(dc->file_.get());
    dc->pdf_->setResolution(kDpi);
    dc->pdf_->setPageLayout(LayoutFor(orientation));
    return dc;
  }
  dc->printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
  dc->printer_->setPrinterName(QString::fromStdString(deviceName));
  // Qt quietly falls back to a PDF file when it does not find the queue.
  if (!dc->printer_->isValid() || dc->printer_->outputFormat() != QPrinter::NativeFormat ||
      dc->printer_->printerName().toStdString() != deviceName)
    return nullptr;
  dc->printer_->setResolution(kDpi);
  dc->printer_->setFullPage(false);
  dc->printer_->setPageLayout(LayoutFor(orientation));
  return dc;
}

PrinterDC::~PrinterDC() {
  if (painter_ && painter_->isActive()) painter_->end();
  if (!partFile_.empty()) std::remove(partFile_.c_str());
}

QPagedPaintDevice* PrinterDC::Device() const {
  if (pdf_) return pdf_.get();
  return printer_.get();
}

int PrinterDC::GetDeviceCaps(int index) const { return print::GetDeviceCaps(Device(), index); }

int PrinterDC::StartDoc(const std::string& docName, const std::string& outputFile) {
  if (painter_ && painter_->isActive()) return 0;
  outputFile_.clear();
  if (!outputFile.empty() && !pdf_) {
    // Print to file: the printer's page, written as a PDF.
    file_ = std::make_unique<QFile>();
    pdf_ = std::make_unique<QPdfWriter>(file_.get());
    pdf_->setResolution(printer_->resolution());
    pdf_->setPageLayout(printer_->pageLayout());
  }
  if (pdf_) {
    std::string finalPath = outputFile.empty() ? spool::ReserveOutputFile("pdf") : outputFile;
    if (finalPath.empty()) return 0;
    partFile_ = finalPath + ".part";
    file_->setFileName(QString::fromStdString(partFile_));
    if (!file_->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
      partFile_.clear();
      return 0;
    }
    outputFile_ = finalPath;
    pdf_->setTitle(QString::fromStdString(docName));
    pdf_->setCreator(QStringLiteral("KWPRINT"));
  } else {
    printer_->setDocName(QString::fromStdString(docName));
  }
  painter_ = std::make_unique<QPainter>();
  if (!painter_->begin(Device())) {
    painter_.reset();
    if (file_) file_->close();
    if (!partFile_.empty()) std::remove(partFile_.c_str());
    partFile_.clear();
    outputFile_.clear();
    return 0;
  }
  pageOpen_ = false;
  pages_ = 0;
  return 1;
}

bool PrinterDC::OutputBroken() {
  // What the previous page left in the buffer must reach the file.
  return file_ && file_->isOpen() && (!file_->flush() || file_->error() != QFileDevice::NoError);
}

int PrinterDC::StartPage() {
  if (!painter_ || !painter_->isActive() || pageOpen_) return 0;
  // The painter opens the first page itself; later pages are added.
  if (pages_ > 0 && !Device()->newPage()) return 0;
  if (OutputBroken()) return 0;
  pageOpen_ = true;
  ++pages_;
  return 1;
}

int PrinterDC::EndPage() {
  if (!pageOpen_) return 0;
  pageOpen_ = false;
  return 1;
}

int PrinterDC::EndDoc() {
  if (!painter_) return 0;
  pageOpen_ = false;
  bool ok = painter_->end();
  painter_.reset();
  if (file_) {
    file_->close();
    ok = ok && file_->error() == QFileDevice::NoError;
    // A document that could not be completed leaves no file behind.
    ok = ok && std::rename(partFile_.c_str(), outputFile_.c_str()) == 0;
    if (!ok) {
      std::remove(partFile_.c_str());
      outputFile_.clear();
    }
    partFile_.clear();
  }
  if (printer_ && pdf_) {
    // Printing to a file was for one document; the next goes to the printer.
    pdf_.reset();
    file_.reset();
  }
  return ok ? 1 : 0;
}

void PrinterDC::SelectFont(const QFont& font) {
  if (painter_) painter_->setFont(QFont(font, Device()));
}

void PrinterDC::DrawText(const std::string& text, const QRect& box) {
  if (!painter_ || !pageOpen_ || text.empty()) return;
  painter_->setPen(Qt::black);
  painter_->setBackgroundMode(Qt::TransparentMode);
  painter_->drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, QString::fromStdString(text));
}

}  // namespace print
