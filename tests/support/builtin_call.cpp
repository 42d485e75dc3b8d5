/*
 * Runs one built-in by hand: looks up its row, stacks the arguments, calls the function and reads
 * the answer from the place its kind dictates. The stack height noted before the first push is the
 * reference for both the checks and the final clean-up.
 */
#include "tests/support/builtin_call.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "vm/dispatch.h"
#include "vm/thread.h"
#include "vm/value.h"

TBuiltinResult CallBuiltinForTest(const char* name, const std::vector<TBuiltinArg>& args) {
  TBuiltinResult out;
  const TBuiltinDef* d = FindBuiltinByName(name);
  EXPECT_NE(d, nullptr) << name;
  // EXPECT_NE does not stop the function, so this return keeps the null row from being used below.
  if (!d) return out;
  const int32_t base = StackCount();
  const int32_t n = static_cast<int32_t>(args.size());
  // The last argument goes first, so the first ends on top.
  for (size_t k = args.size(); k-- > 0;) {
    const TBuiltinArg& a = args[k];
    if (a.type == 0) {
      PushInt(a.i);
    } else if (a.type == 1) {
      PushFloat(a.f);
    } else if (a.type == 2) {
      PushString(a.s.c_str());
    } else {
      TValue v{};
      v.type = static_cast<int16_t>(a.type);
      v.scope = kScopeLocal;
      // The element count comes from ints for every array type, but only int arrays get the values
      // copied in.
      v.a = NewArray(a.type, 1, 1, static_cast<int32_t>(a.ints.size()));
      if (a.type == kTypeIntArray)
        for (size_t e = 0; e < a.ints.size(); ++e) ArrayInts(v.a)[e] = a.ints[e];
      PushValue(&v);
    }
  }
  TArgs ta{n, 0, base, d->key};
  const int32_t answer = d->fn(ta);
  if (d->kind == TBuiltinKind::Int) {
    out.type = kTypeInt;
    // An Int built-in answers through its return value, so the stack is not read.
    out.i = answer;
  } else if (d->kind == TBuiltinKind::Wait && answer != 0) {
    EXPECT_EQ(StackCount(), base + n) << name << " waits with its arguments only";
    out.waits = true;
  } else {
    // With two arguments the height must be base + 3: the arguments plus one result.
    EXPECT_EQ(StackCount(), base + n + 1) << name << " pushed no one result";
    const TValue* top = StackTop();
    out.type = top->type;
    if (top->type == kTypeString) {
      // The text is copied out before the pop below removes the value.
      out.s = StringText(top->s);
    } else {
      out.i = top->i;
      out.f = top->f;
    }
  }
  PopArguments(base, StackCount(), 1);
  return out;
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
