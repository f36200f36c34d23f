// The default error handler: its text, the network rule, the box and what
// each answer does.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "errors/def_error.h"
#include "errors/error_handler_fixture.h"
#include "platform/db/table.h"
#include "platform/db/workarea.h"
#include "platform/runtime/error_log_writer.h"
#include "platform/runtime/international.h"
#include "platform/runtime/strings.h"
#include "support/disk_full.h"
#include "support/scripted_boxes.h"
#include "support/work_dir.h"

using namespace rt;
using errors::DefError;
using errors::ErrorText;

namespace {

// Builds an Error with only GenCode set; every other field keeps its default, so each case below
// sets just the flags it is about.
std::shared_ptr<Error> MakeError(uint32_t gencode) {
  auto e = std::make_shared<Error>();
  e->GenCode = gencode;
  return e;
}

// An error whose box answers "default" when nobody scripted an answer.
std::shared_ptr<Error> DefaultableError(uint32_t gencode) {
  auto e = MakeError(gencode);
  e->CanDefault = true;
  return e;
}

// The captions of the box's custom buttons in the order the box lists them, so a test can compare
// the offered answers as one vector, e.g. {"Retry", "Quit"}.
std::vector<std::string> Captions(const gui::MessageBoxRequest& r) {
  std::vector<std::string> out;
  for (const auto& b : r.customButtons) out.push_back(b.first);
  return out;
}

// Hands DefErrorBlock to HandlerTest, so every Throw in these tests goes through the default
// handler; boxes_ and dir_ come from that base fixture.
class DefErrorTest : public errortest::HandlerTest {
 protected:
  DefErrorTest() : HandlerTest(errors::DefErrorBlock) {}
};

// An Object that is not an Error, given to the error block directly; its ClassName appears in the
// box as the argument "{OTHER}".
class Other : public Object {
 public:
  std::string ClassName() const override { return "OTHER"; }
};

}  // namespace

// Each case fills a fresh error and compares the whole text: a line appears only when its field is
// set, and every line ends in CR LF.
TEST(ErrorText, LinesFollowTheirConditions) {
  const std::string sixty = "/srv/data/very/long/folder/name/for/testing/FORM_TABLE.DBF_X";
  // Guards the length so that the expected cut to 40 characters really drops 20 of them.
  ASSERT_EQ(sixty.size(), 60u);
  errortest::ExpectTexts(
      {
          {"GenCode 0 with a one-word description", [](Error& e) { e.Description = "Boom"; },
           "Error Code:  Boom\r\nDescription: Boom\r\n"},
          {"a warning",
           [](Error& e) {
             // Severity 1 makes the first line start with "WARNING :" instead of "Error Code:".
             e.Severity = 1;
             e.GenCode = 21;
           },
           "WARNING :  21 [ OPEN ERROR ]\r\n"},
          {"a 60-character file name is cut to 40",
           [&](Error& e) {
             e.GenCode = 21;
             e.FileName = sixty;
           },
           "Error Code:  21 [ OPEN ERROR ]\r\nFilename: " + sixty.substr(0, 40) + "\r\n"},
          {"every line",
           [](Error& e) {
             e.GenCode = 33;
             e.SubSystem = "DBFCDX";
             e.SubCode = 1021;
             e.SubCodeText = "wrong type";
             e.Operation = "FieldPut";
             e.FuncSym = Symbol("FieldPut");
             e.FileName = "FORM.DBF";
             e.Arg = "abc";
             // As the expected text shows, ArgType 7 prints as STRING and ArgTypeReq 1 as LONGINT.
             e.ArgType = 7;
             e.ArgNum = 2;
             e.ArgTypeReq = 1;
             e.Description = "Bad value";
           },
           "Error Code:  33 [ DATA TYPE ERROR ]\r\nSubsystem: DBFCDX\r\nError Subcode: 1021 (wrong type)\r\n"
           "Operation: FieldPut\r\nFunction: FIELDPUT\r\nFilename: FORM.DBF\r\nArgument: abc\r\nType: "
           "STRING\r\n"
           "Argument Number: 2\r\nRequested type: LONGINT\r\nDescription: Bad value\r\n"},
          {"a subcode without text, a type without an argument, the same requested type",
           [](Error& e) {
             // A subcode without text prints without the parentheses, an ArgType without an Arg
             // prints no Type line, and a requested type equal to ArgType prints no "Requested
             // type" line.
             e.GenCode = 1;
             e.SubCode = 7;
             e.ArgType = 1;
             e.ArgTypeReq = 1;
           },
           "Error Code:  1 [ ARGUMENT ERROR ]\r\nError Subcode: 7\r\n"},
          {"an argument without a type",
           [](Error& e) {
             // An Arg with no ArgType still gets its Argument line, and a requested type that
             // differs is printed.
             e.GenCode = 1;
             e.Arg = "NIL";
             e.ArgTypeReq = 7;
           },
           "Error Code:  1 [ ARGUMENT ERROR ]\r\nArgument: NIL\r\nRequested type: STRING\r\n"},
      },
      ErrorText);
}

TEST_F(DefErrorTest, NetworkRuleAnswersDefaultWithoutABoxOnlyWhenADefaultIsAllowed) {
  struct Case {
    uint32_t gen, os;
    bool canDefault, silent;
  };
  // Gen 21 with OS code 32 or 33, and gen 40 with any OS code, are answered silently only when
  // CanDefault is set; gen 21 with OS code 2 still shows a box. The cases that write no log come
  // before the first one that shows a box, because the log is never removed inside the loop.
  const Case cases[] = {
      {21, 32, true, true},   {21, 33, true, true},  {40, 0, true, true},  {21, 32, false, false},
      {21, 33, false, false}, {40, 0, false, false}, {21, 2, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.gen << "/" << c.os << "/" << c.canDefault);
    boxes_->clear();
    // NetErr is reset so the check below sees only this case's throw.
    SetNetErr(false);
    auto e = MakeError(c.gen);
    e->OsCode = c.os;
    e->CanDefault = c.canDefault;
    // Retry is offered too, so that a box without "Default" has an answer
    // that does not end the test.
    e->CanRetry = true;
    // In a silent case no box asks, so this scripted answer stays unused and clear() drops it at
    // the next case.
    boxes_->Answer(c.canDefault ? errors::ANSWER_DEFAULT : errors::ANSWER_RETRY);
    Value answer = e->Throw();
    EXPECT_EQ(NetErr(), c.silent);
    EXPECT_EQ(boxes_->shown().size(), c.silent ? 0u : 1u);
    // The log is written only together with the box.
    EXPECT_EQ(dir_.Exists("ZXERROR.LOG"), !c.silent);
    if (c.silent) {
      // A silent answer is the logic value false, the same as taking "Default".
      ASSERT_TRUE(answer.IsLogic());
      EXPECT_FALSE(answer.AsLogic());
    }
  }
}

TEST_F(DefErrorTest, TheBoxOffersWhatTheErrorAllowsAndEachAnswerActs) {
  struct Case {
    const char* name;
    bool canDefault, canRetry, canSubstitute;
    uint32_t gencode, substituteType;
    int answer;
    std::vector<std::string> captions;
    Type resultType;
    bool result;
  };
  // Retry is offered only with CanRetry, and "Default" appears when CanDefault or CanSubstitute is
  // set. The answer is a code, not a button position: "retry" has Retry first, yet its answer 2
  // returns true.
  const Case cases[] = {
      {"default", true, true, false, 21, 0, 1, {"Default", "Retry", "Quit"}, Type::Logic, false},
      {"retry", false, true, false, 21, 0, 2, {"Retry", "Quit"}, Type::Logic, true},
      {"substitute a string", false, false, true, 33, 7, 1, {"Default", "Quit"}, Type::String, false},
      {"substitute a number", true, false, true, 33, 1, 1, {"Default", "Quit"}, Type::Long, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    boxes_->clear();
    auto e = MakeError(c.gencode);
    e->CanDefault = c.canDefault;
    e->CanRetry = c.canRetry;
    e->CanSubstitute = c.canSubstitute;
    e->SubstituteType = c.substituteType;
    boxes_->Answer(c.answer);
    Value v = e->Throw();
    ASSERT_EQ(boxes_->shown().size(), 1u);
    EXPECT_EQ(boxes_->shown()[0].title, "ERROR");
    EXPECT_EQ(Captions(boxes_->shown()[0]), c.captions);
    // Taking "Default" when a substitute is allowed returns an empty value of SubstituteType
    // instead of false.
    EXPECT_EQ(v.type(), c.resultType);
    if (c.resultType == Type::Logic) {
      EXPECT_EQ(v.AsLogic(), c.result);
    } else {
      // The empty string substitute prints as "", the empty number as "0".
      EXPECT_EQ(v.ToText(), c.resultType == Type::String ? "" : "0");
    }
  }
}

// Gen code 14 drops Retry from the box even though the error allows it, and also clears CanRetry
// on the error object, so a caller that reads it afterwards sees no retry either.
TEST_F(DefErrorTest, GenCode14OffersNoRetryAndClearsCanRetry) {
  auto e = MakeError(14);
  e->CanRetry = true;
  e->CanDefault = true;
  e->Throw();
  ASSERT_EQ(boxes_->shown().size(), 1u);
  EXPECT_EQ(Captions(boxes_->shown()[0]), (std::vector<std::string>{"Default", "Quit"}));
  EXPECT_FALSE(e->CanRetry);
}

// SubstituteType 18 turns a warning into an error: the title stays WARNING, but the text starts
// with "Error Code:" and Severity is raised to 3.
TEST_F(DefErrorTest, AWarningWithAPointerSubstituteKeepsItsCaptionButReadsAsAnError) {
  auto e = MakeError(0);
  e->Severity = 1;
  e->SubstituteType = 18;
  e->Description = "Careful";
  e->CanDefault = true;
  e->Throw();
  ASSERT_EQ(boxes_->shown().size(), 1u);
  EXPECT_EQ(boxes_->shown()[0].title, "WARNING");
  // The box text ends its lines with LF only, unlike ErrorText's CR LF.
  EXPECT_EQ(boxes_->shown()[0].text.rfind("Error Code:  Careful\n", 0), 0u) << boxes_->shown()[0].text;
  EXPECT_EQ(e->Severity, 3u);
}

// Inside Protected the last button reads "Cancel", and answering it leaves Throw by a break to the
// recovery point with the error itself as the value, so the line after Throw never runs.
TEST_F(DefErrorTest, QuitWithARecoveryPointBreaksToItWithTheError) {
  auto e = MakeError(21);
  e->CanRetry = true;
  bool after = false;
  boxes_->Answer(errors::ANSWER_QUIT);
  Value got = Protected([&] {
    e->Throw();
    after = true;
  });
  EXPECT_FALSE(after);
  EXPECT_EQ(got.AsObject(), e);
  ASSERT_EQ(boxes_->shown().size(), 1u);
  EXPECT_EQ(Captions(boxes_->shown()[0]), (std::vector<std::string>{"Retry", "Cancel"}));
}

TEST_F(DefErrorTest, QuitWithoutARecoveryPointClosesTheWorkAreasAndExitsWithGenCode) {
  // The threadsafe style re-runs the test binary for the child, so the exit below ends only that
  // child.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto quit = [] {
    // The hook writes to stderr so that EXPECT_EXIT can see it ran before the process ended.
    SetCloseAllWorkAreas([] { std::fputs("work areas closed\n", stderr); });
    // The child scripts its own boxes so that its Quit answer does not rest on the fixture's
    // scripted queue.
    gui::ScopedScriptedBoxes boxes;
    boxes->Answer(errors::ANSWER_QUIT);
    auto e = MakeError(21);
    e->CanRetry = true;
    e->Throw();
    std::fputs("came back\n", stderr);
  };
  // The exit code is the error's GenCode, 21.
  EXPECT_EXIT(quit(), testing::ExitedWithCode(21), "work areas closed");
}

TEST_F(DefErrorTest, ARetriedOperationRunsUntilTheOperatorStopsRetrying) {
  // An open of a table that is a folder fails; the operator retries twice
  // and then takes the default.
  std::filesystem::create_directory(dir_.File("FORM.DBF"));
  boxes_->Answer(errors::ANSWER_RETRY);
  boxes_->Answer(errors::ANSWER_RETRY);
  boxes_->Answer(errors::ANSWER_DEFAULT);
  int attempts = 0;
  for (;;) {
    ++attempts;
    FILE* f = std::fopen("FORM.DBF", "r+b");
    if (f) {
      std::fclose(f);
      break;
    }
    auto e = MakeError(EG_OPEN);
    // errno is read straight after the failed fopen, before another call can change it.
    e->OsCode = errno;
    e->FileName = dir_.File("FORM.DBF");
    e->CanRetry = e->CanDefault = true;
    // Tries tells the handler how many attempts came before: 1, 2, then 3.
    e->Tries = attempts;
    // Two Retry answers loop again and the Default answer ends the loop, so there are three
    // attempts and one box for each.
    if (!WantsRetry(e->Throw())) break;
  }
  EXPECT_EQ(attempts, 3);
  EXPECT_EQ(boxes_->shown().size(), 3u);
}

namespace callchain {
// Indexed by Raise level, each entry holding the source line of that level's call; entry 0 stays
// unused.
int g_line[8];
// Called after each call so the call is not the function's last act and every Raise frame stays on
// the stack; noinline and the empty asm keep the compiler from removing it.
[[gnu::noinline]] void After() { asm volatile(""); }
[[gnu::noinline]] void Raise1() {
  auto e = MakeError(21);
  e->CanDefault = true;
  // Set just before the call so it matches the line the stack walk reports for this frame.
  g_line[1] = __LINE__ + 1;  // the line of the call below
  e->Throw();
  After();
}
[[gnu::noinline]] void Raise2() {
  g_line[2] = __LINE__ + 1;  // the line of the call below
  Raise1();
  After();
}
[[gnu::noinline]] void Raise3() {
  g_line[3] = __LINE__ + 1;  // the line of the call below
  Raise2();
  After();
}
[[gnu::noinline]] void Raise4() {
  g_line[4] = __LINE__ + 1;  // the line of the call below
  Raise3();
  After();
}
[[gnu::noinline]] void Raise5() {
  g_line[5] = __LINE__ + 1;  // the line of the call below
  Raise4();
  After();
}
[[gnu::noinline]] void Raise6() {
  g_line[6] = __LINE__ + 1;  // the line of the call below
  Raise5();
  After();
}
[[gnu::noinline]] void Raise7() {
  g_line[7] = __LINE__ + 1;  // the line of the call below
  Raise6();
  After();
}
}  // namespace callchain

// Seven nested frames, yet the box lists only Raise1 to Raise5, innermost first, each with the
// line of its call, and neither Raise6, Raise7 nor the test body.
TEST_F(DefErrorTest, ADeepCallStackShowsExactlyTheFiveNearestCallers) {
  callchain::Raise7();
  ASSERT_EQ(boxes_->shown().size(), 1u);
  std::string expected = "Error Code:  21 [ OPEN ERROR ]\nCallStack: \n";
  for (int level = 1; level <= 5; ++level)
    expected += "callchain::Raise" + std::to_string(level) +
                " (Line: " + std::to_string(callchain::g_line[level]) + ")\n";
  EXPECT_EQ(boxes_->shown()[0].text, expected);
  // The log holds the same text with CR LF line ends.
  std::string log = dir_.Read("ZXERROR.LOG");
  std::string crlf;
  // Turns the box's LF line ends into the log's CR LF.
  for (char ch : expected) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  // In the log the box text sits between the "Error message:" heading and the "Error Object
  // created:" block, followed by one empty line.
  EXPECT_NE(log.find("Error message:\r\n--------------\r\n" + crlf + "\r\nError Object created:"),
            std::string::npos)
      << log;
}

TEST_F(DefErrorTest, AnObjectOfAnotherClassBecomesAWrongClassError) {
  boxes_->Answer(errors::ANSWER_DEFAULT);
  // A non-Error value given to the block is turned into gen code 28, with DEFERROR as the function
  // and the object as argument 1; the Default answer returns false.
  Value v = EvalErrorBlock(Value(std::static_pointer_cast<Object>(std::make_shared<Other>())));
  EXPECT_FALSE(v.AsLogic());
  ASSERT_EQ(boxes_->shown().size(), 1u);
  const std::string& text = boxes_->shown()[0].text;
  EXPECT_EQ(
      text.rfind(
          "Error Code:  28 [ WRONG CLASS ]\nFunction: DEFERROR\nArgument: {OTHER}\nArgument Number: 1\n", 0),
      0u)
      << text;
  EXPECT_EQ(Captions(boxes_->shown()[0]), (std::vector<std::string>{"Default", "Quit"}));
}

TEST_F(DefErrorTest, BeepsThreeTonesOnlyWhenSwitchedOnAndLogsOnlyWhenTheLogIsOn) {
  std::vector<std::pair<int, int>> tones;
  SetToneOutput([&](int hz, int d) { tones.emplace_back(hz, d); });
  // Both defaults are checked before anything is changed, and both switches are set back before
  // the checks at the end.
  EXPECT_FALSE(Beep());     // off by default
  EXPECT_TRUE(ErrorLog());  // on by default
  DefaultableError(21)->Throw();
  EXPECT_TRUE(tones.empty());
  EXPECT_TRUE(dir_.Exists("ZXERROR.LOG"));

  // The log is removed so that its absence after the second throw proves that nothing was written.
  std::filesystem::remove(dir_.File("ZXERROR.LOG"));
  SetBeep(true);
  SetErrorLog(false);
  DefaultableError(21)->Throw();
  SetBeep(false);
  SetErrorLog(true);
  SetToneOutput(nullptr);
  // With beeping on, each throw plays these three tones in order, each with a duration of 1.
  EXPECT_EQ(tones, (std::vector<std::pair<int, int>>{{440, 1}, {494, 1}, {523, 1}}));
  EXPECT_FALSE(dir_.Exists("ZXERROR.LOG"));
  EXPECT_EQ(boxes_->shown().size(), 2u);
}

TEST_F(DefErrorTest, ALogThatCannotBeOpenedIsSkippedAndTheBoxStillShows) {
  // A folder in place of the log file makes its opening fail; the handler skips logging, still
  // shows the box and leaves the folder alone.
  std::filesystem::create_directory(dir_.File("ZXERROR.LOG"));
  DefaultableError(21)->Throw();
  EXPECT_EQ(boxes_->shown().size(), 1u);
  EXPECT_TRUE(std::filesystem::is_directory(dir_.File("ZXERROR.LOG")));
}

TEST(DefErrorGen, FillsAnErrorFromARecordOrComplainsAboutAMissingOne) {
  gui::ScopedScriptedBoxes boxes;
  ErrorRecord r;
  r.GenCode = 20;
  r.FileName = "ARTICLE.DBF";
  r.CanRetry = 1;
  // Copies every field of the record into a new Error, with integer flags read as logic; no box is
  // shown.
  auto e = errors::DefErrorGen(&r);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->GenCode, 20u);
  EXPECT_EQ(e->FileName, "ARTICLE.DBF");
  EXPECT_TRUE(e->CanRetry);
  EXPECT_TRUE(boxes->shown().empty());

  // A null record still yields an Error, empty with GenCode 0, after a box titled "FROM
  // DefErrorGen".
  auto empty = errors::DefErrorGen(nullptr);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->GenCode, 0u);
  ASSERT_EQ(boxes->shown().size(), 1u);
  EXPECT_EQ(boxes->shown()[0].text, "Error structure has wrong tag");
  EXPECT_EQ(boxes->shown()[0].title, "FROM DefErrorGen");
}

// A record the run time raises for an error it found itself: the error block
// gets it as an Error and the default handler shows and logs every field of
// it. Its arguments are as many as the larger of the two counts.
TEST_F(DefErrorTest, ARaisedRecordIsShownAndLoggedWithEveryFieldAndItsArgsFromTheLargerCount) {
  // Returns the converter in force, put back at the end of the test.
  ErrorConverter previousConverter = SetErrorFunc(errors::DefErrorGen);
  std::shared_ptr<Error> seen;
  // Keeps the Error the block receives so the argument counts can be checked below, then lets
  // DefError handle it as usual.
  SetErrorBlock(CodeBlock([&](const std::vector<Value>& a) -> Value {
    seen = std::dynamic_pointer_cast<Error>(a.at(0).AsObject());
    return DefError(a.at(0));
  }));
  // Formats a pointer as 16 upper-case hex digits, the form the log uses for FuncPtr.
  auto Hex16 = [](const void* p) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%016llX",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)));
    return std::string(buf);
  };
  Value args[3] = {Value(int32_t(7)), Value("x"), Value(true)};
  // 2 declared and 3 passed; the block sees 3 arguments.
  ErrorArgBlock argBlock{2, 3, args};
  int target = 0;
  ErrorRecord r;
  r.SubSystem = "DBFCDX";
  r.SubCode = 1001;
  r.GenCode = EG_OPEN;
  r.OsCode = 2;
  r.Severity = 2;
  r.CanDefault = 5;  // any nonzero value is true
  r.CanSubstitute = 1;
  r.Operation = "DBUSEAREA";
  r.Description = "Cannot open";
  r.FileName = "FORM.DBF";
  r.Args = &argBlock;
  r.Tries = 3;
  r.FuncSym = "dbUseArea";
  r.FileHandle = 9;
  r.ArgNum = 2;
  r.FuncPtr = &target;
  r.SubCodeText = "no file";
  r.Arg = "FORM";
  r.ArgType = 7;
  r.ArgTypeReq = 1;
  r.MaxSize = 255;
  r.SubstituteType = 8;
  r.CallFuncSym = "Start";
  // Substitute is offered: the box's default answer gives an empty LOGIC.
  Value answer = RaiseInternal(r);
  EXPECT_EQ(answer.type(), Type::Logic);
  EXPECT_FALSE(answer.AsLogic());

  ASSERT_EQ(boxes_->shown().size(), 1u);
  const std::string& text = boxes_->shown()[0].text;
  // Function shows FuncSym upper-cased, and the type codes appear as names.
  EXPECT_EQ(
      text.rfind(
          "Error Code:  21 [ OPEN ERROR ]\nSubsystem: DBFCDX\nError Subcode: 1001 (no file)\n"
          "Operation: DBUSEAREA\nFunction: DBUSEAREA\nFilename: FORM.DBF\nArgument: FORM\nType: STRING\n"
          "Argument Number: 2\nRequested type: LONGINT\nDescription: Cannot open\n",
          0),
      0u)
      << text;
  // No Retry button, because the record leaves CanRetry at zero.
  EXPECT_EQ(Captions(boxes_->shown()[0]), (std::vector<std::string>{"Default", "Quit"}));

  const std::string log = dir_.Read("ZXERROR.LOG");
  // The log lists every field in a fixed order: GenCode as its name, flags as .T. or .F., type
  // codes as type names, and symbols upper-cased.
  const std::string objectBlock =
      "Error Object created:\r\n--------------------\r\n"
      "SubSystem       :DBFCDX\r\n"
      "SubCode         :1001\r\n"
      "GenCode         :Open error\r\n"
      "OsCode          :2\r\n"
      "ArgType         :STRING\r\n"
      "FuncPtr         :" +
      Hex16(&target) +
      "\r\n"
      "ArgNum          :2\r\n"
      "FuncSym         :DBUSEAREA\r\n"
      "Severity        :2\r\n"
      "CanDefault      :.T.\r\n"
      "CanRetry        :.F.\r\n"
      "CanSubstitute   :.T.\r\n"
      "Operation       :DBUSEAREA\r\n"
      "Description     :Cannot open\r\n"
      "FileName        :FORM.DBF\r\n"
      "Tries           :3\r\n"
      "FileHandle      :9\r\n"
      "SubCodeText     :no file\r\n"
      "Arg             :FORM\r\n"
      "ArgTypeReq      :LONGINT\r\n"
      "MaxSize         :255\r\n"
      "SubstituteType  :LOGIC\r\n"
      "CallFuncSym     :START\r\n"
      "--------------------\r\n";
  const size_t at = log.find("Error Object created:");
  ASSERT_NE(at, std::string::npos) << log;
  // Compared from the heading to the end, so this block must be the last text in the log.
  EXPECT_EQ(log.substr(at), objectBlock);

  // The arguments the block sees: as many as the larger count says.
  const struct {
    uint16_t declared, passed;
    size_t count;
  } counts[] = {{2, 3, 3}, {3, 1, 3}, {1, 1, 1}, {0, 0, 0}};
  for (const auto& c : counts) {
    SCOPED_TRACE(std::to_string(c.declared) + " declared, " + std::to_string(c.passed) + " passed");
    // r.Args still points at argBlock, so each raise sees the new counts.
    argBlock = ErrorArgBlock{c.declared, c.passed, args};
    seen.reset();
    RaiseInternal(r);
    ASSERT_TRUE(seen);
    ASSERT_EQ(seen->Args.size(), c.count);
    for (size_t i = 0; i < c.count; ++i) EXPECT_EQ(seen->Args[i].ToText(), args[i].ToText()) << i;
  }
  SetErrorFunc(previousConverter);
}

namespace {

// Each test starts the error system from nothing, in a fresh work
// directory; afterwards all it installed is taken away again.
class StartErrorSystem : public testing::Test {
 protected:
  // The block and converter are cleared so that StartErrorSystem starts from nothing; the values
  // it replaces are kept for TearDown.
  void SetUp() override {
    previous = SetErrorBlock(Value());
    previousConverter = SetErrorFunc(nullptr);
  }
  // Puts back every global hook these tests can change, including the international setting that
  // StartErrorSystem switches to WINDOWS.
  void TearDown() override {
    SetErrorBlock(previous);
    SetErrorFunc(previousConverter);
    SetToneOutput(nullptr);
    SetCloseAllWorkAreas(nullptr);
    SetErrorLogWriter(nullptr);
    SetInternational(Symbol("COMPATIBLE"));
  }
  testsupport::TempWorkDir dir;
  gui::ScopedScriptedBoxes boxes;
  Value previous;
  ErrorConverter previousConverter = nullptr;
};

}  // namespace

TEST_F(StartErrorSystem, InstallsTheHandlerOnlyWhenNoBlockIsSetAndRegistersTheConverter) {
  errors::StartErrorSystem();
  EXPECT_FALSE(ErrorBlock().IsNil());
  EXPECT_TRUE(HasErrorFunc());
  EXPECT_EQ(SetInternational().name, "WINDOWS");
  ErrorRecord r;
  r.GenCode = 24;
  r.CanDefault = 1;
  // With no block set before, the raise reaches the installed default handler: one box and a log
  // file.
  RaiseInternal(r);
  ASSERT_EQ(boxes->shown().size(), 1u);
  EXPECT_EQ(boxes->shown()[0].text.rfind("Error Code:  24 [ WRITE ERROR ]\n", 0), 0u);
  EXPECT_TRUE(dir.Exists("ZXERROR.LOG"));

  // The tables are closed when the program ends after an error.
  ASSERT_TRUE(db::DbCreate(dir.File("T.DBF"), {{"NAME", 'C', 10}}));
  ASSERT_TRUE(db::DbUseArea(dir.File("T.DBF")));
  ASSERT_TRUE(db::AliasUsed("T"));
  // Closes every open work area and leaves no current alias.
  CloseAllWorkAreas();
  EXPECT_FALSE(db::AliasUsed("T"));
  EXPECT_EQ(db::Alias(), "");

  // A block already in force stays.
  int mine = 0;
  SetErrorBlock(CodeBlock([&](const std::vector<Value>&) {
    ++mine;
    return Value(false);
  }));
  // A second start leaves the block set just above in force: the throw counts in mine and shows no
  // further box.
  errors::StartErrorSystem();
  DefaultableError(21)->Throw();
  EXPECT_EQ(mine, 1);
  EXPECT_EQ(boxes->shown().size(), 1u);
}

TEST_F(StartErrorSystem, AChangeNoCallerCanHearOfIsWrittenToTheErrorLog) {
  errors::StartErrorSystem();

  ASSERT_TRUE(db::DbCreate(dir.File("T.DBF"), {{"NOTE", 'M', 10}}));
  auto table = std::make_unique<db::Table>();
  ASSERT_TRUE(table->Open(dir.File("T.DBF"), false, false).ok());
  ASSERT_TRUE(table->Append().ok());
  // The first memo is committed, so the memo file already has a size when the limit below is
  // taken.
  ASSERT_TRUE(table->FieldPut(0, Value(std::string(4000, 'a'))).ok());
  ASSERT_TRUE(table->Commit().ok());
  // The 8000-character change stays pending and is written only when the table is closed.
  ASSERT_TRUE(table->FieldPut(0, Value(std::string(8000, 'b'))).ok());
  // The longer memo grows the memo file, which the full disk refuses; the
  // error log, smaller than that, still fits.
  testsupport::WithFileSizeLimit(dir.Read("T.FPT").size(), [&] { table.reset(); });

  const std::string log = dir.Read("ZXERROR.LOG");
  EXPECT_NE(log.find("(the change of record 1 was not written)"), std::string::npos) << log;
  EXPECT_NE(log.find("DBFCDX"), std::string::npos) << log;
  EXPECT_TRUE(boxes->shown().empty());
}
