// Built-in dispatch: scripts call the engine's built-ins by a 32-bit key
// (instructions 0x834 keep the result, 0x835 drop it). Every family of
// built-ins is one table of rows (script name, key, calling kind, handler);
// the dispatcher finds a row by key, runs it by its kind and cleans the
// value stack.
#pragma once
#include <cstddef>
#include <cstdint>

#include "vm/value.h"

enum class TBuiltinKind : uint8_t {
  Standard,  // pushes exactly one result; the dispatcher cleans up
  Int,       // answers an int that the dispatcher pushes
  Wait,      // answers nonzero to wait (the call runs again next turn), else
             // has pushed its result
  Self,      // removes its arguments and leaves a result or not by itself
  Exit,      // ends the program
};

// The arguments of one call, read in place on the stack. Argument 1 is the
// first (the top entry at entry). Readers are typed and safe: a string read of
// a non-string answers "", an int or float read of a string or array answers
// 0, and an argument past the count reads as int 0.
struct TArgs {
  int argc;
  int discard;   // 1 for 0x835
  int32_t base;  // stack index of the lowest argument
  uint32_t key;  // the key the call named

  const TValue* Value(int k) const;
  int Type(int k) const;
  int32_t Int(int k) const;
  float Float(int k) const;
  const char* Str(int k) const;
  TString* StrBlock(int k) const;  // null unless a string
  TArray* Array(int k) const;      // null unless an array
};

using TBuiltinFn = int (*)(TArgs& args);

struct TBuiltinDef {
  const char* name;  // the script's name ("grp_copy", "get_variable$")
  uint32_t key;      // fixed: the compiler emits it
  TBuiltinKind kind;
  TBuiltinFn fn;
};

struct TBuiltinTable {
  const char* family;
  const TBuiltinDef* rows;
  size_t count;
};

// Every family's table, in one list (vm/builtin_tables.cpp).
const TBuiltinTable* const* GetBuiltinTables(size_t* count);

// The calling kind the compiled scripts rely on for a key: the waiting and
// self-managed built-ins and the exit key are fixed lists; every other key is
// of the standard kind (an Int row answers like a standard one). Every
// family's row must agree with it.
TBuiltinKind RequiredBuiltinKind(uint32_t key);
// The fixed lists (tests).
const uint32_t* WaitBuiltinKeys(size_t* count);
const uint32_t* SelfBuiltinKeys(size_t* count);

const TBuiltinDef* FindBuiltin(uint32_t key);
const TBuiltinDef* FindBuiltinByName(const char* name);
// Installs the dispatcher as the interpreter's built-in hook.
void InstallBuiltinDispatcher();
// For tests: rows added on top of the tables (a later row with the same key
// wins); cleared by ClearExtraBuiltins.
void AddExtraBuiltin(const TBuiltinDef& def);
void ClearExtraBuiltins();

// The interpreter's hook: reads key and count at the instruction pointer,
// runs the built-in by its kind.
void CallBuiltin(int discard);
// The clean-up after a built-in: keep (discard 0) moves the top entry (the
// result) down to `base` and releases the rest; discard releases everything
// from `base` up. `count` is the stack count after the handler ran.
void PopArguments(int32_t base, int32_t count, int discard);

// Calls the dispatcher's own built-ins make into other parts.
struct TDispatchHooks {
  int (*is_mouse_in_window)() = nullptr;
  int (*lock_script_input)() = nullptr;    // answers 1 when it was locked already
  void (*unlock_script_input)() = nullptr;
  void (*update_menu_state)() = nullptr;
  void (*move_mouse)(int x, int y) = nullptr;
  void (*set_virtual_mouse)(int x, int y) = nullptr;
  // Saves the window state and tidies up before the exit built-in ends the
  // program with code 0.
  void (*before_exit)() = nullptr;
};
extern TDispatchHooks g_dispatch_hooks;
