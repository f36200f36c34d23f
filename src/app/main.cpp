// Process start of the print server: the error system, then the application.
#include "print_server_main.h"

int main(int argc, char** argv) { return app::RunPrintServer(argc, argv); }
