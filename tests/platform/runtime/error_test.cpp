/*
 * Exercises the error block and breaks. Throw hands the Error to the block set by SetErrorBlock
 * and returns the block's answer. Raise and RaiseOverflow each build and throw one Error with
 * defaults, and a caller's filler may add to them. Protected gives BreakTo a point to return to.
 * Each test saves the old block and puts it back.
 */
#include <gtest/gtest.h>

#include "platform/runtime/error.h"
#include "platform/runtime/raise.h"

using namespace rt;

TEST(ErrorBlock, ThrowEvaluatesTheBlockWithTheErrorAndReturnsItsAnswer) {
  std::shared_ptr<Error> seen;
  Value old = SetErrorBlock(CodeBlock([&](const std::vector<Value>& a) -> Value {
    seen = std::dynamic_pointer_cast<Error>(a.at(0).AsObject());
    return Value(true);
  }));
  auto e = std::make_shared<Error>();
  e->GenCode = EG_OPEN;
  EXPECT_TRUE(WantsRetry(e->Throw()));
  EXPECT_EQ(seen, e);
  SetErrorBlock(old);
}

TEST(ErrorBlock, RaiseThrowsOneErrorThatMayDefaultWithWhatTheCallerFilled) {
  std::vector<std::shared_ptr<Error>> seen;
  Value old = SetErrorBlock(CodeBlock([&](const std::vector<Value>& a) -> Value {
    seen.push_back(std::dynamic_pointer_cast<Error>(a.at(0).AsObject()));
    return Value(true);
  }));
  // The lambda fills the Error before the block sees it, so FileName and CanRetry arrive set.
  // CanDefault, Severity 2 and Tries 0 come from Raise itself.
  EXPECT_TRUE(WantsRetry(Raise("DBFCDX", EG_WRITE, "DBCOMMIT", "T.DBF: disk full", [](Error& e) {
    e.FileName = "T.DBF";
    e.CanRetry = true;
  })));
  RaiseOverflow("FilePrinter:SetFontSize");
  SetErrorBlock(old);

  ASSERT_EQ(seen.size(), 2u);
  const Error& write = *seen[0];
  EXPECT_EQ(write.SubSystem, "DBFCDX");
  EXPECT_EQ(write.GenCode, uint32_t(EG_WRITE));
  EXPECT_EQ(write.Operation, "DBCOMMIT");
  EXPECT_EQ(write.Description, "T.DBF: disk full");
  EXPECT_EQ(write.FileName, "T.DBF");
  EXPECT_TRUE(write.CanDefault);
  EXPECT_TRUE(write.CanRetry);
  EXPECT_EQ(write.Severity, 2u);
  EXPECT_EQ(write.Tries, 0u);
  const Error& overflow = *seen[1];
  EXPECT_EQ(overflow.SubSystem, "BASE");
  EXPECT_EQ(overflow.GenCode, uint32_t(EG_OVERFLOW));
  EXPECT_EQ(overflow.Operation, "FilePrinter:SetFontSize");
  EXPECT_EQ(overflow.Description, "Numeric overflow");
  EXPECT_EQ(overflow.Severity, 2u);
  EXPECT_TRUE(overflow.CanDefault);
  EXPECT_FALSE(overflow.CanRetry);
}

TEST(ErrorBlock, BreakLeavesToTheNearestRecoveryPoint) {
  EXPECT_FALSE(CanBreak());
  bool after = false;
  // BreakTo leaves the lambda at once, so `after` stays false, and its value becomes Protected's
  // result. Outside Protected, CanBreak is false.
  Value got = Protected([&] {
    EXPECT_TRUE(CanBreak());
    BreakTo(Value("out"));
    after = true;
  });
  EXPECT_FALSE(after);
  EXPECT_EQ(got.AsString(), "out");
  EXPECT_FALSE(CanBreak());
}
