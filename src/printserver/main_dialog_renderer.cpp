// The main dialog's renderer operations: each runs on the dialog's own
// renderer with the dialog's settings (font, switches, line interval, the
// margins of the settings record, the current printer), counting documents
// and pages in the statistics and showing the busy caption while a document
// prints.
#include "printing/printer_globals.h"
#include "printserver/main_dialog.h"

TaggedRenderer& MainDialog::Renderer() {
  const ParamsRecord& rec = *pParams;
  RenderSettings settings;
  settings.cPrnFont = cPrnFont;
  settings.nPrnFontSize = nPrnFontSize;
  settings.lPrintToFile = lPrintToFile;
  settings.lOemCodePage = lOemCodePage;
  settings.nLineInterval = nLineInterval;
  settings.nTopMargin = ParamsGetLong(rec, PAR_TOP);
  settings.nLeftMargin = ParamsGetLong(rec, PAR_LEFT);
  settings.nBottomMargin = ParamsGetLong(rec, PAR_BOTTOM);
  settings.nRightMargin = ParamsGetLong(rec, PAR_RIGHT);
  settings.cPrinterName = gcPrinterName;
  settings.pDevMode = hDevMode.get();
  settings.nJobSeq = oJobLoop.JobSeq();
  oRenderer.SetSettings(settings);
  TaggedRenderer::Hooks hooks;
  hooks.busy = [this](bool busy) {
    if (busy) {
      oPB4->Disable();
      SetCaption("Print server [BUSY]");
    } else {
      SetCaption("Print server");
      oPB4->Enable();
    }
  };
  hooks.countDocument = [this] { oJobLoop.AddToCounts(1, 0); };
  hooks.countPage = [this] { oJobLoop.AddToCounts(0, 1); };
  hooks.showCounts = [this] { UpdateStat(); };
  oRenderer.SetHooks(std::move(hooks));
  return oRenderer;
}

void MainDialog::PrintDoc(KwTextFile& oFile) { Renderer().PrintDoc(oFile); }

bool MainDialog::PrintLine(const std::string& cText, int nStyle, int nAdvance, int nSize) {
  return Renderer().PrintLine(cText, nStyle, nAdvance, nSize);
}

bool MainDialog::NewPage() { return Renderer().NewPage(); }

void MainDialog::CreateFonts(const std::string& cFace, int nSize) { Renderer().CreateFonts(cFace, nSize); }

void MainDialog::CleanFonts() { oRenderer.CleanFonts(); }

void MainDialog::UpdateDevPar() { Renderer().UpdateDevPar(); }

int MainDialog::PrtL2Pix(int nLength, int nDpi) const { return oRenderer.PrtL2Pix(nLength, nDpi); }

int MainDialog::PrtP2Pix(int nPoints, int nDpi) const { return oRenderer.PrtP2Pix(nPoints, nDpi); }

void MainDialog::PrintFile(const std::string& cFileName) { Renderer().PrintFile(cFileName); }
