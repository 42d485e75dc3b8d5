// Every family of built-ins, in one list: the dispatcher indexes it by key,
// the assembler finds names in it, and a test checks that no key repeats.
#include "vm/dispatch.h"

extern const TBuiltinTable kDispatcherBuiltins;
extern const TBuiltinTable kEventBuiltins;

namespace {
const TBuiltinTable* const kTables[] = {
    &kDispatcherBuiltins,
    &kEventBuiltins,
};
}  // namespace

const TBuiltinTable* const* GetBuiltinTables(size_t* count) {
  *count = sizeof kTables / sizeof kTables[0];
  return kTables;
}
