// The bytecode interpreter: runs the current script thread until something
// makes it yield (a waiting built-in, the end of its outermost function, a
// request from elsewhere).
#pragma once
#include <cstdint>

// The run state: the interpreter runs while it is 0. 1 the thread waits, 2 load
// a saved game, 4 leave this thread for this frame, 5 return to the start
// object, 6 restart.
extern int g_run_state;
inline int GetRunState() { return g_run_state; }
inline void SetRunState(int state) { g_run_state = state; }

void RunInterpreter();
// A fault the script cannot go on from (damaged code, values taken from
// below the frame): the current thread ends at the end of this turn.
void EndThreadAfterFault();
// A bound on how far scripts run, for the fuzzers: every jump and every
// return spends one step, and once the budget is spent the running thread
// yields (run state 4) right after each jump or return, going on from there
// at its next turn. So a loop in a script cannot keep the frame loop from
// coming round. Negative: no bound (the default).
void SetInterpreterBudget(int64_t steps);
int64_t InterpreterBudgetLeft();

// The s16 at the current instruction pointer; advances it by 2. The message
// instructions read their operands with it.
int FetchCodeShort();
// Bytes from the current instruction pointer to the end of its code block
// (0 when it is outside); readers of inline operands check against it.
int64_t CodeBytesLeft();

// Whether the interpreter has a handler for the opcode (the opcode table and
// the dispatch must agree; a test checks every row).
bool InterpreterHandles(int opcode);

// --- hooks that later subsystems fill -------------------------------------
// Built-in calls (0x834 keep, 0x835 drop): called with the instruction pointer
// on the key; the hook reads key and argument count, advances the pointer by 6
// (or moves it back onto the instruction to wait), runs the built-in and
// cleans the stack. Null restores the dispatcher (CallBuiltin, vm/dispatch.h).
using TBuiltinHook = void (*)(int discard);
void SetBuiltinHook(TBuiltinHook hook);
// Message text (0x840 append text, 0x841 show, 0x842 text command): called
// with the instruction pointer after the opcode; the hook reads its operands
// (FetchCodeShort) and may move the pointer back to run again. Null: the
// operands are skipped.
using TMessageHook = void (*)(int opcode);
void SetMessageHook(TMessageHook hook);
// The external debugger's line hook, called by every line instruction.
using TLineHook = void (*)(int line);
void SetDebuggerLineHook(TLineHook hook);
