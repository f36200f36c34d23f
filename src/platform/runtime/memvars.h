// Memory variables of the run time: named values that programs create and
// assign and that expressions read. Names are matched without regard to
// case ("total" and "TOTAL" are one variable).
#pragma once
#include <string>
#include <string_view>

#include "value.h"

namespace rt {

// Creates the variable when it does not exist, then assigns value.
void MemVarPut(std::string_view name, Value value);
// The variable's value, or nullptr when there is no such variable. The
// pointer stays valid until the variable is released.
const Value* MemVarFind(std::string_view name);
bool MemVarExists(std::string_view name);
// The value, NIL when there is no such variable.
Value MemVarGet(std::string_view name);
void MemVarRelease(std::string_view name);
void MemVarReleaseAll();

}  // namespace rt
