// Raising a run-time error in one call: the Error is built from what the
// failing operation knows and thrown through the error block.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "error.h"

namespace rt {

// An error of subSystem with general code genCode, failing in operation and
// described by description, that may take its default (CanDefault); every
// other field as a new Error has it.
std::shared_ptr<Error> MakeError(const std::string& subSystem, uint32_t genCode, const std::string& operation,
                                 const std::string& description);

// Raises that error; `more` fills any further field before the throw.
// Returns the error block's answer.
Value Raise(const std::string& subSystem, uint32_t genCode, const std::string& operation,
            const std::string& description, const std::function<void(Error&)>& more = {});

// The run time's overflow error (SubSystem "BASE", EG_OVERFLOW, described by
// the code's own text) in operation; the caller then takes its default.
void RaiseOverflow(const std::string& operation);

}  // namespace rt
