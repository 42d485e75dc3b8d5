#include "vm/interpreter.h"

#include <bit>
#include <climits>
#include <cmath>
#include <cstring>

#include "files/sjis.h"
#include "vm/dispatch.h"
#include "vm/object.h"
#include "vm/opcodes.h"
#include "vm/predecode.h"
#include "vm/readmark.h"
#include "vm/script_error.h"
#include "vm/thread.h"
#include "vm/value.h"

// Bytecode operands are little-endian and read with memcpy.
static_assert(std::endian::native == std::endian::little, "the operand readers assume a little-endian host");

int g_run_state = 0;

namespace {

TBuiltinHook g_builtin_hook = nullptr;
TMessageHook g_message_hook = nullptr;
TLineHook g_line_hook = nullptr;
int64_t g_budget = INT64_MAX;

inline int16_t Rd16(const uint8_t* p) {
  int16_t v;
  memcpy(&v, p, 2);
  return v;
}
inline int32_t Rd32(const uint8_t* p) {
  int32_t v;
  memcpy(&v, p, 4);
  return v;
}
inline uint32_t RdU32(const uint8_t* p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return v;
}

// --- value helpers ----------------------------------------------------------

// The int an int operator sees: scalars give their payload; a string or array
// operand is released and counts as 0 (its pointer must never be overwritten
// by arithmetic).
inline int32_t TakeInt(TValue* v) {
  if (IsRefType(v->type)) {
    ReleaseValue(v);
    v->type = kTypeInt;
    v->p = nullptr;
    return 0;
  }
  return v->i;
}

inline float TakeFloat(TValue* v) {
  if (v->type == kTypeInt) return static_cast<float>(v->i);
  if (IsRefType(v->type)) {
    ReleaseValue(v);
    v->type = kTypeFloat;
    v->p = nullptr;
    return 0.0f;
  }
  return v->f;
}

// Float to int truncated toward zero; NaN and values outside the int range
// give 0x80000000, as the processor's conversion does.
inline int32_t FloatToInt(double x) {
  if (!(x > -2147483649.0 && x < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(x);
}

inline int32_t WrapMul(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
inline int32_t WrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t WrapSub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
// x / 0 gives x * 10000; INT_MIN / -1 gives INT_MIN.
inline int32_t IntDiv(int32_t a, int32_t b) {
  if (b == 0) return WrapMul(a, 10000);
  if (b == -1) return WrapSub(0, a);
  return a / b;
}
inline int32_t IntMod(int32_t a, int32_t b) {
  if (b == 0 || b == -1) return 0;
  return a % b;
}
inline int32_t Shl(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) << (b & 31)); }
inline int32_t Shr(int32_t a, int32_t b) { return a >> (b & 31); }
// An int compound assignment's operation by its code; a remainder by 0
// leaves the variable as it was.
inline int32_t IntCompound(int k, int32_t x, int32_t r) {
  switch (k) {
    case 0x08: return WrapMul(x, r);
    case 0x10: return IntDiv(x, r);
    case 0x18: return r == 0 ? x : IntMod(x, r);
    case 0x20: return WrapAdd(x, r);
    case 0x28: return WrapSub(x, r);
    case 0x30: return Shl(x, r);
    case 0x38: return Shr(x, r);
    case 0x40: return x & r;
    case 0x48: return x ^ r;
    default: return x | r;
  }
}
// Float division by 0.0 divides by 0.00001 instead.
inline double FloatDiv(double a, double b) { return a / (b == 0.0 ? 0.00001 : b); }

inline const char* TextOf(const TValue* v) { return v->type == kTypeString ? StringText(v->s) : ""; }

inline bool Truth(const TValue* v) {
  switch (v->type) {
    case kTypeFloat: return v->f != 0.0f;
    case kTypeString: return v->s != nullptr && v->s->size > 1;
    case kTypeIntArray:
    case kTypeFloatArray:
    case kTypeStringArray: return v->p != nullptr;
    default: return v->i != 0;
  }
}

inline int16_t ScalarTypeOf(int type) {
  return static_cast<int16_t>(type >= 0 && type <= kTypeStringArray ? type : int{kTypeInt});
}

// --- the frame's code block ---------------------------------------------------

// Points the current frame's code block at the block holding its IP; false
// when no object holds it.
bool RelocateFrame(TFrame* f) {
  uint8_t* code = nullptr;
  uint32_t size = 0;
  if (FindObjectOfCode(f->ip, &code, &size) == nullptr) return false;
  f->code = code;
  f->code_size = size;
  return true;
}

// --- variables ---------------------------------------------------------------

// The variable of an operand, or null. Local slots must lie inside the stack
// below the `reserve` entries the instruction itself has on top.
TValue* Lookup(int flags, uint32_t hash, int16_t* hint, int reserve) {
  int scope = VarScope(flags);
  if (scope == kScopeLocal) {
    int32_t index = g_cur_frame->locals_base + *hint;
    if (index < 1 || index >= g_cur_frame->count - reserve) {
      ScriptError("ローカル変数のスロット[%d]がスタックの外にあります", *hint);
      return LocalSlotDummy();
    }
    return &g_cur_thread->stack[index];
  }
  TValue key{};
  key.hash = hash;
  key.scope = static_cast<int16_t>(scope);
  return FindVariable(&key, hint);
}

// Lookup, creating a missing variable with the default of `type`.
TValue* LookupOrCreate(int flags, uint32_t hash, int16_t* hint, int reserve, int type, bool* created = nullptr) {
  if (created) *created = false;
  TValue* v = Lookup(flags, hash, hint, reserve);
  if (v != nullptr) return v;
  TValue key{};
  key.hash = hash;
  key.scope = static_cast<int16_t>(VarScope(flags));
  v = FindOrAddVariable(&key, hint);
  if (v == nullptr) {
    // A scope above 3: nothing can hold it.
    v = LocalSlotDummy();
  }
  v->hash = hash;
  v->scope = key.scope;
  v->type = ScalarTypeOf(type);
  InitValue(v);
  if (created) *created = true;
  return v;
}

// The array of an element operation, made when missing or of another kind.
TValue* LookupArray(int flags, uint32_t hash, int16_t* hint, int reserve) {
  int type = VarType(flags) + 3;
  if (type > kTypeStringArray) type = kTypeIntArray;
  TValue* v = Lookup(flags, hash, hint, reserve);
  if (v != nullptr && v->type == type && v->a != nullptr) return v;
  ScriptError("Array : イニシャライズされていない配列を参照しました");
  if (v == nullptr) return LookupOrCreate(flags, hash, hint, reserve, type);
  // A variable holding something else cannot be read as this array: it is
  // given the default array, so no element access goes through a non-array.
  ReleaseValue(v);
  v->type = static_cast<int16_t>(type);
  InitValue(v);
  return v;
}

// Pushes the int or float result of a load.
void LoadInt(TValue* v, int flags) {
  int32_t x = v->i;
  switch (VarIncMode(flags)) {
    case 1: x = v->i = WrapAdd(v->i, 1); break;
    case 2: x = v->i = WrapSub(v->i, 1); break;
    case 3: v->i = WrapAdd(v->i, 1); break;
    case 4: v->i = WrapSub(v->i, 1); break;
    default: break;
  }
  switch (VarUnary(flags)) {
    case 1: x = WrapSub(0, x); break;
    case 2: x = x == 0 ? 1 : 0; break;
    case 3: x = ~x; break;
    default: break;
  }
  PushInt(x);
}

void LoadFloat(TValue* v, int flags) {
  float x = v->f;
  switch (VarIncMode(flags)) {
    case 1: x = v->f = v->f + 1.0f; break;
    case 2: x = v->f = v->f - 1.0f; break;
    case 3: v->f = v->f + 1.0f; break;
    case 4: v->f = v->f - 1.0f; break;
    default: break;
  }
  if (VarUnary(flags) == 1) x = -x;
  PushFloat(x);
}

void PushDefault(int type) {
  TValue v{};
  v.type = ScalarTypeOf(type);
  v.scope = kScopeLocal;
  InitValue(&v);
  PushValue(&v);
}

void OpLoadHinted(int flags, uint32_t hash, int16_t* hint);

// The slot hint lives unaligned in the bytecode: it is worked on in a copy.
void OpLoad(int flags, uint32_t hash, uint8_t* hint_at) {
  int16_t hint;
  memcpy(&hint, hint_at, 2);
  OpLoadHinted(flags, hash, &hint);
  WriteCodeBytes(hint_at, &hint, 2);
}

void OpLoadHinted(int flags, uint32_t hash, int16_t* hint) {
  int type = VarType(flags);
  TValue* v = LookupOrCreate(flags, hash, hint, 0, type);
  bool match = type == kTypeFloat ? (v->type == kTypeInt || v->type == kTypeFloat) : v->type == type;
  if (!match) {
    ScriptError("発見した変数のタイプが違うエラー\nスタックに積まれて居ないのに参照したんではないか？");
    // Scalars are read as they are; a string or array on either side is never
    // read through the other's payload.
    if (IsRefType(type) || IsRefType(v->type)) {
      PushDefault(type);
      return;
    }
  }
  if (type == kTypeInt) {
    LoadInt(v, flags);
  } else if (type == kTypeFloat) {
    LoadFloat(v, flags);
  } else {
    TValue copy = *v;
    copy.scope = kScopeLocal;
    AddValueRef(&copy);
    PushValue(&copy);
  }
}

void OpElementLoadHinted(int flags, uint32_t hash, int16_t* hint);

// The slot hint lives unaligned in the bytecode: it is worked on in a copy.
void OpElementLoad(int flags, uint32_t hash, uint8_t* hint_at) {
  int16_t hint;
  memcpy(&hint, hint_at, 2);
  OpElementLoadHinted(flags, hash, &hint);
  WriteCodeBytes(hint_at, &hint, 2);
}

void OpElementLoadHinted(int flags, uint32_t hash, int16_t* hint) {
  int subs = VarSubscripts(flags);
  if (subs < 1 || subs > 3) subs = 1;
  TValue* v = LookupArray(flags, hash, hint, subs);
  TArray* a = v->a;
  ++a->count;  // popping the subscripts must not drop the block under us
  int32_t index = PopArrayIndex(v, subs);
  if (a->type == kTypeStringArray) {
    TString* s = ArrayStrings(a)[index];
    TValue out{};
    out.type = kTypeString;
    out.scope = kScopeLocal;
    if (s != nullptr) {
      ++s->count;
      out.s = s;
    } else {
      out.s = NewString("", 0);
    }
    PushValue(&out);
  } else {
    TValue element{};
    element.i = ArrayInts(a)[index];
    if (a->type == kTypeFloatArray) {
      LoadFloat(&element, flags);
    } else {
      LoadInt(&element, flags);
    }
    ArrayInts(a)[index] = element.i;
  }
  ReleaseArray(a);
}

// Variable assignments: k is the operator (0x00-0x50), keep the expression form.
void OpAssignHinted(int k, bool keep, int flags, uint32_t hash, int16_t* hint);

void OpAssign(int k, bool keep, int flags, uint32_t hash, uint8_t* hint_at) {
  int16_t hint;
  memcpy(&hint, hint_at, 2);
  OpAssignHinted(k, keep, flags, hash, &hint);
  WriteCodeBytes(hint_at, &hint, 2);
}

void OpAssignHinted(int k, bool keep, int flags, uint32_t hash, int16_t* hint) {
  TValue* top = StackTop();
  int scope = VarScope(flags);
  if (k <= 0x05) {
    if (k == 0x00) {
      int32_t x = top->type == kTypeFloat ? FloatToInt(top->f) : TakeInt(top);
      top->type = kTypeInt;
      top->i = x;
    } else if (k == 0x01) {
      float x = TakeFloat(top);
      top->type = kTypeFloat;
      top->f = x;
    } else {
      AddValueRef(top);  // the variable and the stack share the block
    }
    top->hash = hash;
    top->scope = static_cast<int16_t>(scope);
    TValue key = *top;
    if (scope == kScopeLocal) {
      TValue* v = Lookup(flags, hash, hint, 1);
      ReleaseValue(v);
      *v = key;
    } else {
      StoreVariable(&key, hint);
    }
    if (!keep) PopValue();
    return;
  }
  top->hash = hash;
  top->scope = static_cast<int16_t>(scope);
  if (k == 0x22) {
    TValue* v = LookupOrCreate(flags, hash, hint, 1, VarType(flags));
    TString* s = ConcatStrings(v->type == kTypeString ? v->s : nullptr, top->type == kTypeString ? top->s : nullptr);
    ReleaseValue(v);
    v->type = kTypeString;
    v->s = s;
    PopValue();
    if (keep) {
      ++s->count;
      TValue out{};
      out.type = kTypeString;
      out.scope = kScopeLocal;
      out.s = s;
      PushValue(&out);
    }
    return;
  }
  bool is_float = k == 0x09 || k == 0x11 || k == 0x21 || k == 0x29;
  int create_type = top->type == kTypeFloat ? kTypeFloat : kTypeInt;
  TValue* v = LookupOrCreate(flags, hash, hint, 1, create_type);
  top = StackTop();
  if (is_float) {
    double r = TakeFloat(top);
    double x = v->type == kTypeInt ? static_cast<double>(v->i) : static_cast<double>(TakeFloat(v));
    switch (k) {
      case 0x09: x = x * r; break;
      case 0x11: x = FloatDiv(x, r); break;
      case 0x21: x = x + r; break;
      default: x = x - r; break;
    }
    v->type = kTypeFloat;
    v->f = static_cast<float>(x);
    top->f = v->f;  // the top keeps its type
  } else {
    int32_t r = TakeInt(top);
    int32_t x = TakeInt(v);
    const int32_t result = IntCompound(k, x, r);
    v->i = result;
    // Remainder by zero leaves the variable and yields 0.
    top->i = k == 0x18 && r == 0 ? 0 : result;
  }
  if (!keep) PopValue();
}

void OpElementAssignHinted(int k, bool keep, int flags, uint32_t hash, int16_t* hint);

void OpElementAssign(int k, bool keep, int flags, uint32_t hash, uint8_t* hint_at) {
  int16_t hint;
  memcpy(&hint, hint_at, 2);
  OpElementAssignHinted(k, keep, flags, hash, &hint);
  WriteCodeBytes(hint_at, &hint, 2);
}

void OpElementAssignHinted(int k, bool keep, int flags, uint32_t hash, int16_t* hint) {
  int subs = VarSubscripts(flags);
  if (subs < 1 || subs > 3) subs = 1;
  TValue* v = LookupArray(flags, hash, hint, subs + 1);
  TArray* a = v->a;
  ++a->count;  // held while the subscripts are popped
  int32_t index = PopArrayIndex(v, subs);
  TValue* top = StackTop();
  bool string_op = k == 0x02 || k == 0x22;
  bool string_array = a->type == kTypeStringArray;
  if (string_op != string_array) {
    // A string operator on a number array, or a number operator on a string
    // array, would treat a pointer as a number or a number as a pointer.
    ScriptError("発見した変数のタイプが違うエラー\nスタックに積まれて居ないのに参照したんではないか？");
    if (!keep) PopValue();
    ReleaseArray(a);
    return;
  }
  if (string_array) {
    TString** e = &ArrayStrings(a)[index];
    if (k == 0x02) {
      TString* s = top->type == kTypeString ? top->s : nullptr;
      TString* old = *e;
      if (s != nullptr) {
        ++s->count;
      } else {
        s = NewString("", 0);
      }
      *e = s;
      ReleaseString(old);
      if (!keep) PopValue();
    } else {
      TString* s = ConcatStrings(*e, top->type == kTypeString ? top->s : nullptr);
      ReleaseString(*e);
      *e = s;
      PopValue();
      if (keep) {
        ++s->count;
        TValue out{};
        out.type = kTypeString;
        out.scope = kScopeLocal;
        out.s = s;
        PushValue(&out);
      }
    }
    ReleaseArray(a);
    return;
  }
  int32_t* e = &ArrayInts(a)[index];
  if (a->type == kTypeFloatArray && k != 0x00) {
    float* fe = reinterpret_cast<float*>(e);
    double x = *fe;
    if (k == 0x01) {
      // Assign stores the right-hand side's bits as they are.
      *e = TakeInt(top);
    } else if (k == 0x09 || k == 0x11 || k == 0x21 || k == 0x29) {
      // Multiply follows the right-hand side's type: an int is converted by
      // value, a float read as a float, like its sister operators.
      double r = TakeFloat(top);
      switch (k) {
        case 0x09: x = x * r; break;
        case 0x11: x = r == 0.0 ? x * 10000.0 : x / r; break;
        case 0x21: x = x + r; break;
        default: x = x - r; break;
      }
      *fe = static_cast<float>(x);
    } else {
      // Int operators on a float array work on the element's bits.
      goto int_ops;
    }
    if (!keep) PopValue();
    ReleaseArray(a);
    return;
  }
int_ops : {
  int32_t r = TakeInt(top);
  int32_t x = *e;
  switch (k) {
    case 0x00:
    case 0x01: x = r; break;
    case 0x08:
      x = WrapMul(x, r);
      top->i = x;  // the only operator whose expression yields the result
      break;
    case 0x09: x = WrapMul(x, r); break;
    case 0x10:
    case 0x11: x = r == 0 ? WrapMul(x, 10000) : IntDiv(x, r); break;
    case 0x18: x = r == 0 ? 0 : IntMod(x, r); break;
    case 0x20:
    case 0x21: x = WrapAdd(x, r); break;
    case 0x28:
    case 0x29: x = WrapSub(x, r); break;
    case 0x30: x = Shl(x, r); break;
    case 0x38: x = Shr(x, r); break;
    case 0x40: x = x & r; break;
    case 0x48: x = x ^ r; break;
    default: x = x | r; break;
  }
  *e = x;
}
  if (!keep) PopValue();
  ReleaseArray(a);
}

// String comparison and concatenation: both operands popped and released,
// the result pushed.
void OpStringBinary(int op) {
  TValue* r = StackTop();
  TValue* l = r - 1;
  TValue result{};
  result.scope = kScopeLocal;
  if (op == 0x11A) {
    result.type = kTypeString;
    result.s = ConcatStrings(l->type == kTypeString ? l->s : nullptr, r->type == kTypeString ? r->s : nullptr);
  } else {
    int c = SjisStrICmp(TextOf(l), TextOf(r));
    bool t;
    switch (op) {
      case 0x13A: t = c <= 0; break;
      case 0x142: t = c < 0; break;
      case 0x14A: t = c >= 0; break;
      case 0x152: t = c > 0; break;
      case 0x15A: t = c == 0; break;
      default: t = c != 0; break;
    }
    result.type = kTypeInt;
    result.i = t ? 1 : 0;
  }
  PopValue();
  PopValue();
  PushValue(&result);
}

void OpArrayIdentity(bool equal) {
  TValue* r = StackTop();
  TValue* l = r - 1;
  bool same = IsRefType(l->type) && IsRefType(r->type) ? l->p == r->p : l->u == r->u;
  PopValue();
  PopValue();
  PushInt((same == equal) ? 1 : 0);
}

// The switch subject moves from the stack into the hidden case variable.
void OpSelect() {
  TValue key = *StackTop();
  key.hash = kCaseVariableHash;
  key.scope = kScopeThread;
  --g_cur_frame->count;
  StoreVariable(&key, nullptr);
}

// Case tests compare by the top's type and do not pop it.
bool CaseHolds(int op) {
  TValue key{};
  key.hash = kCaseVariableHash;
  key.scope = kScopeThread;
  const TValue* subject = FindVariable(&key, nullptr);
  TValue zero{};
  if (subject == nullptr) subject = &zero;
  const TValue* top = StackTop();
  int c;
  if (top->type == kTypeString) {
    c = SjisStrICmp(TextOf(subject), TextOf(top));
  } else if (top->type == kTypeFloat) {
    float a = subject->type == kTypeInt ? static_cast<float>(subject->i) : subject->type == kTypeFloat ? subject->f : 0.0f;
    c = a < top->f ? -1 : a > top->f ? 1 : a == top->f ? 0 : 2;
  } else {
    int32_t a = IsRefType(subject->type) ? 0 : subject->i;
    int32_t b = IsRefType(top->type) ? 0 : top->i;
    c = a < b ? -1 : a > b ? 1 : 0;
  }
  if (c == 2) return false;  // NaN: nothing holds
  switch (op) {
    case 0x831: return c == 0;
    case 0x832: return c < 0;
    case 0x833: return c > 0;
    case 0x838: return c >= 0;
    default: return c <= 0;
  }
}

// Argument check: the type list names the parameters from the last to the first.
void OpArgCheck(const uint8_t* types, int n) {
  int32_t count_index = g_cur_frame->locals_base - 1;
  int32_t p = count_index >= 1 && count_index < g_cur_frame->count ? g_cur_thread->stack[count_index].i : 0;
  if (n > p) {
    ScriptError("関数のパラメータが不足しています。");
    for (int i = n - 1; i >= 0; --i) PushDefault(types[i]);
    PushInt(n);
    g_cur_frame->locals_base = g_cur_frame->count;
    return;
  }
  for (int i = 0; i < n; ++i) {
    int32_t index = g_cur_frame->locals_base - 2 - i;
    if (index < 1) break;
    if (g_cur_thread->stack[index].type != types[i]) {
      ScriptError("関数のパラメータが(%d個中、%d番目)間違っています。", n, i + 1);
    }
  }
}

// The line instruction's read marks, in the main thread only.
void MarkLine(int line) {
  TThread* t = g_cur_thread;
  TFrame* f = g_cur_frame;
  if (t->id == 0) {
    int r = IsLineRead();
    if (f->read_mark_state == kReadMarkUnknown) {
      TScriptObject* o = FindObjectOfCode(f->ip);
      if (o != nullptr && o->read_marks != nullptr) {
        f->read_mark_state = kReadMarkFound;
        f->read_mark = o->read_marks;
      } else {
        f->read_mark_state = kReadMarkNone;
      }
    }
    if (f->read_mark_state == kReadMarkFound) {
      TReadMark* m = f->read_mark;
      if (line >= 0 && line / 8 < m->bitmap_size) {
        uint8_t bit = static_cast<uint8_t>(1u << (line % 8));
        r = (m->bitmap[line / 8] & bit) != 0 ? 1 : 0;
        m->bitmap[line / 8] |= bit;
      } else {
        r = 0;
      }
    } else if (t->depth == 0) {
      r = 0;
    }
    SetLineRead(r);
  }
  const char* list = GetReadList();
  if (list[0] != '\0') {
    TScriptObject* o = FindObjectOfCode(f->ip);
    if (o != nullptr && SjisStrStr(list, o->name) != nullptr) SetLineRead(1);
  }
  if (g_line_hook) g_line_hook(line);
}

// Return; false when the thread yields (outermost frame).
bool DoReturn() {
  for (;;) {
    TThread* t = g_cur_thread;
    TFrame* f = g_cur_frame;
    if (f->return_override != nullptr) {
      f->ip = f->return_override;
      f->return_override = nullptr;
      return true;
    }
    if (t->depth == 0) {
      switch (t->state) {
        case kThreadRunning: t->state = kThreadStopRequested; break;
        case kThreadStopRequested:
        case kThreadUnwound:
          if (f->ip != nullptr) f->ip -= 2;  // runs again next time
          break;
        case kThreadUnwinding: t->state = kThreadUnwound; break;
        case kThreadRestarted: t->state = kThreadEnded; break;
        default: break;
      }
      g_run_state = 4;
      return false;
    }
    int32_t e = f->count;
    --t->depth;
    SetCurrentThread(t);
    TFrame* caller = g_cur_frame;
    int32_t c = caller->count;
    TValue* stack = t->stack;
    if (e <= c) {
      // The callee left nothing of its own (damaged code): no result to pass.
      if (!caller->discard) PushInt(0);
    } else if (caller->discard) {
      for (int32_t i = e - 1; i >= c; --i) ReleaseValue(&stack[i]);
      caller->count = c;
    } else {
      for (int32_t i = e - 2; i >= c; --i) ReleaseValue(&stack[i]);
      stack[c] = stack[e - 1];
      caller->count = c + 1;
    }
    if (caller->ip != nullptr) return true;
  }
}

// "Jump now" to an event target.
inline void JumpNow(TFrame* f, uint8_t** target, int32_t* flag) {
  f->ip = *target;
  *target = nullptr;
  f->wait_until = 0;
  f->frame_stamp = 0;
  *flag = 0;
}

}  // namespace

void EndThreadAfterFault() {
  if (g_cur_thread != nullptr) g_cur_thread->state = kThreadEnded;
  g_run_state = 4;
}

void SetInterpreterBudget(int64_t steps) { g_budget = steps < 0 ? INT64_MAX : steps; }
int64_t InterpreterBudgetLeft() { return g_budget; }

void SetBuiltinHook(TBuiltinHook hook) { g_builtin_hook = hook; }
void SetMessageHook(TMessageHook hook) { g_message_hook = hook; }
void SetDebuggerLineHook(TLineHook hook) { g_line_hook = hook; }

int FetchCodeShort() {
  int16_t v = Rd16(g_cur_frame->ip);
  g_cur_frame->ip += 2;
  return v;
}

int64_t CodeBytesLeft() {
  const TFrame* f = g_cur_frame;
  if (f == nullptr || f->ip == nullptr || f->code == nullptr) return 0;
  if (f->ip < f->code || f->ip > f->code + f->code_size) return 0;
  return f->code + f->code_size - f->ip;
}

// The fused families in the order of their opcode rows (vm/predecode.h).
#define FUSED_COMPARES(X) X(0, lt, <) X(1, le, <=) X(2, gt, >) X(3, ge, >=) X(4, eq, ==) X(5, ne, !=)
#define FUSED_OPERATORS(X) X(0, add, WrapAdd(a_, b_)) X(1, sub, WrapSub(a_, b_)) X(2, mul, WrapMul(a_, b_))
#define FUSED_ASSIGNMENTS(X) \
  X(0, set, x_) X(1, addset, WrapAdd(v_->i, x_)) X(2, subset, WrapSub(v_->i, x_)) X(3, mulset, WrapMul(v_->i, x_))
static_assert(kFusedCompareOps[0] == 0x140 && kFusedCompareOps[1] == 0x138 && kFusedCompareOps[2] == 0x150 &&
              kFusedCompareOps[3] == 0x148 && kFusedCompareOps[4] == 0x158 && kFusedCompareOps[5] == 0x160);
static_assert(kFusedOperateOps[0] == 0x118 && kFusedOperateOps[1] == 0x120 && kFusedOperateOps[2] == 0x100);
static_assert(kFusedAssignOps[0] == 0x210 && kFusedAssignOps[1] == 0x230 && kFusedAssignOps[2] == 0x238 &&
              kFusedAssignOps[3] == 0x218);

namespace {

// A load's increment: the variable changes, the value pushed is answered.
inline int32_t CountInt(int32_t* v, int mode) {
  const int32_t old = *v;
  switch (mode) {
    case 1: return *v = WrapAdd(old, 1);
    case 2: return *v = WrapSub(old, 1);
    case 3: *v = WrapAdd(old, 1); return old;
    case 4: *v = WrapSub(old, 1); return old;
    default: return old;
  }
}

// The lines a read-mark bitmap of `bytes` bytes covers, up to the 32,768 a
// line instruction can name.
inline uint32_t MarkedLines(int32_t bytes) {
  return bytes <= 0 ? 0 : bytes >= 4096 ? 32768u : static_cast<uint32_t>(bytes) * 8u;
}

// Which opcodes have handlers; filled with the dispatch table.
bool g_handled[kDispatchSize];

}  // namespace

bool InterpreterHandles(int opcode) {
  if (opcode < 0 || opcode >= kDispatchSize) return false;
  if (!g_handled[0x100]) {
    // The table is built on the first run; a dry run builds it.
    TThread* saved = g_cur_thread;
    SetCurrentThread(nullptr);
    RunInterpreter();
    SetCurrentThread(saved);
  }
  return g_handled[opcode];
}

void RunInterpreter() {
  // Plain handlers by opcode, then the pre-decoded forms' own handlers.
  static void* labels[kHandlerCount];
  static bool ready = false;
  if (!ready) {
    for (auto& d : labels) d = &&op_undefined;
#define H(op, label) labels[op] = &&label, g_handled[op] = true
    for (int op : {0x100, 0x108, 0x110, 0x128, 0x130, 0x168, 0x170, 0x178, 0x180, 0x188}) H(op, op_int_binary);
    for (int op : {0x138, 0x148, 0x150, 0x158, 0x160}) H(op, op_int_compare);
    H(0x118, op_add_int);
    H(0x120, op_sub_int);
    H(0x140, op_lt_int);
    for (int op : {0x101, 0x109, 0x119, 0x121}) H(op, op_float_binary);
    for (int op : {0x139, 0x141, 0x149, 0x151, 0x159, 0x161}) H(op, op_float_compare);
    for (int op : {0x11A, 0x13A, 0x142, 0x14A, 0x152, 0x15A, 0x162}) H(op, op_string_binary);
    for (int op : {0x15B, 0x15C, 0x15D}) H(op, op_array_eq);
    for (int op : {0x163, 0x164, 0x165}) H(op, op_array_ne);
    for (int op : {0x190, 0x198, 0x1A0, 0x1A1}) H(op, op_unary);
    for (int op : {0x191, 0x1A8, 0x1A9}) H(op, op_nop);
    for (int k : {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x08, 0x09, 0x10, 0x11, 0x18, 0x20, 0x21, 0x22, 0x28, 0x29,
                  0x30, 0x38, 0x40, 0x48, 0x50}) {
      H(0x1B0 + k, op_assign);
      if (k == 0) {
        H(0x210, op_set_int);
      } else {
        H(0x210 + k, op_assign);
      }
      if (k < 0x03 || k > 0x05) {
        H(0x270 + k, op_element_assign);
        H(0x2D0 + k, op_element_assign);
      }
    }
    H(0x800, op_push_int);
    H(0x801, op_push_string);
    H(0x802, op_load);
    H(0x803, op_push_float);
    H(0x80F, op_call);
    H(0x810, op_call);
    H(0x829, op_locals);
    H(0x82B, op_return);
    H(0x82C, op_jump);
    H(0x82D, op_jump_true);
    H(0x82E, op_jump_false);
    H(0x82F, op_pop);
    H(0x830, op_select);
    for (int op : {0x831, 0x832, 0x833, 0x838, 0x839}) H(op, op_case);
    H(0x834, op_builtin);
    H(0x835, op_builtin);
    H(0x836, op_argcheck);
    H(0x837, op_element_load);
    H(0x83A, op_line);
    for (int op : {0x83B, 0x83C, 0x83D, 0x843, 0x845, 0x847}) H(op, op_target);
    H(0x844, op_clear_targets);
    H(0x846, op_break);
    H(0x83E, op_ftoi);
    H(0x83F, op_itof);
    for (int op : {0x840, 0x841, 0x842}) H(op, op_message);
    H(0x850, op_switch);
#undef H
    labels[kHandlerLive] = &&op_live;
#define FUSED(id, label) labels[id] = &&label, labels[(id) + 1] = &&label##_line
#define COMPARE_LABELS(n, name, OP)                                   \
  FUSED(CompareJumpHandler(n, false, false), fused_##name##_load_jf); \
  FUSED(CompareJumpHandler(n, false, true), fused_##name##_load_jt);  \
  FUSED(CompareJumpHandler(n, true, false), fused_##name##_const_jf); \
  FUSED(CompareJumpHandler(n, true, true), fused_##name##_const_jt);
    FUSED_COMPARES(COMPARE_LABELS)
#undef COMPARE_LABELS
#define OPERATE_LABELS(n, name, EXPR)                              \
  FUSED(OperateStoreHandler(n, false), fused_##name##_load_store); \
  FUSED(OperateStoreHandler(n, true), fused_##name##_const_store);
    FUSED_OPERATORS(OPERATE_LABELS)
#undef OPERATE_LABELS
#define ASSIGN_LABELS(n, name, EXPR)                        \
  FUSED(AssignHandler(n, false), fused_##name##_load_assign); \
  FUSED(AssignHandler(n, true), fused_##name##_const_assign);
    FUSED_ASSIGNMENTS(ASSIGN_LABELS)
#undef ASSIGN_LABELS
    FUSED(kFusedIncrement, fused_increment);
#undef FUSED
    ready = true;
  }

  if (g_cur_thread == nullptr || IsThreadListed(g_cur_thread) == nullptr) return;
  g_run_state = 0;

  TThread* t;
  TFrame* f;
  TValue* stack;
  TValue* sp;     // one past the top entry
  TValue* limit;  // the stack grows when sp reaches it
  int32_t base;   // the frame's locals base: nothing below it is taken
  uint8_t* ip;
  uint8_t* code;
  uint8_t* code_end;
  int op = 0;
  // No read list and no debugger: side threads' lines only note the line.
  bool quiet_lines = true;
  // The pre-decoded handlers of the block `code` (none: count 0), and the
  // block and epoch they were found for.
  TPredecoded decoded{nullptr, 0};
  // How the fused handlers take a line instruction: 0 through op_line (a
  // read list or the debugger looks on, or the main thread's frame has not
  // found its read marks yet), 1 noting the line (a side thread), 2 noting it
  // and marking it in `marks` (the main thread's read marks, `marks_lines`
  // lines).
  int line_mode = 0;
  uint8_t* marks = nullptr;
  uint32_t marks_lines = 0;
  const uint8_t* decoded_code = nullptr;
  uint32_t decoded_epoch = 0;

  // Write the interpreter's registers back before anything that can push
  // frames, grow the stack or report; reload them after.
#define SAVE() (f->ip = ip, f->count = static_cast<int32_t>(sp - stack))
#define LOAD()                                             \
  do {                                                     \
    t = g_cur_thread;                                      \
    f = g_cur_frame;                                       \
    stack = t->stack;                                      \
    sp = stack + f->count;                                 \
    limit = stack + t->stack_capacity - 8;                 \
    base = FrameBase();                                    \
    ip = f->ip;                                            \
    code = f->code;                                        \
    code_end = code + f->code_size;                        \
    quiet_lines = g_read_list[0] == '\0' && g_line_hook == nullptr; \
    marks = t->id == 0 && f->read_mark_state == kReadMarkFound ? f->read_mark->bitmap : nullptr; \
    marks_lines = marks == nullptr ? 0 : MarkedLines(f->read_mark->bitmap_size); \
    line_mode = !quiet_lines ? 0 : t->id != 0 ? 1 : marks != nullptr ? 2 : 0; \
    if (code != decoded_code || g_predecoded_epoch != decoded_epoch) { \
      decoded = FindPredecodedBlock(code);                 \
      decoded_code = code;                                 \
      decoded_epoch = g_predecoded_epoch;                  \
    }                                                      \
  } while (0)
#define AFTER_CALL()                                              \
  do {                                                            \
    if (g_cur_thread == nullptr) return;                          \
    LOAD();                                                       \
    if (ip == nullptr) goto do_return;                            \
    if (code == nullptr || ip < code || ip >= code_end + kCodeGuard) goto relocate; \
    if (g_run_state != 0) goto leave;                             \
  } while (0)
#define SLOW(expr) \
  do {             \
    SAVE();        \
    expr;          \
    AFTER_CALL();  \
  } while (0)
  // The handler of the instruction at ip: its pre-decoded one when the block
  // has them, else the one of its opcode.
#define NEXT()                                                                     \
  do {                                                                             \
    op = static_cast<uint16_t>(Rd16(ip));                                          \
    const size_t at_ = static_cast<size_t>(ip - code);                             \
    ip += 2;                                                                       \
    goto* labels[at_ < decoded.count ? decoded.handlers[at_] : (op < kDispatchSize ? op : 0)]; \
  } while (0)
  // The instruction takes n values: they must lie in the current frame.
#define NEED(n) \
  if (sp - stack < base + (n)) goto stack_fault
  // A full stack that may not grow further has ended the thread.
#define GROW()                              \
  if (sp >= limit) {                        \
    SAVE();                                 \
    if (!StackGrowIfNeeded(t)) goto leave;  \
    LOAD();                                 \
  }
  // A jump by `off` bytes from `from`; a destination outside the code block
  // ends the thread instead of running there. Every jump spends a step of
  // the budget (see SetInterpreterBudget).
#define JUMP_REL(from, off)                                             \
  do {                                                                  \
    int64_t pos_ = ((from) - code) + static_cast<int64_t>(off);         \
    if (pos_ < 0 || pos_ >= code_end - code) goto jump_fault;           \
    ip = code + pos_;                                                   \
    if (--g_budget < 0) goto budget_spent;                              \
  } while (0)

  LOAD();
  if (ip == nullptr) goto do_return;
  if (code == nullptr || ip < code || ip >= code_end + kCodeGuard) goto relocate;
  NEXT();

relocate:
  SAVE();
  if (!RelocateFrame(f)) {
    ScriptError("実行位置がコードの外にあります");
    EndThreadAfterFault();
    goto leave;
  }
  LOAD();
  NEXT();

do_return:
  SAVE();
  if (!DoReturn()) goto leave;
  AFTER_CALL();
  NEXT();

op_undefined:
  if (ip - 2 >= code_end) {
    // Fell off the end of the block (or an instruction there was cut short).
    SAVE();
    ScriptError("コードの終わりを越えて実行しました");
    EndThreadAfterFault();
    goto leave;
  }
  SLOW(ScriptError("コード[%04X]は定義されていません", op));
  NEXT();

budget_spent:
  // The thread goes on from here at its next turn.
  g_budget = 0;
  SAVE();
  g_run_state = 4;
  goto leave;

jump_fault:
  SAVE();
  ScriptError("ジャンプ先がコードの外にあります");
  EndThreadAfterFault();
  goto leave;

stack_fault:
  SAVE();
  ScriptError("スタックに値がありません (コード[%04X])", op);
  EndThreadAfterFault();
  goto leave;

operand_fault:
  SAVE();
  ScriptError("オペランドがコードの外にあります (コード[%04X])", op);
  EndThreadAfterFault();
  goto leave;

op_nop:
  NEXT();

op_live:
  // Bytes that may have been rewritten: the opcode read now decides.
  goto* labels[op < kDispatchSize ? op : 0];

  // --- fused handlers ----------------------------------------------------------
  // Each runs a whole sequence at once when its operands are what the plain
  // handlers' fast paths take (int locals inside the frame, room on the
  // stack); otherwise it hands the first instruction to its plain handler, so
  // nothing is written before every check has passed. ip is past the first
  // opcode, as for a plain handler.
#define FALLBACK() goto* labels[op < kDispatchSize ? op : 0]
  // The stack index of the local int whose variable operand is at p.
#define LOCAL_INT(p, index)                                                \
  const int64_t index = int64_t{f->locals_base} + Rd16((p) + 6);           \
  if (index < 1 || index >= sp - stack || stack[index].type != kTypeInt) FALLBACK()
  // The line instruction before a statement, as op_line runs it when no read
  // list or debugger looks on and the main thread's read marks are at hand;
  // otherwise op_line itself runs it and the statement's own handler follows.
#define LINE_PREFIX()                                                        \
  do {                                                                       \
    const int line_ = Rd16(ip);                                              \
    if (line_mode != 1) {                                                    \
      /* a negative line is out of range too */                             \
      const uint32_t u_ = static_cast<uint32_t>(line_);                      \
      if (line_mode == 0 || u_ >= marks_lines) goto op_line;                 \
      const uint8_t bit_ = static_cast<uint8_t>(1u << (u_ & 7));             \
      g_line_read = (marks[u_ >> 3] & bit_) != 0 ? 1 : 0;                    \
      marks[u_ >> 3] |= bit_;                                                \
    }                                                                        \
    f->line = line_;                                                         \
    ip += 4;                                                                 \
    op = static_cast<uint16_t>(Rd16(ip - 2));                                \
  } while (0)

  // A fused handler's two entries: after a line instruction, and alone.
#define FUSED_ENTRIES(label) \
  label##_line:              \
  LINE_PREFIX();             \
  goto label;                \
  label:
  // The operands of a two-operand sequence: a local int load at ip (stack
  // index ia_), then a local int load (index ib_) or an int constant (kb_),
  // with room for both on the stack. Nothing is read or written yet.
#define TWO_OPERANDS(CONSTANT)                                  \
  if (sp - stack < base || sp + 2 >= limit) FALLBACK();         \
  LOCAL_INT(ip, ia_);                                           \
  int64_t ib_ = 0;                                              \
  int32_t kb_ = 0;                                              \
  if (CONSTANT) {                                               \
    kb_ = Rd32(ip + 10);                                        \
  } else {                                                      \
    LOCAL_INT(ip + 10, second_);                                \
    ib_ = second_;                                              \
  }

  // load a (any increment); load b | push.i b; compare; jt | jf.
#define COMPARE_JUMP(label, OP, CONSTANT, JUMP_IF_TRUE)                     \
  FUSED_ENTRIES(label) {                                                    \
    TWO_OPERANDS(CONSTANT)                                                  \
    const int mode_ = VarIncMode(Rd16(ip));                                 \
    const int32_t a_ = mode_ == 0 ? stack[ia_].i : CountInt(&stack[ia_].i, mode_); \
    /* b is read after a's increment: both may be one variable */          \
    const int32_t b_ = (CONSTANT) ? kb_ : stack[ib_].i;                     \
    ip += (CONSTANT) ? 22 : 26;                                             \
    if ((a_ OP b_) == (JUMP_IF_TRUE)) JUMP_REL(ip, Rd32(ip - 4));           \
    NEXT();                                                                 \
  }
#define COMPARE_HANDLERS(n, name, OP)                  \
  COMPARE_JUMP(fused_##name##_load_jf, OP, false, false) \
  COMPARE_JUMP(fused_##name##_load_jt, OP, false, true)  \
  COMPARE_JUMP(fused_##name##_const_jf, OP, true, false) \
  COMPARE_JUMP(fused_##name##_const_jt, OP, true, true)
  FUSED_COMPARES(COMPARE_HANDLERS)
#undef COMPARE_HANDLERS
#undef COMPARE_JUMP

  // load a; load b | push.i b; operator; set.i local.
#define OPERATE_STORE(label, EXPR, CONSTANT)                                \
  FUSED_ENTRIES(label) {                                                    \
    TWO_OPERANDS(CONSTANT)                                                  \
    const int32_t b_ = (CONSTANT) ? kb_ : stack[ib_].i;                     \
    const uint8_t* store_ = ip + ((CONSTANT) ? 18 : 22);                    \
    const int64_t iv_ = int64_t{f->locals_base} + Rd16(store_ + 6);         \
    if (iv_ < 1 || iv_ >= sp - stack || IsRefType(stack[iv_].type)) FALLBACK(); \
    const int32_t a_ = stack[ia_].i;                                        \
    TValue* v_ = stack + iv_;                                               \
    v_->hash = RdU32(store_ + 2);                                           \
    v_->type = kTypeInt;                                                    \
    v_->scope = kScopeLocal;                                                \
    v_->i = (EXPR);                                                         \
    ip = const_cast<uint8_t*>(store_) + 8;                                  \
    NEXT();                                                                 \
  }
#define OPERATE_HANDLERS(n, name, EXPR)                 \
  OPERATE_STORE(fused_##name##_load_store, EXPR, false) \
  OPERATE_STORE(fused_##name##_const_store, EXPR, true)
  FUSED_OPERATORS(OPERATE_HANDLERS)
#undef OPERATE_HANDLERS
#undef OPERATE_STORE

  // load x | push.i x; set.i | addset.i | subset.i | mulset.i local.
#define ASSIGN(label, n, EXPR, CONSTANT)                                    \
  FUSED_ENTRIES(label) {                                                    \
    if (sp - stack < base || sp + 1 >= limit) FALLBACK();                   \
    int32_t x_;                                                             \
    if (CONSTANT) {                                                         \
      x_ = Rd32(ip);                                                        \
    } else {                                                                \
      LOCAL_INT(ip, ix_);                                                   \
      x_ = stack[ix_].i;                                                    \
    }                                                                       \
    const uint8_t* store_ = ip + ((CONSTANT) ? 6 : 10);                     \
    const int64_t iv_ = int64_t{f->locals_base} + Rd16(store_ + 6);         \
    if (iv_ < 1 || iv_ >= sp - stack) FALLBACK();                           \
    TValue* v_ = stack + iv_;                                               \
    if ((n) == 0) {                                                         \
      /* The store takes any scalar and sets name and type. */              \
      if (IsRefType(v_->type)) FALLBACK();                                  \
      v_->hash = RdU32(store_ + 2);                                         \
      v_->type = kTypeInt;                                                  \
      v_->scope = kScopeLocal;                                              \
    } else if (v_->type != kTypeInt) {                                      \
      FALLBACK();                                                           \
    }                                                                       \
    v_->i = (EXPR);                                                         \
    ip = const_cast<uint8_t*>(store_) + 8;                                  \
    NEXT();                                                                 \
  }
#define ASSIGN_HANDLERS(n, name, EXPR)                  \
  ASSIGN(fused_##name##_load_assign, n, EXPR, false)    \
  ASSIGN(fused_##name##_const_assign, n, EXPR, true)
  FUSED_ASSIGNMENTS(ASSIGN_HANDLERS)
#undef ASSIGN_HANDLERS
#undef ASSIGN

  // load with an increment; pop: the variable changes, nothing stays.
  FUSED_ENTRIES(fused_increment) {
  if (sp - stack < base || sp + 1 >= limit) FALLBACK();
  LOCAL_INT(ip, ia_);
  CountInt(&stack[ia_].i, VarIncMode(Rd16(ip)));
  ip += 10;
  NEXT();
}
#undef TWO_OPERANDS
#undef FUSED_ENTRIES
#undef LINE_PREFIX
#undef LOCAL_INT
#undef FALLBACK

  // The commonest int operators, each with its own dispatch point.
#define INT_BINARY(label, expr, make_int)          \
  label: {                                         \
    NEED(2);                                       \
    TValue* r = sp - 1;                            \
    TValue* l = sp - 2;                            \
    if ((l->type | r->type) != 0) {                \
      TakeInt(l);                                  \
      TakeInt(r);                                  \
    }                                              \
    int32_t a = l->i, b = r->i;                    \
    l->i = (expr);                                 \
    if (make_int) l->type = kTypeInt;              \
    --sp;                                          \
    NEXT();                                        \
  }
  INT_BINARY(op_add_int, WrapAdd(a, b), false)
  INT_BINARY(op_sub_int, WrapSub(a, b), false)
  INT_BINARY(op_lt_int, a < b ? 1 : 0, true)
#undef INT_BINARY

op_int_binary: {
  NEED(2);
  TValue* r = sp - 1;
  TValue* l = sp - 2;
  int32_t a, b;
  if ((l->type | r->type) == 0) {
    a = l->i;
    b = r->i;
  } else {
    a = TakeInt(l);
    b = TakeInt(r);
  }
  int32_t x;
  switch (op) {
    case 0x100: x = WrapMul(a, b); break;
    case 0x108: x = IntDiv(a, b); break;
    case 0x110: x = IntMod(a, b); break;
    case 0x118: x = WrapAdd(a, b); break;
    case 0x120: x = WrapSub(a, b); break;
    case 0x128: x = Shr(a, b); break;
    case 0x130: x = Shl(a, b); break;
    case 0x168: x = a ^ b; break;
    case 0x170: x = (a != 0 && b != 0) ? 1 : 0; break;
    case 0x178: x = (a != 0 || b != 0) ? 1 : 0; break;
    case 0x180: x = a & b; break;
    default: x = a | b; break;
  }
  l->i = x;
  --sp;
  NEXT();
}

op_int_compare: {
  NEED(2);
  TValue* r = sp - 1;
  TValue* l = sp - 2;
  int32_t a, b;
  if ((l->type | r->type) == 0) {
    a = l->i;
    b = r->i;
  } else {
    a = TakeInt(l);
    b = TakeInt(r);
  }
  int32_t x;
  switch (op) {
    case 0x138: x = a <= b ? 1 : 0; l->type = kTypeInt; break;
    case 0x140: x = a < b ? 1 : 0; l->type = kTypeInt; break;
    case 0x148: x = a >= b ? -1 : 0; l->type = kTypeInt; break;
    case 0x150: x = a > b ? 1 : 0; l->type = kTypeInt; break;
    case 0x158: x = a == b ? 1 : 0; break;
    default: x = a != b ? 1 : 0; break;
  }
  l->i = x;
  --sp;
  NEXT();
}

op_float_binary: {
  NEED(2);
  TValue* r = sp - 1;
  TValue* l = sp - 2;
  double a = TakeFloat(l), b = TakeFloat(r);
  double x;
  switch (op) {
    case 0x101: x = a * b; break;
    case 0x109: x = FloatDiv(a, b); break;
    case 0x119: x = a + b; break;
    default: x = a - b; break;
  }
  l->type = kTypeFloat;
  l->f = static_cast<float>(x);
  --sp;
  NEXT();
}

op_float_compare: {
  NEED(2);
  TValue* r = sp - 1;
  TValue* l = sp - 2;
  float a = TakeFloat(l), b = TakeFloat(r);
  int32_t x;
  switch (op) {
    case 0x139: x = a <= b ? 1 : 0; break;
    case 0x141: x = a < b ? -1 : 0; break;
    case 0x149: x = a >= b ? -1 : 0; break;
    case 0x151: x = a > b ? 1 : 0; break;
    case 0x159: x = a == b ? 1 : 0; break;
    default: x = a != b ? 1 : 0; break;
  }
  l->type = kTypeInt;
  l->i = x;
  --sp;
  NEXT();
}

op_string_binary:
  NEED(2);
  SLOW(OpStringBinary(op));
  NEXT();

op_array_eq:
  NEED(2);
  SLOW(OpArrayIdentity(true));
  NEXT();

op_array_ne:
  NEED(2);
  SLOW(OpArrayIdentity(false));
  NEXT();

op_unary: {
  NEED(1);
  TValue* v = sp - 1;
  if (op == 0x1A1) {
    if (IsRefType(v->type)) {
      TakeFloat(v);
      v->f = 0.0f;
    }
    v->u ^= 0x80000000u;
  } else {
    int32_t a = TakeInt(v);
    v->i = op == 0x190 ? (a == 0 ? 1 : 0) : op == 0x198 ? ~a : WrapSub(0, a);
  }
  NEXT();
}

op_set_int: {
  // The common statement: an int stored into a local slot.
  int flags = static_cast<uint16_t>(Rd16(ip));
  if (VarScope(flags) == kScopeLocal && sp - stack > base && sp[-1].type == kTypeInt &&
      code_end + kCodeGuard - ip >= 8) {
    int16_t slot = Rd16(ip + 6);
    int64_t index = int64_t{f->locals_base} + slot;
    if (index >= 1 && index < (sp - stack) - 1) {
      TValue* v = stack + index;
      if (IsRefType(v->type)) {
        SAVE();
        ReleaseValue(v);
      }
      v->hash = RdU32(ip + 2);
      v->type = kTypeInt;
      v->scope = kScopeLocal;
      v->i = sp[-1].i;
      --sp;
      ip += 8;
      NEXT();
    }
  } else if ((flags & ~MakeVarFlags(0, 0, 1, 0, 0)) == 0 && sp - stack > base && sp[-1].type == kTypeInt &&
             code_end + kCodeGuard - ip >= 8) {
    // A persistent or save-global int whose slot hint is right.
    TVarTable* table = VarScope(flags) == kScopePersistent ? &g_persistent_vars : &g_save_global_vars;
    int16_t h = Rd16(ip + 6);
    uint32_t hash = RdU32(ip + 2);
    if (h >= 0 && h < table->count && table->v[h].hash == hash && !IsRefType(table->v[h].type)) {
      TValue* v = &table->v[h];
      v->type = kTypeInt;
      v->scope = static_cast<int16_t>(VarScope(flags));
      v->i = sp[-1].i;
      --sp;
      ip += 8;
      NEXT();
    }
  }
}
  goto op_assign;

op_assign: {
  if (code_end + kCodeGuard - ip < 8) goto operand_fault;
  int flags = static_cast<uint16_t>(Rd16(ip));
  uint32_t hash = RdU32(ip + 2);
  uint8_t* hint = ip + 6;
  ip += 8;
  NEED(1);
  int k = op >= 0x210 ? op - 0x210 : op - 0x1B0;
  bool keep = op < 0x210;
  // The common statement: an int stored into a local slot.
  if (k == 0 && VarScope(flags) == kScopeLocal && sp[-1].type == kTypeInt) {
    int16_t slot;
    memcpy(&slot, hint, 2);
    int64_t index = int64_t{f->locals_base} + slot;
    if (index >= 1 && index < (sp - stack) - 1) {
      TValue* v = stack + index;
      if (IsRefType(v->type)) {
        SAVE();
        ReleaseValue(v);
      }
      v->hash = hash;
      v->type = kTypeInt;
      v->scope = kScopeLocal;
      v->i = sp[-1].i;
      if (keep) {
        sp[-1].hash = hash;
      } else {
        --sp;
      }
      NEXT();
    }
  }
  // The compound assignments of an int to an int local (division and
  // remainder, with their rules for 0, take the general path).
  if (k != 0 && VarScope(flags) == kScopeLocal && sp[-1].type == kTypeInt && k != 0x10 && k != 0x18 &&
      k != 0x22 && (k & 7) == 0) {
    int16_t slot;
    memcpy(&slot, hint, 2);
    int64_t index = int64_t{f->locals_base} + slot;
    if (index >= 1 && index < (sp - stack) - 1 && stack[index].type == kTypeInt) {
      TValue* v = stack + index;
      const int32_t x = v->i, r = sp[-1].i;
      const int32_t result = IntCompound(k, x, r);
      v->i = result;
      if (keep) {
        sp[-1].hash = hash;
        sp[-1].scope = kScopeLocal;
        sp[-1].i = result;
      } else {
        --sp;
      }
      NEXT();
    }
  }
  SLOW(OpAssign(k, keep, flags, hash, hint));
  NEXT();
}

op_element_assign: {
  if (code_end + kCodeGuard - ip < 8) goto operand_fault;
  int flags = static_cast<uint16_t>(Rd16(ip));
  uint32_t hash = RdU32(ip + 2);
  uint8_t* hint = ip + 6;
  ip += 8;
  int subs = VarSubscripts(flags);
  NEED((subs < 1 || subs > 3 ? 1 : subs) + 1);
  int k = op >= 0x2D0 ? op - 0x2D0 : op - 0x270;
  SLOW(OpElementAssign(k, op < 0x2D0, flags, hash, hint));
  NEXT();
}

op_push_int:
  sp->hash = 0;  // a pushed value names no variable, whatever the entry held
  sp->type = kTypeInt;
  sp->scope = kScopeLocal;
  sp->i = Rd32(ip);
  ip += 4;
  ++sp;
  GROW();
  NEXT();

op_push_float:
  sp->hash = 0;
  sp->type = kTypeFloat;
  sp->scope = kScopeLocal;
  memcpy(&sp->f, ip, 4);
  ip += 4;
  ++sp;
  GROW();
  NEXT();

op_push_string: {
  int n = Rd16(ip);
  ip += 2;
  if (n < 0 || n > code_end - ip) goto operand_fault;
  const char* text = reinterpret_cast<const char*>(ip);
  ip += n;
  // The literal carries its NUL; one without gets one.
  int64_t length = n > 0 && text[n - 1] == '\0' ? n - 1 : n;
  SAVE();
  TValue v{};
  v.type = kTypeString;
  v.scope = kScopeLocal;
  v.s = NewString(text, length);
  PushValue(&v);
  AFTER_CALL();
  NEXT();
}

op_load: {
  if (code_end + kCodeGuard - ip < 8) goto operand_fault;
  int flags = static_cast<uint16_t>(Rd16(ip));
  uint32_t hash = RdU32(ip + 2);
  uint8_t* hint = ip + 6;
  ip += 8;
  // The common load: a plain int local.
  if (flags == MakeVarFlags(0, 0, kScopeLocal, kTypeInt, 0)) {
    int16_t slot;
    memcpy(&slot, hint, 2);
    int64_t index = int64_t{f->locals_base} + slot;
    if (index >= 1 && index < sp - stack && stack[index].type == kTypeInt) {
      TValue* v = stack + index;
      sp->hash = 0;
      sp->type = kTypeInt;
      sp->scope = kScopeLocal;
      sp->i = v->i;
      ++sp;
      GROW();
      NEXT();
    }
  }
  // A counter's load: an int local with its increment or decrement.
  if ((flags & ~7) == MakeVarFlags(0, 0, kScopeLocal, kTypeInt, 0) && VarIncMode(flags) <= 4) {
    int16_t slot;
    memcpy(&slot, hint, 2);
    int64_t index = int64_t{f->locals_base} + slot;
    if (index >= 1 && index < sp - stack && stack[index].type == kTypeInt) {
      const int32_t x = CountInt(&stack[index].i, VarIncMode(flags));
      sp->hash = 0;
      sp->type = kTypeInt;
      sp->scope = kScopeLocal;
      sp->i = x;
      ++sp;
      GROW();
      NEXT();
    }
  }
  // A persistent or save-global int whose slot hint is right.
  if ((flags & ~MakeVarFlags(0, 0, 1, 0, 0)) == 0) {
    const TVarTable* table = VarScope(flags) == kScopePersistent ? &g_persistent_vars : &g_save_global_vars;
    int16_t h = Rd16(hint);
    if (h >= 0 && h < table->count && table->v[h].hash == hash && table->v[h].type == kTypeInt) {
      sp->hash = 0;
      sp->type = kTypeInt;
      sp->scope = kScopeLocal;
      sp->i = table->v[h].i;
      ++sp;
      GROW();
      NEXT();
    }
  }
  SLOW(OpLoad(flags, hash, hint));
  NEXT();
}

op_element_load: {
  if (code_end + kCodeGuard - ip < 8) goto operand_fault;
  int flags = static_cast<uint16_t>(Rd16(ip));
  uint32_t hash = RdU32(ip + 2);
  uint8_t* hint = ip + 6;
  ip += 8;
  int subs = VarSubscripts(flags);
  NEED(subs < 1 || subs > 3 ? 1 : subs);
  SLOW(OpElementLoad(flags, hash, hint));
  NEXT();
}

op_pop:
  NEED(1);
  --sp;
  if (IsRefType(sp->type)) SLOW(ReleaseValue(sp));
  NEXT();

op_ftoi:
  NEED(1);
  if (sp[-1].type == kTypeFloat) {
    sp[-1].i = FloatToInt(sp[-1].f);
  } else if (IsRefType(sp[-1].type)) {
    SAVE();
    TakeInt(&sp[-1]);
  }
  sp[-1].type = kTypeInt;
  NEXT();

op_itof:
  NEED(1);
  if (sp[-1].type == kTypeInt) {
    sp[-1].f = static_cast<float>(sp[-1].i);
  } else if (IsRefType(sp[-1].type)) {
    SAVE();
    TakeFloat(&sp[-1]);
  }
  sp[-1].type = kTypeFloat;
  NEXT();

op_locals: {
  int n = Rd16(ip);
  ip += 2;
  if (n < 0 || n > code_end - ip) goto operand_fault;
  const uint8_t* types = ip;
  ip += n;
  SAVE();
  for (int i = 0; i < n; ++i) PushDefault(types[i]);
  AFTER_CALL();
  NEXT();
}

op_argcheck: {
  int n = Rd16(ip);
  ip += 2;
  if (n < 0 || n > code_end - ip) goto operand_fault;
  const uint8_t* types = ip;
  ip += n;
  SLOW(OpArgCheck(types, n));
  NEXT();
}

op_jump:
  JUMP_REL(ip + 4, Rd32(ip));
  NEXT();

op_jump_true:
op_jump_false: {
  NEED(1);
  int32_t off = Rd32(ip);
  ip += 4;
  --sp;
  bool truth = sp->type == kTypeInt ? sp->i != 0 : Truth(sp);
  if (IsRefType(sp->type)) SLOW(ReleaseValue(sp));
  if (truth == (op == 0x82D)) JUMP_REL(ip, off);
  NEXT();
}

op_select: {
  NEED(1);
  int32_t off = Rd32(ip);
  ip += 4;
  SLOW(OpSelect());
  JUMP_REL(ip, off);
  NEXT();
}

op_case: {
  NEED(1);
  int32_t off = Rd32(ip);
  ip += 4;
  bool holds;
  SAVE();
  holds = CaseHolds(op);
  AFTER_CALL();
  if (!holds) JUMP_REL(ip, off);
  NEXT();
}

op_switch: {
  int n = Rd16(ip);
  ip += 2;
  if (n < 0 || int64_t{n} * 4 > code_end - ip) goto operand_fault;
  uint8_t* table = ip;
  ip += n * 4;
  NEED(1);
  --sp;
  int32_t i = IsRefType(sp->type) ? 0 : sp->i;
  if (IsRefType(sp->type)) SLOW(ReleaseValue(sp));
  // An empty table does not jump.
  if (n > 0) {
    if (i < 0 || i >= n) i = n - 1;
    JUMP_REL(table + 4 * i + 4, Rd32(table + 4 * i));
  }
  NEXT();
}

op_call: {
  if (code_end + kCodeGuard - ip < 10) goto operand_fault;
  uint32_t hash = RdU32(ip);
  uint8_t* cache = ip + 4;
  int argc = Rd16(ip + 8);
  ip += 10;
  if (argc < 0 || sp - stack - base < argc) goto stack_fault;
  f->discard = op == 0x810 ? 1 : 0;
  uint8_t* target = nullptr;
  TScriptObject* callee = nullptr;
  uint32_t word = RdU32(cache);
  if (word != 0 && word - 1 < g_call_targets.size()) {
    const TCallTarget& e = g_call_targets[word - 1];
    if (e.hash == hash && e.generation == g_code_generation) {
      callee = e.callee;
      target = callee->code + e.offset;
    }
  }
  SAVE();
  if (target == nullptr) {
    target = ResolveCallSite(cache, hash, ip - 10, &callee);
    if (target == nullptr) {
      EndThreadAfterFault();  // reported by the lookup
      goto leave;
    }
  }
  PushInt(argc);
  PushFrame(t);
  g_cur_thread->frames[t->depth - 1].count -= argc + 1;
  g_cur_frame->ip = target;
  g_cur_frame->code = callee->code;
  g_cur_frame->code_size = static_cast<uint32_t>(callee->code_size);
  LOAD();
  NEXT();
}

op_return:
  SAVE();
  if (!DoReturn()) goto leave;
  AFTER_CALL();
  if (--g_budget < 0) goto budget_spent;
  NEXT();

op_builtin:
  // Key and count must lie inside the code (the dispatcher reads them there).
  if (code_end - ip < 6) goto operand_fault;
  SLOW((g_builtin_hook ? g_builtin_hook : CallBuiltin)(op == 0x835 ? 1 : 0));
  NEXT();

op_message:
  // The text of 0x840 and 0x842 must lie inside the code, for the hook too.
  if (op != 0x841) {
    if (code_end - ip < 2) goto operand_fault;
    int n = Rd16(ip);
    if (n < 0 || n > code_end - ip - 2) goto operand_fault;
    if (!g_message_hook) {
      ip += 2 + n;
      NEXT();
    }
  }
  SAVE();
  if (g_message_hook) g_message_hook(op);
  AFTER_CALL();
  NEXT();

op_line: {
  int line = Rd16(ip);
  ip += 2;
  f->line = line;
  if (quiet_lines) {
    if (t->id != 0) NEXT();
    if (f->read_mark_state == kReadMarkFound) {
      TReadMark* m = f->read_mark;
      if (line >= 0 && line / 8 < m->bitmap_size) {
        uint8_t bit = static_cast<uint8_t>(1u << (line % 8));
        g_line_read = (m->bitmap[line / 8] & bit) != 0 ? 1 : 0;
        m->bitmap[line / 8] |= bit;
        NEXT();
      }
    }
  }
  SLOW(MarkLine(line));
  NEXT();
}

op_target: {
  int64_t pos = (ip + 4 - code) + static_cast<int64_t>(Rd32(ip));
  ip += 4;
  if (pos < 0 || pos >= code_end - code) goto jump_fault;
  uint8_t* dest = code + pos;
  switch (op) {
    case 0x83B:
      f->decide_target = dest;
      if (t->decide_flag) JumpNow(f, &f->decide_target, &t->decide_flag), ip = f->ip;
      break;
    case 0x83C:
      f->skip_target = dest;
      if (t->skip_flag) JumpNow(f, &f->skip_target, &t->skip_flag), ip = f->ip;
      break;
    case 0x83D:
      f->cancel_target = dest;
      if (t->cancel_flag) JumpNow(f, &f->cancel_target, &t->cancel_flag), ip = f->ip;
      break;
    case 0x843:
      f->decide_target = f->skip_target = f->cancel_target = dest;
      if (t->decide_flag) JumpNow(f, &f->decide_target, &t->decide_flag), ip = f->ip;
      if (t->skip_flag) JumpNow(f, &f->skip_target, &t->skip_flag), ip = f->ip;
      if (t->cancel_flag) JumpNow(f, &f->cancel_target, &t->cancel_flag), ip = f->ip;
      break;
    case 0x845:
      f->break_target = dest;
      break;
    default:
      f->return_override = dest;
      f->wait_until = 0;
      f->frame_stamp = 0;
      break;
  }
  NEXT();
}

op_clear_targets:
  f->decide_target = f->skip_target = f->cancel_target = nullptr;
  NEXT();

op_break:
  SAVE();
  for (int d = t->depth; d >= 0; --d) {
    TFrame* g = &t->frames[d];
    if (g->break_target != nullptr && reinterpret_cast<uintptr_t>(g->break_target) > reinterpret_cast<uintptr_t>(g->ip)) {
      g->ip = g->break_target;
      g->break_target = nullptr;
      g->wait_until = 0;
      g->frame_stamp = 0;
      break;
    }
  }
  LOAD();
  NEXT();

leave:
  if (g_cur_thread != nullptr && g_cur_thread->state < 0) {
    if (g_cur_thread->id == 0) g_run_state = 5;
    FreeThread(g_cur_thread);
  }
  return;

#undef SAVE
#undef LOAD
#undef AFTER_CALL
#undef SLOW
#undef NEXT
#undef NEED
#undef GROW
#undef JUMP_REL
}
