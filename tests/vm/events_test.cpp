// Script events: registration, raising on the owner's thread or on one
// thread, the orders, keep and lock, and the clean-up of vanished owners.
#include "files/crc.h"
#include "run_fixture.h"

namespace {

using Ints = std::vector<int>;

// h1 and h2 record their tag and every value they were sent, then the count.
const char* kHandlers =
    ".func h1 h1\nh1:\n    push.i 1\n    builtin.drop 0x10 1\n    ret\n"
    ".func h2 h2\nh2:\n    push.i 2\n    builtin.drop 0x10 1\n    ret\n"
    ".func hv hv\nhv:\n    load int _a slot=-4\n    builtin.drop 0x10 1\n    load int _b slot=-3\n"
    "    builtin.drop 0x10 1\n    load int _c slot=-2\n    builtin.drop 0x10 1\n    load int _n slot=-1\n"
    "    builtin.drop 0x10 1\n    push.i 0\n    ret\n";

uint32_t Fn(const char* name) {
  uint32_t h = 0;
  AsmNameHash(name, &h);
  return h;
}

class EventsTest : public RunTest {
 protected:
  uint32_t ev_ = Crc32String("ev");
};

TEST_F(EventsTest, RaiseRunsHandlersNearestTheTailFirst) {
  Load(Program("    push.i 0\n    ret", kHandlers));
  AppendEventHandler(ev_, Fn("h1"));
  AppendEventHandler(ev_, Fn("h2"));
  SetCurrentThread(main_);
  RaiseEvent(ev_, 0, 0);
  RunMore(1);
  EXPECT_EQ(RunLog(), (Ints{2, 1}));
  RunLog().clear();
  FreeAllThreads();
  main_ = NewScriptThread(0);
  SetCurrentThread(main_);
  RaiseEventInThread(ev_, 0, 0, 0);
  RunMore(1);
  EXPECT_EQ(RunLog(), (Ints{1, 2}));
}

TEST_F(EventsTest, SendPassesCopiesOfItsValuesThenTheCount) {
  Load(Program(
      "    push.i 30\n    push.i 20\n    push.i 10\n    push.s \"ev\"\n    builtin.drop 0x76EE6C90 4\n"
      "    builtin.drop 0x11 0\n"
      "    push.s \"ev\"\n    builtin 0x76EE6C90 1\n    builtin.drop 0x10 1",
      kHandlers));
  AppendEventHandler(ev_, Fn("hv"));
  int32_t base = main_->frames[0].count;
  RunMore(1);
  // The handler saw 10, 20, 30 in argument order and the count 3; the
  // statement form left the stack as before its arguments.
  ASSERT_GE(RunLog().size(), 5u);
  EXPECT_EQ((Ints{RunLog()[0], RunLog()[1], RunLog()[2], RunLog()[3]}), (Ints{30, 20, 10, 3}));
  EXPECT_EQ(RunLog()[4], base);
  EXPECT_EQ(RunLog().back(), 0);  // the expression form yields 0
}

TEST_F(EventsTest, RemoveTakesEveryMatchOfTheCurrentThreadOnly) {
  Load(Program("    push.i 0\n    ret", kHandlers));
  AppendEventHandler(ev_, Fn("h1"));
  AppendEventHandler(ev_, Fn("h1"));
  TThread* other = NewScriptThread(-1);
  SetCurrentThread(other);
  AppendEventHandler(ev_, Fn("h1"));
  SetCurrentThread(main_);
  RemoveEventHandler(ev_, Fn("h1"));
  EXPECT_EQ(EventHandlerCount(), 1);
  EXPECT_EQ(GetEventHandlerList()->owner, other->id);
  SetKeepEventHandlers(1);
  SetCurrentThread(other);
  RemoveEventHandler(ev_, Fn("h1"));
  EXPECT_EQ(EventHandlerCount(), 1);  // kept
  SetKeepEventHandlers(0);
  LockEventHandlers();
  RemoveEventHandler(ev_, Fn("h1"));
  EXPECT_EQ(EventHandlerCount(), 1);  // locked
}

TEST_F(EventsTest, InitHandlersSurviveResetsAndLaterOnesDoNot) {
  Load(Program("    push.i 0\n    ret", kHandlers));
  SetKeepEventHandlers(1);
  AppendEventHandler(ev_, Fn("h1"));
  LockEventHandlers();
  SetKeepEventHandlers(0);
  AppendEventHandler(ev_, Fn("h2"));
  ResetEngine();
  main_ = g_cur_thread;
  EXPECT_EQ(EventHandlerCount(), 1);
  ResetEngine();
  main_ = g_cur_thread;
  SetCurrentThread(main_);
  StartScriptFile("TEST");
  RaiseEvent(ev_, 0, 0);
  RunMore(1);
  EXPECT_EQ(RunLog(), (Ints{1}));
}

TEST_F(EventsTest, HandlerOfAnEndedThreadGoesAtTheNextRaise) {
  Load(Program("    push.i 0\n    ret", kHandlers));
  TThread* other = NewScriptThread(-1);
  SetCurrentThread(other);
  AppendEventHandler(ev_, Fn("h1"));
  SetKeepEventHandlers(1);
  FreeThread(other);  // the free hook removes nothing while kept
  SetKeepEventHandlers(0);
  EXPECT_EQ(EventHandlerCount(), 1);
  SetCurrentThread(main_);
  RaiseEvent(ev_, 0, 0);
  EXPECT_EQ(EventHandlerCount(), 0);
}

// A handler keeps running the code it was registered with after its object is
// replaced, as a frame does: the old block stays while a handler points into
// it.
TEST_F(EventsTest, HandlerKeepsItsCodeAcrossAReload) {
  Load(Program("    push.i 0\n    ret", kHandlers));
  AppendEventHandler(ev_, Fn("h1"));
  ResetThread(main_);  // no frame runs in the old block any more
  PutObject("TEST",
            Program("    push.i 0\n    ret",
                    ".func h1 h1\n    push.i 0\n    pop\n    push.i 0\n    pop\nh1:\n    push.i 3\n"
                    "    builtin.drop 0x10 1\n    ret\n"),
            999999);
  TScriptObject* o = LoadScriptObject("TEST");
  ASSERT_NE(o->retired, nullptr);
  SetCurrentThread(main_);
  RaiseEvent(ev_, 0, 0);
  RunMore(1);
  EXPECT_TRUE(ScriptErrorLog().empty()) << ScriptErrorLog()[0];
  EXPECT_EQ(RunLog(), (Ints{1}));
  // A new registration reaches the new code.
  FreeAllEventHandlers();
  AppendEventHandler(ev_, Fn("h1"));
  RaiseEvent(ev_, 0, 0);
  RunMore(1);
  EXPECT_EQ(RunLog(), (Ints{1, 3}));
}

}  // namespace
