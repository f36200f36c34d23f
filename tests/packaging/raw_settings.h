// The settings of a work directory whose server prints raw ("2") on a queue,
// jobs from a folder.
#pragma once
#include <string>

#include "../printserver/e2e/server_process.h"

inline e2e::ServerSettings RawSettings(const std::string& folder, const std::string& printer) {
  e2e::ServerSettings s;
  s.folder = folder;
  s.printer = printer;
  s.printerType = "2";
  return s;
}
