/*
 * Builds a run-time Error from the failing operation's facts and hands it to Error::Throw. Raise
 * lets a caller fill further fields between construction and Throw, and passes back whatever Throw
 * returns.
 */
#include "raise.h"

namespace rt {

std::shared_ptr<Error> MakeError(const std::string& subSystem, uint32_t genCode, const std::string& operation,
                                 const std::string& description) {
  auto e = std::make_shared<Error>();
  e->SubSystem = subSystem;
  e->GenCode = genCode;
  e->Operation = operation;
  e->Description = description;
  e->CanDefault = true;
  return e;
}

Value Raise(const std::string& subSystem, uint32_t genCode, const std::string& operation,
            const std::string& description, const std::function<void(Error&)>& more) {
  std::shared_ptr<Error> e = MakeError(subSystem, genCode, operation, description);
  // An empty std::function is skipped, so callers may pass nothing.
  if (more) more(*e);
  return e->Throw();
}

void RaiseOverflow(const std::string& operation) {
  Raise("BASE", EG_OVERFLOW, operation, GenCodeText(EG_OVERFLOW));
}

}  // namespace rt
