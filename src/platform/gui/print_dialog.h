// The print-dialog service. The program shows the Qt print dialog; another
// service can be put in its place (tests answer without a person).
#pragma once
#include <memory>
#include <string>

class QWidget;

namespace gui {

struct PrintDialogRequest {
  std::string printerName;   // preselected printer ("" = the default)
  QWidget* owner = nullptr;  // nullptr: the topmost window of the application
  bool pageNumbers = false;  // offer a page range
  bool selection = false;    // offer "selection"
};

struct PrintDialogResult {
  bool accepted = false;
  std::string printerName;  // the chosen printer; "" when printing to a file
  std::string outputFile;   // the file when the operator chose to print to a file
  int orientation = 1;      // 1 portrait, 2 landscape
};

class PrintDialogService {
 public:
  virtual ~PrintDialogService() = default;
  virtual PrintDialogResult Show(const PrintDialogRequest& request) = 0;
};

// The service in force; the Qt one unless replaced.
PrintDialogService& PrintDialogs();
// Replaces the service (nullptr restores the Qt one); returns the previous one.
std::unique_ptr<PrintDialogService> SetPrintDialogService(std::unique_ptr<PrintDialogService> service);

// Shows QPrintDialog, modal to its owner.
class QtPrintDialogs : public PrintDialogService {
 public:
  PrintDialogResult Show(const PrintDialogRequest& request) override;
};

}  // namespace gui
