// The print server's main window: printer, printer type, work folder and
// margins, start and stop, status line and statistics.
#pragma once
#include <QElapsedTimer>
#include <QFont>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/gui/dialog_window.h"
#include "platform/gui/gdi_fonts.h"
#include "platform/print/printer_dc.h"
#include "platform/runtime/folder_notifier.h"
#include "platform/runtime/value.h"
#include "printing/printer_choice.h"
#include "printserver/job_loop.h"
#include "printserver/settings_file.h"
#include "printserver/tagged_renderer.h"

class KwTextFile;

class MainDialog : public gui::DialogWindow {
 public:
  explicit MainDialog(QWidget* owner = nullptr, rt::Value extra = {});
  ~MainDialog() override;

  // Operations of the dialog.
  bool StartServer();
  void Cleanup();
  void ReadPrnInfo(bool lDefault);
  void UpdateStat();
  void Tick();
  std::string GetNextFile();
  bool PrintUSB(const std::string& claimedPath);
  void PB1();
  void PB2();
  void PB3();
  void PB4();
  int Dispatch(const gui::Event& event) override;
  void FocusChange(QWidget* gained, QWidget* lost) override;

  // Settings record <-> file and controls.
  void LoadParams();  // reads the settings file into the record and the controls
  void SaveParams();  // stores the controls into the record and writes the file

  // The server as its owner, the toolkit and the tests see it.
  bool IsRunning() const { return lRunning; }
  int PrintedCount() const { return oJobLoop.Printed(); }
  int ClaimedCount() const { return oJobLoop.Claimed(); }
  uint32_t JobSeq() const { return oJobLoop.JobSeq(); }  // the number of the last claim
  void ContinueJobSeq(uint32_t seq) {
    oJobLoop.ContinueJobSeq(seq);
  }  // the next claim gets the number after seq
  // The job loop the poll timer runs: claims, jobs at the spooler, counters.
  const JobLoop& Loop() const { return oJobLoop; }
  const std::string& WorkDir() const { return cWorkDir; }
  ParamsRecord& Params() { return *pParams; }
  void SetTickInterval(int milliseconds) { nTickInterval = milliseconds; }
  const rt::FolderNotifier& JobNotifier() const { return oJobNotifier; }
  bool ListsEveryTick() const { return lListEveryTick; }

  // The renderer's settings as a start takes them from the controls: font,
  // print to file, OEM code page, line interval.
  void TakeRenderSettings();
  // The printer the renderer draws on: its device record, and the device
  // context of the last document (nullptr before one or after Cleanup).
  const DEVMODE* DevMode() const { return hDevMode.get(); }
  void UseDevice(HDEVMODE devMode);
  const print::PrinterDC* DeviceContext() const { return hPrnDC.get(); }

  static constexpr int kPollTimer = 100;  // the id of the poll timer

  // A server nobody watches (main_dialog_service.cpp): the status line and
  // the statistics echoed to the journal, the look at the folder as soon as
  // a job arrives, and the job history.
  void EchoToJournal();
  void WatchJobFolder();
  void JobArrived(const std::string& name);
  // Shows what a tick of the job loop did: status line, statistics, history
  // lines on the journal.
  void ShowTick(const TickReport& report);

  // The tagged renderer (main_dialog_renderer.cpp): a document with
  // directives and style tags on the current printer, and the copy of a file
  // to its port, by the dialog's own renderer with the dialog's settings.
  void PrintDoc(KwTextFile& oFile);
  bool PrintLine(const std::string& cText, int nStyle, int nAdvance, int nSize);
  bool NewPage();
  void CreateFonts(const std::string& cFace, int nSize);
  void CleanFonts();
  void UpdateDevPar();
  int PrtL2Pix(int nLength, int nDpi) const;  // micrometres -> pixels
  int PrtP2Pix(int nPoints, int nDpi) const;  // points -> pixels
  void PrintFile(const std::string& cFileName);

 protected:
  virtual void PreInit(QWidget* owner, const rt::Value& extra) {}
  void Init(QWidget* owner, const rt::Value& extra);
  void PostInit(QWidget* owner, const rt::Value& extra);

 private:
  // Controls, in template order.
  gui::Control* oPB1;
  gui::Control* oCB1;
  gui::Control* oCBX1;
  gui::Control* oLS;
  gui::Control* oSE1;
  gui::Control* oPB2;
  gui::Control* oCB2;
  gui::Control* oSET;
  gui::Control* oSEL;
  gui::Control* oSEB;
  gui::Control* oSER;
  gui::Control* oPB3;
  gui::Control* oPB4;
  gui::Control* oDDEVNAME;
  gui::Control* oFT2;
  gui::Control* oFT3;
  gui::Control* oME1;
  gui::Control* oFT7;
  gui::Control* oFT8;
  gui::Control* oFT9;
  gui::Control* oFT10;
  gui::Control* oGB1;
  gui::Control* oGB2;
  gui::Control* oFT12;
  gui::Control* oHelpAbout;
  gui::Control* oFixedText8;
  gui::Control* oFixedText9;
  gui::Control* oPRNTIPUS;
  gui::Control* oFixedText11;
  gui::Control* oGroupBox2;
  gui::Control* oFixedText12;

  // State.
  HDEVMODE hDevMode;  // device-mode block of the current printer
  bool lRunning = false;
  JobLoop oJobLoop;  // the folder, the claims, the jobs at the spooler, the counters
  std::string cWorkDir;
  std::string cPrnFont;
  int nPrnFontSize = 0;
  int nTimerId = 0;  // kPollTimer while the poll timer is set, else 0
  int nTickInterval = 200;
  std::unique_ptr<ParamsRecord> pParams;
  bool lPrintToFile = false;
  bool lOemCodePage = false;
  int nLineInterval = 100;

  // The server nobody watches.
  rt::FolderNotifier oJobNotifier;  // set and removed with the poll timer
  QElapsedTimer oSinceLastJob;      // since the end of the last tick that took a job
  bool lListEveryTick = true;       // the folder's time stamp may miss new files

  // The tagged renderer with its device metrics, fonts and page state; its
  // device context goes by the dialog's name, released by assigning nullptr.
  TaggedRenderer oRenderer;
  std::unique_ptr<print::PrinterDC>& hPrnDC = oRenderer.DeviceContextSlot();
  // The renderer with the dialog's current settings and counters.
  TaggedRenderer& Renderer();

  QFont oArialFont;   // "Arial" 14 pt bold: the "?" button
  QFont oStatusFont;  // "Microsoft Sans Serif" 10 pt bold: the status text
};
