/*
 * Builds the About dialog from its "HelpAbout" resource and binds its controls and small icon.
 * Also registers it so the "HelpAbout" button shows it.
 */
#include "printserver/internal/help_about.h"

HelpAbout::HelpAbout(QWidget* owner, rt::Value extra, rt::Value server, rt::Value fourth)
    : gui::DialogWindow(owner, "HelpAbout", true) {
  // PreInit runs before the controls are looked up; PostInit runs after all setup.
  PreInit(owner, extra, server, fourth);
  oFixedText1 = GetControl("FixedText1");
  oFixedText2 = GetControl("FixedText2");
  oFixedText3 = GetControl("FixedText3");
  oGroupBox1 = GetControl("GroupBox1");
  oFixedText4 = GetControl("FixedText4");
  SetCaption("Program: Rivodiva rududor");
  SetSmallIcon(IcoPrnLib());
  // A nil third argument leaves oServer at its default value.
  if (!server.IsNil()) oServer = server;
  PostInit(owner, extra, server, fourth);
}

void RegisterHelpAbout() {
  gui::RegisterDialogClass("HelpAbout", [](gui::DialogWindow* owner) {
    HelpAbout about(owner);
    about.Show();
  });
}
