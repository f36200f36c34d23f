/*
 * Holds one replaceable writer for errors that have no caller to report to. WriteErrorLog calls
 * it, or without one prints the code, the code's text, the operation, the description and the file
 * name to stderr.
 */
#include "error_log_writer.h"

#include <cstdio>
#include <utility>

namespace rt {

namespace {
std::function<void(const Error&)> g_writer;
}  // namespace

std::function<void(const Error&)> SetErrorLogWriter(std::function<void(const Error&)> writer) {
  return std::exchange(g_writer, std::move(writer));
}

void WriteErrorLog(const Error& error) {
  if (g_writer) {
    g_writer(error);
    return;
  }
  std::fprintf(stderr, "error %u (%s) %s: %s %s\n", error.GenCode, GenCodeText(error.GenCode).c_str(),
               error.Operation.c_str(), error.Description.c_str(), error.FileName.c_str());
}

}  // namespace rt
