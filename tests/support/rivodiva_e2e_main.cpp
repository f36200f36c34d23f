// The test build of the print server (rivodiva-e2e): the program itself,
// with message boxes answered from the file RV_SCRIPTED_BOXES names, so the
// end-to-end tests never wait for a person.
#include "app/print_server_main.h"
#include "support/scripted_boxes.h"

int main(int argc, char** argv) {
  return app::RunPrintServer(argc, argv, [] { gui::InstallScriptedBoxesFromEnvironment(); });
}
