#include "vm/predecode.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "vm/object.h"
#include "vm/opcodes.h"
#include "vm/value.h"

uint32_t g_predecoded_epoch = 1;

namespace {

std::unordered_map<const uint8_t*, std::vector<uint16_t>> g_blocks;
bool g_run_predecoded = true;

constexpr uint16_t kLoad = 0x802;
constexpr uint16_t kPushInt = 0x800;
constexpr uint16_t kPop = 0x82F;
constexpr uint16_t kLine = 0x83A;
constexpr uint16_t kJumpTrue = 0x82D;
constexpr uint16_t kJumpFalse = 0x82E;

// The bytes of one block as the matcher sees them.
struct TBytes {
  const uint8_t* code;
  uint32_t size;   // code bytes (sequences must end inside them)
  uint32_t total;  // with the guard

  int Word(uint32_t at) const {
    uint16_t v;
    memcpy(&v, code + at, 2);
    return v;
  }
  // A 16-bit word of a sequence: inside the code.
  bool Inside(uint32_t at) const { return at + 2 <= size; }
  bool OpIs(uint32_t at, int op) const { return Inside(at) && Word(at) == op; }
  // A variable operand's flags word (after the opcode at `at`).
  bool FlagsAre(uint32_t at, bool (*accept)(int flags)) const { return Inside(at + 2) && accept(Word(at + 2)); }
};

bool PlainLocalInt(int flags) { return flags == MakeVarFlags(0, 0, kScopeLocal, kTypeInt, 0); }
// A local int load whose increment mode is any of the five (none, pre and
// post increment and decrement), without a unary operator.
bool CountingLocalInt(int flags) {
  return VarScope(flags) == kScopeLocal && VarType(flags) == kTypeInt && VarUnary(flags) == 0 &&
         VarSubscripts(flags) == 0 && VarIncMode(flags) <= 4;
}
bool IncrementedLocalInt(int flags) { return CountingLocalInt(flags) && VarIncMode(flags) != 0; }
// The int stores read only the scope of their flags.
bool LocalStore(int flags) { return VarScope(flags) == kScopeLocal; }

int IndexOf(const uint16_t* ops, int n, int op) {
  for (int i = 0; i < n; ++i) {
    if (ops[i] == op) return i;
  }
  return -1;
}

// The second operand of a two-operand sequence at `at`: a plain local int
// load (10 bytes) or an int constant (6 bytes). Answers its length, 0 none.
uint32_t SecondOperand(const TBytes& b, uint32_t at, bool* constant) {
  if (b.OpIs(at, kPushInt)) {
    *constant = true;
    return at + 6 <= b.size ? 6 : 0;
  }
  if (b.OpIs(at, kLoad) && b.FlagsAre(at, PlainLocalInt)) {
    *constant = false;
    return at + 10 <= b.size ? 10 : 0;
  }
  return 0;
}

// The fused handler of the statement starting at `at`, or 0.
uint16_t Statement(const TBytes& b, uint32_t at) {
  bool constant = false;
  if (b.OpIs(at, kLoad) && b.FlagsAre(at, CountingLocalInt)) {
    // load; pop: an increment statement.
    if (b.FlagsAre(at, IncrementedLocalInt) && b.OpIs(at + 10, kPop)) return kFusedIncrement;
    const bool plain = b.FlagsAre(at, PlainLocalInt);
    // load; store or compound assignment.
    if (plain && b.Inside(at + 10)) {
      int k = IndexOf(kFusedAssignOps, 4, b.Word(at + 10));
      if (k >= 0 && b.FlagsAre(at + 10, LocalStore) && at + 20 <= b.size) return AssignHandler(k, false);
    }
    uint32_t n = SecondOperand(b, at + 10, &constant);
    if (n == 0 || !b.Inside(at + 10 + n)) return 0;
    const uint32_t oper = at + 10 + n;
    // load; operand; compare; jt/jf.
    int c = IndexOf(kFusedCompareOps, 6, b.Word(oper));
    if (c >= 0) {
      if (b.OpIs(oper + 2, kJumpTrue) && oper + 8 <= b.size) return CompareJumpHandler(c, constant, true);
      if (b.OpIs(oper + 2, kJumpFalse) && oper + 8 <= b.size) return CompareJumpHandler(c, constant, false);
      return 0;
    }
    // load; operand; operator; store.
    int o = IndexOf(kFusedOperateOps, 3, b.Word(oper));
    if (plain && o >= 0 && b.OpIs(oper + 2, kFusedAssignOps[0]) && b.FlagsAre(oper + 2, LocalStore) &&
        oper + 12 <= b.size) {
      return OperateStoreHandler(o, constant);
    }
    return 0;
  }
  // constant; store or compound assignment.
  if (b.OpIs(at, kPushInt) && b.Inside(at + 6)) {
    int k = IndexOf(kFusedAssignOps, 4, b.Word(at + 6));
    if (k >= 0 && b.FlagsAre(at + 6, LocalStore) && at + 16 <= b.size) return AssignHandler(k, true);
  }
  return 0;
}

// The handler of one offset for the bytes there now.
uint16_t HandlerAt(const TBytes& b, uint32_t at) {
  if (at + 2 > b.total) return kHandlerLive;
  const int op = b.Word(at);
  uint16_t h = 0;
  if (op == kLine) {
    h = Statement(b, at + 4);
    if (h != 0) ++h;  // the form after a line instruction
  } else if (at + 2 <= b.size) {
    h = Statement(b, at);
  }
  return h != 0 ? h : static_cast<uint16_t>(op < kDispatchSize ? op : 0);
}

// The longest run of bytes a handler's choice reads, from its offset.
constexpr uint32_t kLongestSequence = 4 + 10 + 10 + 2 + 6;

}  // namespace

void PredecodeCode(const uint8_t* code, uint32_t size, uint16_t* handlers) {
  // Any offset may be jumped to (damaged code), so every offset is read as
  // the start of an instruction.
  const TBytes b{code, size, size + kCodeGuard};
  for (uint32_t at = 0; at < b.total; ++at) handlers[at] = HandlerAt(b, at);
}

void WriteCodeBytes(uint8_t* at, const void* bytes, int n) {
  if (memcmp(at, bytes, static_cast<size_t>(n)) == 0) return;
  memcpy(at, bytes, static_cast<size_t>(n));
  // Offsets whose choice read these bytes choose again.
  uint8_t* code = nullptr;
  uint32_t size = 0;
  if (FindObjectOfCode(at, &code, &size) == nullptr) return;
  auto it = g_blocks.find(code);
  if (it == g_blocks.end()) return;
  const TBytes b{code, size, size + kCodeGuard};
  const uint32_t first = static_cast<uint32_t>(at - code);
  const uint32_t from = first > kLongestSequence ? first - kLongestSequence : 0;
  const uint32_t to = std::min<uint32_t>(first + static_cast<uint32_t>(n), b.total);
  for (uint32_t o = from; o < to; ++o) it->second[o] = HandlerAt(b, o);
}

void AddPredecodedBlock(const uint8_t* code, uint32_t size) {
  std::vector<uint16_t>& handlers = g_blocks[code];
  handlers.assign(size + kCodeGuard, 0);
  PredecodeCode(code, size, handlers.data());
  ++g_predecoded_epoch;
}

void DropPredecodedBlock(const uint8_t* code) {
  g_blocks.erase(code);
  ++g_predecoded_epoch;
}

TPredecoded FindPredecodedBlock(const uint8_t* code) {
  if (!g_run_predecoded) return {nullptr, 0};
  auto it = g_blocks.find(code);
  if (it == g_blocks.end()) return {nullptr, 0};
  return {it->second.data(), static_cast<uint32_t>(it->second.size())};
}

void SetPredecodedRun(bool on) {
  g_run_predecoded = on;
  ++g_predecoded_epoch;
}
