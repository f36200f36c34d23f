// The article list commands of the reporting toolkit: the article list as
// text, to a printer port, in a preview, as a temporary file, through the
// report form on a printer, and any table through the data table printer.
// Each answers true when it did its work; cReportError then tells why it
// did not.
#pragma once
#include <string>

class QWidget;

namespace reports {

class ArticleCommands {
 public:
  // owner: the window that owns the previews and pickers (none: top level).
  explicit ArticleCommands(QWidget* owner = nullptr) : owner_(owner) {}

  // The file's lines, each followed by CR LF; without a file name the
  // article list made with the form "ARTLISTE" over the article table.
  std::string ArticleList(const std::string& fileName = "");
  bool PrintArticleList();                           // the list to the port cReportPort
  bool ViewArticleList();                            // the list in a preview
  bool PrintArticleListGDI();                        // a temporary ".PRT" file, then the preview
  bool PrintArticleListPrinter();                    // the article table through an ArticlePrinter
  bool PrintArticleListRaw();                        // a temporary ".PRT" file printed in mode cRawMode
  bool DataPrint(const std::string& fileName = "");  // no name: the file picker

  std::string cReportPrinter;            // "" = the default printer
  std::string cReportPort = "/dev/lp0";  // "LPT1": a device that must exist
  std::string cRawMode = "GDI";          // "GDI" (text-file printer) or "RAW" (spooler)
  std::string cReportError;
  std::string cDataTable;  // the table DataPrint printed; "" when none was chosen

 private:
  QWidget* owner_;
};

}  // namespace reports
