// The nodes of a compiled expression, made by the parser and evaluated
// from the root.
#pragma once
#include <string>
#include <vector>

#include "expression.h"
#include "functions.h"
#include "operators.h"

namespace macro::detail {

NodePtr MakeConst(const Val& v);
NodePtr MakeMemVar(std::string name);  // M->NAME
// A plain name: a field of the selected work area, else (unless fieldOnly)
// a memory variable.
NodePtr MakeName(std::string name, bool fieldOnly);
NodePtr MakeAliasField(std::string alias, std::string field);  // ALIAS->NAME
NodePtr MakeKeyField(size_t index);  // field index of the record a key is computed for
// An operator applied to a, and to b when infix.
NodePtr MakeOperation(const Operator& op, NodePtr a, NodePtr b = nullptr);
// REQUIRES: args.size() <= kMaxArgs.
NodePtr MakeCall(const FunctionDef& def, std::vector<NodePtr> args);

// Index of the field called name (without regard to case) in h, or -1;
// cached holds the last index found and is tried first.
int FieldIndex(const db::DbfHeader& h, const std::string& name, int& cached);

}  // namespace macro::detail
