// The pre-decoded form of a code block, made once when the block is loaded
// (and again for the block a reload brings): one handler number per byte
// offset of the block and its guard bytes. The instruction pointer stays a
// pointer into the bytecode; the interpreter only looks up what to run at
// that offset. Most offsets name the plain handler of their opcode; where a
// common sequence starts (a line instruction and the statement after it, a
// compare and its conditional jump, an operation and its store, a compound
// assignment, an increment statement) they name one handler that runs the
// whole sequence when its operands are plain int locals, and otherwise the
// plain handler of the first instruction. So every path, fault and report
// stays that of the plain instructions.
#pragma once
#include <cstdint>

// Plain handlers are numbered by opcode (below this; 0 is the undefined one).
constexpr int kDispatchSize = 0x860;
// The last byte of a block's guard: the opcode is read when it runs.
constexpr uint16_t kHandlerLive = kDispatchSize;

// The fused handlers. Each has two numbers: the sequence alone, and +1 the
// sequence after a line instruction.
// Compare-and-jump: a local int load (any increment mode), a local int load
// or an int constant, a compare, jt or jf.
constexpr uint16_t kFusedCompareJump = kHandlerLive + 1;
// Operate-and-store: a local int load, a local int load or an int constant,
// an operator, the int store statement into a local.
constexpr uint16_t kFusedOperateStore = kFusedCompareJump + 6 * 2 * 2 * 2;
// Assign: a local int load or an int constant, then the int store or a
// compound assignment statement into a local.
constexpr uint16_t kFusedAssign = kFusedOperateStore + 3 * 2 * 2;
// Increment statement: a local int load with an increment, then pop.
constexpr uint16_t kFusedIncrement = kFusedAssign + 4 * 2 * 2;
constexpr int kHandlerCount = kFusedIncrement + 2;

// The opcodes of each fused family, in handler order.
constexpr uint16_t kFusedCompareOps[6] = {0x140, 0x138, 0x150, 0x148, 0x158, 0x160};  // lt le gt ge eq ne
constexpr uint16_t kFusedOperateOps[3] = {0x118, 0x120, 0x100};                      // add sub mul
constexpr uint16_t kFusedAssignOps[4] = {0x210, 0x230, 0x238, 0x218};                // set add sub mul

constexpr uint16_t CompareJumpHandler(int compare, bool constant, bool jump_if_true) {
  return static_cast<uint16_t>(kFusedCompareJump + ((compare * 2 + (constant ? 1 : 0)) * 2 + (jump_if_true ? 1 : 0)) * 2);
}
constexpr uint16_t OperateStoreHandler(int operation, bool constant) {
  return static_cast<uint16_t>(kFusedOperateStore + (operation * 2 + (constant ? 1 : 0)) * 2);
}
constexpr uint16_t AssignHandler(int operation, bool constant) {
  return static_cast<uint16_t>(kFusedAssign + (operation * 2 + (constant ? 1 : 0)) * 2);
}

struct TPredecoded {
  const uint16_t* handlers;  // one per byte offset
  uint32_t count;            // code size + guard bytes
};

// The handler numbers of a block of `size` code bytes followed by the guard.
void PredecodeCode(const uint8_t* code, uint32_t size, uint16_t* handlers);
// Rewrites bytes of a loaded block in place (slot hints, call-site cache
// words): the offsets whose handler depended on them are translated again.
void WriteCodeBytes(uint8_t* at, const void* bytes, int n);
// Made when a block is loaded, dropped before it is freed.
void AddPredecodedBlock(const uint8_t* code, uint32_t size);
void DropPredecodedBlock(const uint8_t* code);
// The table of a block; empty (count 0) for a block that has none or while
// the pre-decoded path is off.
TPredecoded FindPredecodedBlock(const uint8_t* code);
// Changes whenever a block is added or dropped (the interpreter keeps the
// table of the block it runs in until then).
extern uint32_t g_predecoded_epoch;
// Off: the interpreter runs every block by its opcodes alone (the tests
// compare both paths).
void SetPredecodedRun(bool on);
