// Commands of the reporting toolkit on the main dialog: the form browser and
// the HTML viewer. No control of the dialog calls them.
#include "forms/form_browser.h"
#include "main_dialog.h"
#include "reports/html_viewer.h"

void MainDialog::FormBrowser() {
  auto* browser = new forms::FormBrowser(this);
  browser->setAttribute(Qt::WA_DeleteOnClose);
  browser->Show(1);
}

void MainDialog::HTMLPrint() { reports::HTMLPrint(this); }
