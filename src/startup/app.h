// The application object: Start fixes the run-time table settings, creates
// the sample tables of the reporting toolkit when they are missing, and
// runs the main dialog.
#pragma once
#include <string>

namespace startup {

class App {
 public:
  // Prepares the run time's work directory and shows the main dialog;
  // returns when the dialog has been closed.
  void Start();

  // Sets the table conventions and makes the sample tables in workDir
  // when they are missing (workDir with or without a trailing '/').
  void Prepare(const std::string& workDir);
  void Prepare();  // in the run time's work directory

  // The seed texts of the form "ARTLISTE".
  static std::string SeedHeader();
  static std::string SeedPosition();
  static std::string SeedFooter();
};

}  // namespace startup
