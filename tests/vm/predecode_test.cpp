// The pre-decoded interpreter against the plain one: random valid programs,
// built from the rows of the opcode table, run through both paths from the
// same start, must leave every variable, the stack, the read marks, the line
// and the error reports alike.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "vm/opcodes.h"
#include "vm/predecode.h"
#include "tools/lib/script_outcome.h"
#include "vm_fixture.h"

namespace {

// --- random programs from the opcode table -------------------------------------

constexpr int kSlots = 6;  // locals: 0-3 int, 4 float, 5 str

struct TGenerator {
  std::mt19937 rng;
  std::vector<const TOpcodeInfo*> int_ops, float_ops, unary_ops, stores;
  int labels = 0;

  explicit TGenerator(uint32_t seed) : rng(seed) {
    for (int i = 0; i < kOpcodeCount; ++i) {
      const TOpcodeInfo& row = kOpcodeTable[i];
      std::string m = row.mnemonic;
      auto ends = [&](const char* tail) {
        return m.size() >= strlen(tail) && m.compare(m.size() - strlen(tail), strlen(tail), tail) == 0;
      };
      if (row.operand == TOperand::None && row.opcode < 0x190) {
        if (ends(".i") || m == "land" || m == "lor") int_ops.push_back(&row);
        if (ends(".f")) float_ops.push_back(&row);
      } else if (row.operand == TOperand::None && row.opcode < 0x1B0 && m.rfind("nop", 0) != 0) {
        unary_ops.push_back(&row);
      } else if (row.operand == TOperand::Var && m[0] != 'e' && m.find("set.") != std::string::npos &&
                 (m.find(".i") != std::string::npos || m.find(".f") != std::string::npos) &&
                 m.find(".ia") == std::string::npos && m.find(".fa") == std::string::npos) {
        stores.push_back(&row);
      }
    }
  }

  int Pick(int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); }
  bool Chance(int percent) { return Pick(100) < percent; }

  std::string Slot() {
    // Mostly the int slots; now and then the float or string one, or a slot
    // outside the frame (the plain path's error).
    int r = Pick(100);
    int slot = r < 80 ? Pick(4) : r < 88 ? 4 : r < 95 ? 5 : (Chance(50) ? 40 : -7);
    const char* type = slot == 4 ? "float" : slot == 5 ? "str" : "int";
    return std::string(type) + " _v" + std::to_string(slot) + " slot=" + std::to_string(slot);
  }
  std::string IntSlot() {
    int slot = Chance(95) ? Pick(4) : 4;
    return "int _v" + std::to_string(slot) + " slot=" + std::to_string(slot);
  }
  std::string Increment() {
    static const char* kModes[] = {"", "", "", " pre++", " pre--", " post++", " post--"};
    return kModes[Pick(7)];
  }
  std::string Constant() {
    static const int kValues[] = {0, 1, -1, 2, 7, 100, 0x7FFFFFFF, -0x7FFFFFFF - 1, 31, 32};
    return std::to_string(Chance(70) ? kValues[Pick(10)] : static_cast<int32_t>(rng()));
  }
  std::string Global() {
    const char* names[] = {"@g0", "@g1", "#p0", "%t0"};
    return std::string("int ") + names[Pick(4)];
  }

  // One operand pushed.
  std::string Operand() {
    int r = Pick(100);
    if (r < 45) return "    load int _v" + std::to_string(Pick(4)) + Increment() + " slot=" + std::to_string(Pick(4)) + "\n";
    if (r < 80) return "    push.i " + Constant() + "\n";
    if (r < 85) return "    push.f 1.5\n";
    if (r < 90) return "    load " + Global() + Increment() + "\n";
    return "    load " + Slot() + "\n";
  }

  std::string Line() { return "    line " + std::to_string(Chance(90) ? 1 + Pick(30) : 900 + Pick(50)) + "\n"; }

  std::string Statement() {
    std::string s = Chance(60) ? Line() : "";
    int r = Pick(100);
    if (r < 30) {
      // x = a OP b, or a OP b left for a compound store
      s += Operand() + Operand();
      const TOpcodeInfo* op = Chance(90) ? int_ops[Pick(static_cast<int>(int_ops.size()))]
                                         : float_ops[Pick(static_cast<int>(float_ops.size()))];
      s += std::string("    ") + op->mnemonic + "\n";
      if (Chance(15)) s += std::string("    ") + unary_ops[Pick(static_cast<int>(unary_ops.size()))]->mnemonic + "\n";
      const TOpcodeInfo* st = Chance(60) ? FindMnemonic("set.i") : stores[Pick(static_cast<int>(stores.size()))];
      s += std::string("    ") + st->mnemonic + " " + (Chance(90) ? Slot() : Global()) + "\n";
      if (std::string(st->mnemonic).find(".v") != std::string::npos) s += "    pop\n";
    } else if (r < 55) {
      // x OP= a
      s += Operand();
      const TOpcodeInfo* st = stores[Pick(static_cast<int>(stores.size()))];
      s += std::string("    ") + st->mnemonic + " " + (Chance(90) ? Slot() : Global()) + "\n";
      if (std::string(st->mnemonic).find(".v") != std::string::npos) s += "    pop\n";
    } else if (r < 70) {
      // i++ as a statement
      s += "    load " + IntSlot() + (Chance(85) ? Increment() : " pre++ neg") + "\n    pop\n";
    } else if (r < 90) {
      // if (a CMP b) { statement }
      const std::string skip = "skip" + std::to_string(labels++);
      s += Operand() + Operand();
      static const char* kCompares[] = {"lt.i", "le.i", "gt.i", "ge.i", "eq.i", "ne.i", "lt.f"};
      s += std::string("    ") + kCompares[Pick(7)] + "\n    " + (Chance(70) ? "jf " : "jt ") + skip + "\n";
      s += Chance(50) ? Statement() : "    push.i 3\n    set.i " + IntSlot() + "\n";
      s += skip + ":\n";
    } else {
      // a value left on the stack and taken later, or a string
      s += Chance(50) ? "    push.s \"ab\"\n    set.s str _v5 slot=5\n" : Operand() + "    pop\n";
    }
    return s;
  }

  std::string Program() {
    labels = 0;
    std::string p = ".lines 40\n.entry main\n.func \"$main@GLOBAL\" main\nmain:\n    line 1\n"
                    "    locals int int int int float str\n";
    for (int i = 0; i < 4; ++i) p += "    push.i " + Constant() + "\n    set.i int _v" + std::to_string(i) + " slot=" + std::to_string(i) + "\n";
    // A counted loop around the body; the counter is a thread variable, so
    // the body may write any local.
    p += "    push.i " + std::to_string(1 + Pick(6)) + "\n    set.i int %count\n";
    p += "again:\n";
    const int n = 3 + Pick(12);
    for (int i = 0; i < n; ++i) p += Statement();
    p += "    line 2\n    load int %count pre--\n    push.i 0\n    gt.i\n    jt again\n    ret\n";
    return p;
  }
};

class PredecodeTest : public VmTest {};

// The handler numbers of an object's code block and its guard, as a load
// makes them.
std::vector<uint16_t> HandlersOf(const std::vector<uint8_t>& object) {
  TParsedObject parsed;
  std::string error;
  EXPECT_TRUE(ParseScriptObject(object.data(), object.size(), &parsed, &error)) << error;
  const uint32_t size = static_cast<uint32_t>(parsed.code.size());
  parsed.code.resize(size + kCodeGuard, 0xFF);
  std::vector<uint16_t> handlers(size + kCodeGuard);
  PredecodeCode(parsed.code.data(), size, handlers.data());
  return handlers;
}

TEST_F(PredecodeTest, RandomProgramsRunAlikeOnBothPaths) {
  int fused_programs = 0;
  for (uint32_t seed = 1; seed <= 400; ++seed) {
    TGenerator g(seed);
    const std::string listing = g.Program();
    const std::vector<uint8_t> object = AssembleOrDie(listing);
    const int thread_id = seed % 5 == 0 ? 3 : 0;
    const std::string plain = RunScriptOutcome(object, false, thread_id, 5000, 4);
    const std::string fast = RunScriptOutcome(object, true, thread_id, 5000, 4);
    ASSERT_EQ(plain, fast) << "seed " << seed << "\n" << listing;
    // The programs must reach the fused handlers, not only the plain ones.
    const std::vector<uint16_t> handlers = HandlersOf(object);
    if (std::any_of(handlers.begin(), handlers.end(), [](uint16_t h) { return h > kHandlerLive; })) ++fused_programs;
  }
  EXPECT_GT(fused_programs, 300);
}

// Damaged code (bytes flipped in valid programs, jumps into the middle of
// instructions) ends or goes on alike on both paths.
TEST_F(PredecodeTest, DamagedProgramsRunAlikeOnBothPaths) {
  std::mt19937 rng(99);
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    TGenerator g(seed);
    std::vector<uint8_t> object = AssembleOrDie(g.Program());
    TParsedObject parsed;
    std::string error;
    ASSERT_TRUE(ParseScriptObject(object.data(), object.size(), &parsed, &error));
    const size_t code_start = object.size() - parsed.code.size();
    for (int flips = 1 + static_cast<int>(rng() % 4); flips > 0; --flips) {
      object[code_start + rng() % parsed.code.size()] = static_cast<uint8_t>(rng());
    }
    const int thread_id = seed % 4 == 0 ? 2 : 0;
    ASSERT_EQ(RunScriptOutcome(object, false, thread_id, 3000, 3), RunScriptOutcome(object, true, thread_id, 3000, 3))
        << "seed " << seed;
  }
}

// Every fused handler number is reached by some sequence, and the plain
// numbers are the opcodes themselves.
TEST_F(PredecodeTest, SequencesGetTheirFusedHandlers) {
  struct TCase {
    const char* body;
    uint16_t handler;
  } cases[] = {
      {"load int _i slot=0\npush.i 5\nlt.i\njf end", CompareJumpHandler(0, true, false)},
      {"load int _i post++ slot=0\nload int _j slot=1\nge.i\njt end", CompareJumpHandler(3, false, true)},
      {"line 4\nload int _i slot=0\npush.i 5\nne.i\njf end", CompareJumpHandler(5, true, false) + 1},
      {"load int _i slot=0\nload int _j slot=1\nadd.i\nset.i int _j slot=1", OperateStoreHandler(0, false)},
      {"line 2\nload int _i slot=0\npush.i 1\nmul.i\nset.i int _i slot=0", OperateStoreHandler(2, true) + 1},
      {"push.i 0\nset.i int _i slot=0", AssignHandler(0, true)},
      {"load int _i slot=0\naddset.i int _j slot=1", AssignHandler(1, false)},
      {"line 3\nload int _i slot=0\nsubset.i int _j slot=1", AssignHandler(2, false) + 1},
      {"push.i 3\nmulset.i int _j slot=1", AssignHandler(3, true)},
      {"load int _i pre-- slot=0\npop", kFusedIncrement},
      {"line 9\nload int _i post++ slot=0\npop", kFusedIncrement + 1},
      // Not fused: a global, a float, a string, an expression-form store.
      {"load int @i\npush.i 5\nlt.i\njf end", 0x802},
      {"load float _f slot=0\npush.i 5\nlt.i\njf end", 0x802},
      {"load int _i slot=0\npush.i 5\nlt.f\njf end", 0x802},
      {"load int _i slot=0\naddset.i.v int _j slot=1", 0x802},
      {"load int _i neg slot=0\npop", 0x802},
  };
  for (const TCase& c : cases) {
    const std::vector<uint16_t> handlers = HandlersOf(AssembleOrDie(Program(std::string(c.body) + "\nend:")));
    const size_t size = handlers.size() - kCodeGuard;
    EXPECT_EQ(handlers[0], c.handler) << c.body;
    // The guard bytes run the undefined handler; the last byte reads live.
    EXPECT_EQ(handlers[size], 0) << c.body;
    EXPECT_EQ(handlers[size + kCodeGuard - 1], kHandlerLive) << c.body;
  }
}

// Slot hints and call-site cache words are rewritten while the script runs:
// the offsets whose handler read those bytes choose again, so the table is
// always that of the bytes there now (an instruction reached by a damaged
// jump may start inside them).
TEST_F(PredecodeTest, RewrittenBytesAreTranslatedAgain) {
  Run(Program("load int @g slot=7\npop\nload int _i slot=0\npush.i 3\nlt.i\njf end\ncall f 0\npop\nend:",
              "f:\n    ret\n"));
  TScriptObject* o = GetObjectList();
  ASSERT_NE(o, nullptr);
  // The run itself rewrote the global's hint and the call's cache word.
  EXPECT_TRUE(PredecodedTablesCurrent());
  EXPECT_EQ(FindPredecodedBlock(o->code).handlers[12], CompareJumpHandler(0, true, false));
  // A hint that turns into the opcode of a local load: offset 8 now starts a
  // fused compare-and-jump... and back.
  const uint8_t load[2] = {0x02, 0x08};
  WriteCodeBytes(o->code + 8, load, 2);
  EXPECT_TRUE(PredecodedTablesCurrent());
  const uint8_t hint[2] = {0x00, 0x00};
  WriteCodeBytes(o->code + 8, hint, 2);
  EXPECT_TRUE(PredecodedTablesCurrent());
  // Rewriting the flags of the local load undoes the fusion before it.
  const uint8_t global_flags[2] = {0x20, 0x00};
  WriteCodeBytes(o->code + 14, global_flags, 2);
  EXPECT_EQ(FindPredecodedBlock(o->code).handlers[12], 0x802);
  EXPECT_TRUE(PredecodedTablesCurrent());
}

// A reload brings a new block with its own table; a frame still running in
// the replaced block goes on in it with that block's table.
TEST_F(PredecodeTest, ReloadTranslatesTheNewBlock) {
  Run(Program("push.i 1\nset.i int @a\nret"));
  EXPECT_EQ(g_save_global_vars.count, 1);
  const uint32_t epoch = g_predecoded_epoch;
  Run(Program("line 1\npush.i 2\nset.i int @a\nret"));
  EXPECT_NE(g_predecoded_epoch, epoch);
  TScriptObject* o = GetObjectList();
  ASSERT_NE(o, nullptr);
  TPredecoded d = FindPredecodedBlock(o->code);
  ASSERT_EQ(d.count, static_cast<uint32_t>(o->code_size) + kCodeGuard);
  EXPECT_EQ(d.handlers[0], 0x83A);
  // A global store is not fused: the constant runs alone.
  EXPECT_EQ(d.handlers[4], 0x800);
}

}  // namespace
