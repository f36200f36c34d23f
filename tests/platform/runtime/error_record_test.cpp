// Internal error records become Error objects field by field.
#include <gtest/gtest.h>

#include "platform/runtime/error_record.h"

using namespace rt;

// Checks two things: FillError turns a default ErrorRecord into empty Error fields but keeps a
// Choice the Error already holds, and RaiseInternal sends a record through the converter from
// SetErrorFunc and then on to the error block.
TEST(ErrorRecord, NullPointersGiveEmptyFieldsAndAChoiceAlreadySetIsKept) {
  ErrorRecord r;
  r.Choice = 2;
  Error e;
  e.Choice = 1;
  e.Args = {Value("old")};
  FillError(e, r);
  EXPECT_EQ(e.SubSystem, "");
  EXPECT_TRUE(e.Args.empty());
  EXPECT_TRUE(e.FuncSym.empty());
  EXPECT_EQ(e.Choice, 1u);
}

TEST(ErrorRecord, RaiseInternalGoesThroughTheRegisteredConverterAndTheBlock) {
  int converted = 0;
  ErrorConverter old = SetErrorFunc([&](const ErrorRecord* r) {
    ++converted;
    auto e = std::make_shared<Error>();
    FillError(*e, *r);
    e->Cargo = Value("converted");
    return e;
  });
  std::shared_ptr<Error> seen;
  Value oldBlock = SetErrorBlock(CodeBlock([&](const std::vector<Value>& a) -> Value {
    seen = std::dynamic_pointer_cast<Error>(a.at(0).AsObject());
    return Value(true);
  }));
  ErrorRecord r;
  r.GenCode = EG_CREATE;
  EXPECT_TRUE(RaiseInternal(r).AsLogic());
  // Both hooks are put back before any ASSERT, whose early return would otherwise leave this
  // test's converter and block installed.
  SetErrorBlock(oldBlock);
  SetErrorFunc(old);
  EXPECT_EQ(converted, 1);
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->GenCode, 20u);
  EXPECT_EQ(seen->Cargo.AsString(), "converted");
}
