/*
 * Holds the replaceable print-dialog service and its Qt implementation. Current owns the one
 * service object and creates the Qt one on first use. PrintDialogs hands that object out, and
 * SetPrintDialogService swaps it and returns the old one. QtPrintDialogs::Show builds a printer,
 * runs the modal dialog and reads the choice back.
 */
#include "platform/gui/print_dialog.h"

#include <QApplication>
#include <QPrintDialog>
#include <QPrinter>
#include <QWidget>

namespace gui {

namespace {
std::unique_ptr<PrintDialogService>& Current() {
  static std::unique_ptr<PrintDialogService> service = std::make_unique<QtPrintDialogs>();
  return service;
}

QWidget* TopWindow() {
  // With no active window, the first visible top-level widget becomes the owner. If there is none,
  // the dialog has no owner.
  if (QWidget* w = QApplication::activeWindow()) return w;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible()) return w;
  return nullptr;
}
}  // namespace

PrintDialogService& PrintDialogs() { return *Current(); }

std::unique_ptr<PrintDialogService> SetPrintDialogService(std::unique_ptr<PrintDialogService> service) {
  std::unique_ptr<PrintDialogService> previous = std::move(Current());
  Current() = service ? std::move(service) : std::make_unique<QtPrintDialogs>();
  return previous;
}

PrintDialogResult QtPrintDialogs::Show(const PrintDialogRequest& request) {
  QPrinter printer(QPrinter::HighResolution);
  if (!request.printerName.empty()) printer.setPrinterName(QString::fromStdString(request.printerName));
  QPrintDialog dialog(&printer, request.owner ? request.owner : TopWindow());
  QAbstractPrintDialog::PrintDialogOptions options = dialog.options();
  options.setFlag(QAbstractPrintDialog::PrintPageRange, request.pageNumbers);
  options.setFlag(QAbstractPrintDialog::PrintSelection, request.selection);
  dialog.setOptions(options);
  PrintDialogResult result;
  // A cancelled dialog returns accepted false with every other field left at its default.
  if (dialog.exec() != QDialog::Accepted) return result;
  result.accepted = true;
  // Native output means a real printer; otherwise a file was chosen, so only one of the two names
  // is filled.
  if (printer.outputFormat() == QPrinter::NativeFormat)
    result.printerName = printer.printerName().toStdString();
  else
    result.outputFile = printer.outputFileName().toStdString();
  result.orientation = printer.pageLayout().orientation() == QPageLayout::Landscape ? 2 : 1;
  return result;
}

}  // namespace gui
