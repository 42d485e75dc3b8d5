// The mahjong game's script variables as a game's scripts declare them, and
// built-in calls made the way the interpreter makes them, for the tests.
#pragma once
#include <cstdint>
#include <vector>

#include "vm/value.h"

TValue* Var(const char* name);
TValue* DefineInt(const char* name, int32_t value);
TValue* DefineArray(const char* name, int dim2, int dim3, int32_t fill, int type = kTypeIntArray);
// Every variable of the mahjong table: ints 0, arrays of their capacity
// (three rows for the per-computer ones) filled with 0.
void DefineAll();
// The int payload or the elements of a defined variable.
int32_t& VarInt(const char* name);
int32_t* VarInts(const char* name);

// Calls a built-in by its script name with int arguments (first argument
// first) on a thread of the test's own, as the dispatcher does, and answers
// its result.
int CallBuiltinByName(const char* name, const std::vector<int>& args);
// Frees the thread and the variable tables.
void FreeScriptTable();
