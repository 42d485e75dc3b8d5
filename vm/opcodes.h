// The instruction set as data: one row per opcode with its mnemonic and its
// operand kind. The interpreter's dispatch, the assembler and the disassembler
// all read this table.
#pragma once
#include <cstdint>

// What follows the 16-bit opcode.
enum class TOperand : uint8_t {
  None,
  Var,      // s16 flags, u32 name hash, s16 slot hint
  Imm32,    // u32
  Float,    // 4-byte float
  String,   // s16 n, n bytes including the NUL
  Jump,     // s32, relative to the end of the offset
  Call,     // u32 function hash, u32 cache word, s16 argument count
  Builtin,  // u32 key, s16 argument count
  Types,    // s16 n, n bytes of value types
  Line,     // s16
  Switch,   // s16 n, n s32 offsets, each relative to the end of its entry
  Text,     // s16 n, n bytes (message text and text commands)
};

struct TOpcodeInfo {
  uint16_t opcode;
  const char* mnemonic;
  TOperand operand;
};

// Every opcode, in opcode order.
extern const TOpcodeInfo kOpcodeTable[];
extern const int kOpcodeCount;

// The row of an opcode, or null.
const TOpcodeInfo* FindOpcode(int opcode);
// The row of a mnemonic, or null.
const TOpcodeInfo* FindMnemonic(const char* mnemonic);

// Fields of the flags word of a variable operand.
inline int VarIncMode(int flags) { return flags & 7; }         // 1 pre+, 2 pre-, 3 post+, 4 post-
inline int VarUnary(int flags) { return (flags >> 3) & 3; }    // 1 negate, 2 logical not, 3 bitwise not
inline int VarScope(int flags) { return (flags >> 5) & 7; }
inline int VarType(int flags) { return (flags >> 8) & 7; }      // element type for element operations
inline int VarSubscripts(int flags) { return (flags >> 11) & 31; }
inline int MakeVarFlags(int inc, int unary, int scope, int type, int subs) {
  return (inc & 7) | ((unary & 3) << 3) | ((scope & 7) << 5) | ((type & 7) << 8) | ((subs & 31) << 11);
}

// The name hash of the hidden switch subject (a thread-local variable).
constexpr uint32_t kCaseVariableHash = 0x11F91FD3;
