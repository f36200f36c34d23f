// Prints the article table through a report form: the form's header at the
// top of every page, one position per article, the footer once after the
// last article. Memory variables the form reads: "S" (the page number) and
// "TOTAL" (0 while a page is printed, the number of articles printed when
// the footer is).
#pragma once
#include <optional>
#include <string>

#include "platform/db/dbserver.h"
#include "reports/internal/enhanced_printer.h"

namespace forms {
class SingleForm;
}

namespace reports {

class ArticlePrinter : public EnhancedPrinter {
 public:
  // The server positioned by the caller; 12 characters and 6 lines per inch.
  ArticlePrinter(db::DBServer* server, forms::SingleForm* form,
                 std::optional<print::PrintingDevice> device = std::nullopt);
  bool PrinterExpose(int pageNumber) override;
  long Pages() const { return nPage; }
  long Count() const { return nCount; }

 protected:
  // A section of the form evaluated with the article table selected, without
  // trailing blanks, into text.
  void Section(const char* part, std::string& text);
  // Prints the part's lines; false, with the job given up, when the form
  // could not evaluate it.
  bool PrintSection(const char* part);

  db::DBServer* oServer = nullptr;
  forms::SingleForm* oForm = nullptr;
  long nPage = 0;
  long nCount = 0;

 private:
  std::string sectionRoom_;  // room for a section's text
};

// The article list as text, laid out in characters as ArticlePrinter lays it
// out on paper: the header with S = 1, every position from the server's
// current record on, the footer with TOTAL = the number of positions; each
// line of a section followed by CR LF. It ends at the first part that the
// form cannot evaluate (form.FailedExpression() then names it).
std::string ArticleListText(db::DBServer& server, forms::SingleForm& form);

}  // namespace reports
