// The copy's reach into the script core's variable tables.
#include <cstdint>

#include "mahjong/state.h"
#include "vm/value.h"

bool MajFindScriptVariable(uint32_t key, int scope, int16_t* hint, TMajVariable* out) {
  TValue k{};
  k.hash = key;
  k.scope = static_cast<int16_t>(scope);
  TValue* v = FindVariable(&k, hint);
  if (v == nullptr) return false;
  out->type = v->type;
  if (v->type == kTypeInt) {
    out->scalar = &v->i;
  } else if (v->type == kTypeIntArray && v->a != nullptr && v->a->type == kTypeIntArray) {
    // The two innermost dimensions, never more than the block holds.
    int64_t inner = int64_t{v->a->dim2} * v->a->dim3;
    int64_t total = ArrayElementCount(v->a);
    int64_t n = inner < total ? inner : total;
    out->elements = ArrayInts(v->a);
    out->count = n > 0 ? static_cast<int>(n < INT32_MAX ? n : INT32_MAX) : 0;
  } else if (v->type == kTypeIntArray) {
    out->type = -1;  // an array value without its block holds nothing to copy
  }
  return true;
}
