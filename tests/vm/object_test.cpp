// Object files: names, loading and reloading, damaged files, the scrambled
// variant, assembler round trips, and the thread records.
#include <cstring>

#include "files/crc.h"
#include "platform/msgbox.h"
#include "platform/random.h"
#include "vm/opcodes.h"
#include "vm_fixture.h"

namespace {

// A char8_t literal keeps its UTF-8 bytes whatever character set the plain literals are compiled
// to, and listings with Japanese text need those bytes. The cast changes the pointer type and
// converts nothing.
const char* U8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

using ObjectTest = VmTest;

// Stores the low byte first: 0x4E415256 at 0 becomes 56 52 41 4E. There is no bounds check, so at
// + 4 must not pass the end of the vector.
void Put32(std::vector<uint8_t>* b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*b)[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The directory part and the last extension go, the rest is folded to upper case and .OVO is put
// on. Only the last dot counts, so c.d.e gives C.D.OVO.
TEST_F(ObjectTest, NamesAreBaseNamesWithOvoInUpperCase) {
  struct Case {
    const char* file;
    const char* name;
  };
  const Case cases[] = {
      {"start", "START.OVO"},
      {"Start.ovo", "START.OVO"},
      {"scenario\\sub\\start.txt", "START.OVO"},
      {"a/b/c.d.e", "C.D.OVO"},
      {"\x82\x81\x82\x82", "\x82\x60\x82\x61.OVO"},  // full-width letters fold
      {"\x83\x5C.txt", "\x83\x5C.OVO"},                 // 0x5C as a trail byte is no separator
  };
  for (const Case& c : cases) EXPECT_EQ(ObjectNameOf(c.file), c.name) << c.file;
  // The names above must log nothing, so the single entry counted below can come only from the
  // overlong name.
  EXPECT_TRUE(ScriptErrorLog().empty());
  // A name of 200 characters is cut to 127 and reported once; it is not refused.
  std::string longname(200, 'a');
  std::string cut = ObjectNameOf(longname.c_str());
  EXPECT_EQ(cut.size(), 127u);
  EXPECT_EQ(ScriptErrorLog().size(), 1u);
}

// Both spellings reduce to SUB.OVO, so the second load must find the record made by the first one
// instead of adding another. The key is the CRC of that reduced name, not of the spelling passed
// in.
TEST_F(ObjectTest, SpellingsOfOneNameReachOneObject) {
  PutObject("SUB", Program("    push.i 1"));
  TScriptObject* a = LoadScriptObject("sub");
  TScriptObject* b = LoadScriptObject("folder\\Sub.src");
  EXPECT_EQ(a, b);
  EXPECT_STREQ(a->name, "SUB.OVO");
  EXPECT_EQ(a->name_key, Crc32String("SUB.OVO"));
  EXPECT_EQ(a->line_count, 100);
  EXPECT_NE(a->read_marks, nullptr);
}

// The last argument of PutObject is the file time. A goes from 5 to 6 and is read again into the
// same record, so pointers to the record stay good although its code changes. B has time 0 both
// times, which marks a file that is not checked for changes.
TEST_F(ObjectTest, ChangedFileIsReloadedInPlaceAndArchiveFilesNever) {
  PutObject("A", Program("    push.i 1"), 5);
  PutObject("B", Program("    push.i 2"), 0);
  TScriptObject* a = LoadScriptObject("A");
  TScriptObject* b = LoadScriptObject("B");
  // New records go to the front of the list, so B, loaded last, is the head and A follows it.
  EXPECT_EQ(GetObjectList(), b);
  EXPECT_EQ(b->next, a);
  uint8_t* old_code = a->code;
  int32_t old_size = a->code_size;
  PutObject("A", Program("    push.i 1\n    push.i 2\n    pop\n    pop"), 6);
  PutObject("B", Program("    push.i 3\n    pop"), 0);
  EXPECT_EQ(LoadScriptObject("A"), a);
  EXPECT_NE(a->code_size, old_size);
  EXPECT_EQ(a->file_time, 6u);
  EXPECT_EQ(LoadScriptObject("B")->code_size, b->code_size);
  EXPECT_EQ(GetObjectList(), b);  // the list keeps its order
  EXPECT_EQ(b->next, a);
  (void)old_code;
}

TEST_F(ObjectTest, ReloadKeepsRunningFramesValid) {
  // main calls f, which waits; while it waits the object is replaced. The old
  // frames finish in the old code; the next start runs the new code.
  static int waits;
  waits = 2;
  VmRegisterBuiltin(0x10, [](int) {
    // The first two calls return 1, which makes f wait; the third pushes 0 and returns 0, and f
    // goes on. The pushed value is needed because builtin.drop takes a result off the stack.
    if (waits-- > 0) return 1;
    PushInt(0);
    return 0;
  });
  const char* tail = ".func f f\nf:\n    builtin.drop 0x10 0\n    push.i 5\n    ret\n";
  // One pass runs the call and the first wait, so the thread stops with f's frame on top: depth 1,
  // with the caller in frame 0 and f in frame 1.
  Run(Program("    call f 0\n    builtin.drop 0x1 1", tail), 1);
  ASSERT_EQ(main_->depth, 1);
  PutObject("TEST", Program("    push.i 9\n    builtin.drop 0x1 1"), 999);
  TScriptObject* o = LoadScriptObject("TEST");
  // The replaced block is kept on the record as retired, because frame 1 still points into it.
  // Freeing it at the reload would leave that frame running in released memory.
  EXPECT_NE(o->retired, nullptr);
  EXPECT_EQ(main_->frames[1].code, o->retired->code);
  RunMore(5);
  ASSERT_EQ(Recorded().size(), 1u);
  EXPECT_EQ(Recorded()[0].i, 5);
  // Once no frame runs in it, the next reload frees the old block.
  StartScriptFile("TEST");
  RunMore(1);
  EXPECT_EQ(Recorded().back().i, 9);
  // Resetting the thread drops its frames, so nothing points into the retired block or into the
  // code about to be replaced. The time then moves from 999 to 1000 to make the loader read the
  // file again.
  ResetThread(main_);
  PutObject("TEST", Program("    push.i 10\n    builtin.drop 0x1 1"), 1000);
  LoadScriptObject("TEST");
  EXPECT_EQ(o->retired, nullptr);
}

// The two extra instructions before g in the second LIB move its offset. A call site that kept the
// old offset would land on the second push.i 0 instead of on g, so the recorded 2 shows that the
// call was looked up again.
TEST_F(ObjectTest, CallSitesResolveAgainAfterAReload) {
  // LIB's function g answers 1, then a reload makes it answer 2 at another
  // offset; TEST's cached call site must follow.
  PutObject("LIB", ".lines 1\n.func g g\n    push.i 0\n    pop\ng:\n    push.i 1\n    ret\n", 1);
  LoadScriptObject("LIB");
  const std::string prog = Program("    call g 0\n    builtin.drop 0x1 1");
  Run(prog);
  PutObject("LIB", ".lines 1\n.func g g\n    push.i 0\n    pop\n    push.i 0\n    pop\ng:\n    push.i 2\n    ret\n", 2);
  LoadScriptObject("LIB");
  StartScriptFile("TEST");  // same TEST code, its cache word already written
  RunMore(1);
  ASSERT_EQ(Recorded().size(), 2u);
  EXPECT_EQ(Recorded()[0].i, 1);
  EXPECT_EQ(Recorded()[1].i, 2);
}

TEST_F(ObjectTest, DamagedObjectsAreRefused) {
  // Program supplies one function and the tail adds f, so the table has two entries. The fixed
  // offsets used below depend on that count.
  std::vector<uint8_t> good = AssembleOrDie(Program("    push.i 1\n    call.drop f 0", ".func f f\nf:\n    push.i 0\n    ret\n"));
  std::string error;
  TParsedObject parsed;
  ASSERT_TRUE(ParseScriptObject(good.data(), good.size(), &parsed, &error)) << error;
  const uint32_t code_size = static_cast<uint32_t>(parsed.code.size());
  // Every field cut short, at every length.
  for (size_t n = 0; n < good.size(); ++n) {
    std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(n));
    EXPECT_FALSE(ParseScriptObject(cut.data(), cut.size(), &parsed, &error)) << n;
  }
  // The entry offset is at 16, the line count at 20 and the function count at 24. The table starts
  // at 28 with 8 bytes per function, a key and then an offset, so two functions put the code size
  // at 28 + 16 = 44. Adding a function to the listing above would move it.
  const size_t count_at = 24, table_at = 28, code_size_at = 28 + 16;
  struct Case {
    size_t at;
    uint32_t value;
    const char* what;
  };
  const Case cases[] = {
      {0, 0x4E415256, "bad magic"},
      {16, 0x7FFFFFFF, "entry beyond the code"},
      {16, code_size, "entry at the end of the code"},
      {20, 0xFFFFFFF0, "absurd line count"},
      {count_at, 0x7FFFFFFF, "absurd function count"},
      {count_at, 0xFFFFFFFF, "function count that wraps"},
      {count_at, 3, "function count beyond the file"},
      {table_at + 4, 0x10000, "function offset beyond the code"},
      {table_at + 12, code_size, "function offset at the end"},
      {code_size_at, 0xFFFFFFFF, "code size that wraps"},
      {code_size_at, code_size + 1, "code size beyond the file"},
  };
  for (const Case& c : cases) {
    // Starts from a fresh copy, so one field is wrong at a time and a refusal can be traced to it.
    std::vector<uint8_t> bad = good;
    Put32(&bad, c.at, c.value);
    EXPECT_FALSE(ParseScriptObject(bad.data(), bad.size(), &parsed, &error)) << c.what;
  }
  // Through the loader: refused without a box or a crash, and nothing listed.
  std::vector<uint8_t> bad = good;
  Put32(&bad, count_at, 0x7FFFFFFF);
  // The bytes go into the pack directly, since PutObject takes a listing and the assembler would
  // write a correct count.
  FakePack()["BAD.OVO"] = TFakeFile{bad, 1};
  EXPECT_EQ(TryLoadScriptObject("bad", &error), nullptr);
  // A first load that fails must leave no record behind. A failed reload is different: there the
  // existing record stays in the list.
  EXPECT_EQ(GetObjectList(), nullptr);
}

TEST_F(ObjectTest, LoadFailureBoxRetriesUntilTheFileLoads) {
  static int reads;
  reads = 0;
  static std::vector<uint8_t> good;
  good = AssembleOrDie(Program("    push.i 1"));
  // Replaces the pack with two functions, one giving the file time and one the bytes. They have no
  // captures, which is why the counter and the good object are static.
  SetObjectSource(TObjectSource{
      [](const char*, uint64_t* time) {
        *time = 0;
        return true;
      },
      [](const char*, std::vector<uint8_t>* bytes) {
        // The first read finds a file cut short; the one after Retry is whole.
        *bytes = good;
        // Twenty bytes end just before the line count, so the first read fails in the header. The
        // counter goes up on both reads, which lets the test check that Retry read the file again.
        if (reads++ == 0) bytes->resize(20);
        return true;
      },
      nullptr});
  HeadlessClearBoxes();
  // The answer has to be queued before the load, because the box is raised and answered inside
  // LoadScriptObject.
  HeadlessQueueBoxAnswers({IDRETRY});
  TScriptObject* o = LoadScriptObject("late");
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(reads, 2);
  ASSERT_EQ(HeadlessBoxes().size(), 1u);
  // The box shows the name as the caller spelled it, not the reduced LATE.OVO.
  EXPECT_EQ(HeadlessBoxes()[0].text, "OvraniObj : ファイル [late] の読み込みで失敗しました");
  // Puts the fixture's pack back in place of the two functions above.
  UseFakePack();
}

// An object without an entry point loads normally; it is the start that fails. The log has the
// caller's spelling, and after the next interpreter pass the thread must be off the list.
TEST_F(ObjectTest, MissingEntryIsReportedAndTheThreadEnds) {
  PutObject("NOENTRY", ".lines 1\n.entry none\n    ret\n");
  EXPECT_FALSE(StartScriptFile("noentry"));
  ASSERT_EQ(ScriptErrorLog().size(), 1u);
  EXPECT_EQ(ScriptErrorLog()[0], "[noentry]実行関数が設定されていません。");
  RunInterpreter();
  EXPECT_EQ(IsThreadListed(main_), nullptr);
}

// A listing using every opcode once, with labels, names and literals.
std::string EveryOpcode() {
  std::string s = U8(u8".magic plain\n.lines 42\n.entry start\n.func \"$main@GLOBAL\" start\n.func 0x12345678 end\n"
                     "start:\n");
  // Walks the opcode table itself, so an opcode added there is covered without a change here. The
  // listing is only assembled and never run, so the operands need not make sense on a stack.
  for (int i = 0; i < kOpcodeCount; ++i) {
    const TOpcodeInfo& op = kOpcodeTable[i];
    s += std::string("    ") + op.mnemonic;
    switch (op.operand) {
      case TOperand::None: break;
      // The table index picks one of three spellings, so the Var opcodes between them cover names
      // and raw keys, negative slots, subscripts, increments and unary marks. Index 4, for
      // example, gives 4 % 3 = 1, the str form.
      case TOperand::Var: s += i % 3 == 0 ? " int @count pre++ neg" : i % 3 == 1 ? " str local:0x0000ABCD slot=-2 subs=2" : " farr #flag@CONFIG slot=3 inc=6 bnot"; break;
      case TOperand::Imm32: s += " -2147483648"; break;
      case TOperand::Float: s += " 1.25"; break;
      // After the C++ escapes the listing holds a backslash and n, and backslashed quotes, so the
      // assembler's own escapes are tested together with text outside ASCII.
      case TOperand::String: s += U8(u8" \"日本語\\n\\\"q\\\"\""); break;
      case TOperand::Text: s += " x\"41 00 FF\""; break;
      case TOperand::Jump: s += " start"; break;
      case TOperand::Call: s += " \"$sub@GLOBAL\" 3 cache=5"; break;
      case TOperand::Builtin: s += " 0x56BBBA3A 6"; break;
      case TOperand::Types: s += " int float str iarr farr sarr"; break;
      case TOperand::Line: s += " 1234"; break;
      // Two labels and one raw relative target: the raw form must survive although no label stands
      // at its destination.
      case TOperand::Switch: s += " start end rel:-7"; break;
    }
    s += "\n";
  }
  // A NaN with a payload and a negative zero are values that a plain decimal print would lose. The
  // byte comparison in the round trip notices a changed payload or sign.
  s += "    push.f bits:0x7FC00001\n    push.f -0\nend:\n    push.s \"\"\n    .byte 0x02 0x01\n";
  return s;
}

// Goes from listing to bytes, to listing, to bytes, and compares both the bytes and the second
// listing. Comparing bytes alone would miss a disassembler whose output changes from one pass to
// the next.
TEST_F(ObjectTest, AssemblerRoundTripGivesIdenticalBytes) {
  std::vector<uint8_t> first = AssembleOrDie(EveryOpcode());
  std::string listing, error;
  ASSERT_TRUE(DisassembleObject(first.data(), first.size(), &listing, &error)) << error;
  std::vector<uint8_t> second = AssembleOrDie(listing);
  EXPECT_EQ(first, second) << listing;
  std::string again;
  ASSERT_TRUE(DisassembleObject(second.data(), second.size(), &again, &error));
  EXPECT_EQ(listing, again);
  // With names the listing is readable and still exact.
  TDisasmOptions options;
  // The object stores hashes, so names can appear in a listing only if the caller supplies them.
  // "@count" is found without its group because hashing adds the group.
  options.names = {"@count", "#flag@CONFIG", "$main@GLOBAL", "$sub@GLOBAL"};
  ASSERT_TRUE(DisassembleObject(first.data(), first.size(), &listing, &error, options));
  EXPECT_NE(listing.find("int @count pre++ neg"), std::string::npos);
  EXPECT_NE(listing.find(".func $main@GLOBAL"), std::string::npos);
  EXPECT_EQ(AssembleOrDie(listing), first);
}

TEST_F(ObjectTest, AssemblerReportsErrorsByLine) {
  const char* cases[] = {
      "    nosuch 1",
      "    push.i",
      "    push.i 1 2",
      "    jmp nowhere",
      "    load int x",  // no sigil
      "    load blob @x",
      "    push.s \"open",
      "    call f",
      "    builtin no_such_builtin 2",  // in no table
      "a:\na:\n",
      ".entry missing",
  };
  for (const char* listing : cases) {
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_FALSE(AssembleObject(listing, &bytes, &error)) << listing;
    // rfind with position 0 tests whether the message starts with "line ", as it can match nowhere
    // else.
    EXPECT_EQ(error.rfind("line ", 0), 0u) << error;
  }
  // Names: the group is added to global names that have none.
  uint32_t h;
  // Only @x gets @GLOBAL added before hashing. _x is local and is hashed as it stands, and a name
  // that already has a group keeps it.
  ASSERT_TRUE(AsmNameHash("@x", &h));
  EXPECT_EQ(h, Crc32String("@x@GLOBAL"));
  ASSERT_TRUE(AsmNameHash("_x", &h));
  EXPECT_EQ(h, Crc32String("_x"));
  ASSERT_TRUE(AsmNameHash(U8(u8"@名前@CONFIG"), &h));
  // The name goes in as UTF-8 but must hash like the plain literal, so it is converted to the
  // scripts' character set first.
  EXPECT_EQ(h, Crc32String("@名前@CONFIG"));
}

// Built-ins may be named as the dispatcher's tables name them.
TEST_F(ObjectTest, AssemblerNamesBuiltinsFromTheTables) {
  // The two listings differ only in how the built-ins are written, so equal bytes mean that the
  // names became these keys.
  std::vector<uint8_t> named = AssembleOrDie(".lines 1\n    builtin event_add 2\n    builtin.drop event_send 1\n");
  std::vector<uint8_t> keyed = AssembleOrDie(".lines 1\n    builtin 0x078A756E 2\n    builtin.drop 0x76EE6C90 1\n");
  EXPECT_EQ(named, keyed);
}

TEST_F(ObjectTest, ScrambledVariantLoadsAndRunsTheSame) {
  const std::string body = Program("    push.i 6\n    push.i 7\n    mul.i\n    builtin.drop 0x1 1");
  std::vector<uint8_t> plain = AssembleOrDie(body);
  std::vector<uint8_t> scrambled = AssembleOrDie(".magic scrambled\n" + body);
  ASSERT_EQ(plain.size(), scrambled.size());
  EXPECT_NE(plain, scrambled);
  // The magic is 15 characters, and comparing 16 bytes takes in its terminating zero. These bytes
  // stay readable in the scrambled variant, which lets a reader tell the two kinds apart.
  EXPECT_EQ(memcmp(scrambled.data(), "OvraniObjX1.000", 16), 0);
  std::vector<uint8_t> converted = plain;
  std::string why;
  // Converts in place and must give exactly what the assembler writes for .magic scrambled, so the
  // two ways of making such a file cannot drift apart.
  ASSERT_TRUE(ScrambleObjectFile(&converted, &why)) << why;
  EXPECT_EQ(converted, scrambled);
  TParsedObject a, b;
  std::string error;
  ASSERT_TRUE(ParseScriptObject(plain.data(), plain.size(), &a, &error));
  ASSERT_TRUE(ParseScriptObject(scrambled.data(), scrambled.size(), &b, &error));
  // The parser hands out the code already unscrambled, so the interpreter needs no knowledge of
  // the variant.
  EXPECT_EQ(a.code, b.code);
  FakePack()["SCR.OVO"] = TFakeFile{scrambled, 1};
  StartScriptFile("scr");
  RunMore(1);
  ASSERT_EQ(Recorded().size(), 1u);
  EXPECT_EQ(Recorded()[0].i, 42);
  // The disassembler keeps the variant.
  std::string listing;
  ASSERT_TRUE(DisassembleObject(scrambled.data(), scrambled.size(), &listing, &error));
  EXPECT_EQ(AssembleOrDie(listing), scrambled);
}

TEST_F(ObjectTest, ThreadIdsSkipZeroAndIdsInUse) {
  FreeAllThreads();
  // An argument of -1 to NewScriptThread asks for the next free id. Starting at -4 makes the
  // counter cross the reserved values within three calls.
  SetThreadIdCounter(-4, false);
  TThread* a = NewScriptThread(-1);
  TThread* b = NewScriptThread(-1);
  TThread* c = NewScriptThread(-1);
  EXPECT_EQ(a->id, -4);
  EXPECT_EQ(b->id, -3);
  EXPECT_EQ(c->id, 1);  // -2, -1 and 0 are never handed out
  TThread* d = NewScriptThread(2);
  (void)d;
  SetThreadIdCounter(-4, true);
  EXPECT_EQ(NewScriptThread(-1)->id, 3);  // -4, -3, 1 and 2 are in use
  // Visited newest first.
  TThread** snap = TakeThreadSnapshot();
  EXPECT_EQ(snap[0]->id, 3);
  EXPECT_EQ(snap[4], a);
  EXPECT_EQ(snap[5], nullptr);
  EXPECT_EQ(GetThreadCount(), 5);
  EXPECT_EQ(FindThread(2), d);
  // FreeAllThreads above released the fixture's thread, so main_ has to be pointed at a live one
  // again.
  main_ = a;
}

TEST_F(ObjectTest, OwnersAndSleepTimes) {
  TThread* child = NewScriptThread(5);
  child->owner = main_;
  // The result is the number of threads stopped by this call. A running owner changes nothing;
  // once the owner is stopping, the child is stopped too and its owner pointer is cleared.
  EXPECT_EQ(CheckThreadOwners(), 0);
  main_->state = kThreadStopRequested;
  EXPECT_EQ(CheckThreadOwners(), 1);
  EXPECT_EQ(child->state, kThreadStopRequested);
  EXPECT_EQ(child->owner, nullptr);
  // Sleep: 0 while one thread is not waiting, 1 while all wait, 0 when due.
  EXPECT_EQ(GetSleepTime(1000, false), 0);
  // -1 is a wait with no due time: it counts as waiting but never as due, even though it is less
  // than the current time of 1000.
  main_->frames[0].wait_until = -1;
  child->frames[0].wait_until = 1005;
  EXPECT_EQ(GetSleepTime(1000, false), 1);
  EXPECT_EQ(GetSleepTime(1000, true), 0);
  // A wait is due when its time equals the current time, not just when it has passed.
  child->frames[0].wait_until = 1000;
  EXPECT_EQ(GetSleepTime(1000, false), 0);
  child->frames[0].wait_until = 990;
  EXPECT_EQ(GetSleepTime(1000, false), 0);
}

}  // namespace

namespace {

// The record was first read at time 5, then a broken file at time 6 fails. If the failed load left
// 5 behind as the known time, the good file put back at 5 would look unchanged and the record
// would stay without code.
TEST_F(ObjectTest, FailedReloadIsReadAgainEvenAtTheOldTime) {
  PutObject("A", Program("    push.i 1\n    builtin.drop 0x1 1"), 5);
  TScriptObject* a = LoadScriptObject("A");
  FakePack()["A.OVO"] = TFakeFile{std::vector<uint8_t>(10, 0), 6};
  std::string error;
  EXPECT_EQ(TryLoadScriptObject("A", &error), nullptr);
  EXPECT_EQ(GetObjectList(), a);  // the record keeps its place
  PutObject("A", Program("    push.i 2\n    builtin.drop 0x1 1"), 5);
  EXPECT_EQ(TryLoadScriptObject("A", &error), a);
  ASSERT_NE(a->code, nullptr);
  StartScriptFile("A");
  RunMore(1);
  ASSERT_EQ(Recorded().size(), 1u);
  EXPECT_EQ(Recorded()[0].i, 2);
}

}  // namespace

namespace {

// The loader ignores bytes after the code block; a listing could not give them
// back, so the disassembler refuses such a file instead of dropping them.
TEST(Disassembler, RefusesBytesAfterTheCodeBlock) {
  std::vector<uint8_t> object;
  std::string error, listing;
  ASSERT_TRUE(AssembleObject(".lines 0\n.entry none\nmain:\n    ret\n", &object, &error)) << error;
  // The same bytes are accepted before the extra one is added, so the refusal below is due to that
  // byte alone.
  ASSERT_TRUE(DisassembleObject(object.data(), object.size(), &listing, &error)) << error;
  object.push_back(0x2B);
  EXPECT_FALSE(DisassembleObject(object.data(), object.size(), &listing, &error));
  EXPECT_EQ(error, "1 bytes after the code block");
}

// Hooks are plain functions without a context argument, so they note their calls in a global,
// which the test clears first.
std::vector<int> g_reset_order;
void FirstResetHook(TThread*) { g_reset_order.push_back(1); }
void SecondResetHook(TThread*) { g_reset_order.push_back(2); }

TEST_F(ObjectTest, EveryPartsResetHookRunsInTheOrderAdded) {
  // The text's fontout stack and the click regions each hang a hook here.
  g_reset_order.clear();
  AddThreadResetHook(&FirstResetHook);
  AddThreadResetHook(&SecondResetHook);
  AddThreadResetHook(&FirstResetHook);  // once is enough
  ResetThread(main_);
  EXPECT_EQ(g_reset_order, (std::vector<int>{1, 2}));
  RemoveThreadResetHook(&FirstResetHook);
  ResetThread(main_);
  // The list is not cleared between resets: 1, 2 come from the first, and the second adds only the
  // 2 of the hook still in place.
  EXPECT_EQ(g_reset_order, (std::vector<int>{1, 2, 2}));
  // Taking out the last hook also keeps it from running when later tests reset a thread.
  RemoveThreadResetHook(&SecondResetHook);
  ResetThread(main_);
  EXPECT_EQ(g_reset_order.size(), 3u);
}

}  // namespace
