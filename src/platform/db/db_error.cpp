#include "platform/db/internal/db_error.h"

#include "platform/runtime/error_log_writer.h"
#include "platform/runtime/raise.h"

namespace db {

namespace {

// The failure the error block last asked to retry, on this thread: the next
// raise of the same operation on the same file is that retry failing again.
struct PendingRetry {
  std::string operation;
  std::string file;
  uint32_t tries = 0;
};
thread_local PendingRetry t_pending;

// The Error that stands for status in operation on file.
std::shared_ptr<rt::Error> ErrorOf(const Status& status, const std::string& operation,
                                   const std::string& file) {
  auto e = rt::MakeError("DBFCDX", status.genCode, operation, status.description);
  e->OsCode = status.osCode;
  e->FileName = file;
  return e;
}

}  // namespace

bool RaiseError(const Status& status, const std::string& operation, const std::string& file, bool canRetry) {
  const bool retried =
      canRetry && t_pending.tries > 0 && t_pending.operation == operation && t_pending.file == file;
  auto e = ErrorOf(status, operation, file);
  e->CanRetry = canRetry;
  e->Tries = retried ? t_pending.tries + 1 : 1;
  t_pending = {};
  rt::Value answer = e->Throw();
  const bool retry = canRetry && rt::WantsRetry(answer);
  if (retry) t_pending = {operation, file, e->Tries};
  return retry;
}

void LogError(const Status& status, const std::string& operation, const std::string& file) {
  rt::WriteErrorLog(*ErrorOf(status, operation, file));
}

}  // namespace db
