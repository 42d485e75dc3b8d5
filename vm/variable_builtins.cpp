// The array and variable built-ins: arrays of one to three dimensions made,
// copied and emptied, and variables read and written by a name computed at
// run time (the CRC-32 of the whole name).
#include <cstring>
#include <string>

#include "files/crc.h"
#include "files/sjis.h"
#include "vm/dispatch.h"
#include "vm/script_error.h"
#include "vm/thread.h"
#include "vm/value.h"

namespace {

// Names are kept in 2,048 bytes, with room for "@GLOBAL" and the NUL.
constexpr size_t kVariableNameMax = 2039;

TValue Temporary(int type) {
  TValue v{};
  v.type = static_cast<int16_t>(type);
  v.scope = kScopeLocal;
  return v;
}

// The default value of the type (a 1 x 1 x 1 array for the array types).
void PushEmpty(int type) {
  TValue v = Temporary(type);
  InitValue(&v);
  PushValue(&v);
}

// --- arrays ------------------------------------------------------------------

// The last argument is always the fastest-varying dimension; any count but
// one to three makes every dimension that count.
void Dimensions(const TArgs& a, int32_t d[3]) {
  switch (a.argc) {
    case 1: d[0] = 1, d[1] = 1, d[2] = a.Int(1); break;
    case 2: d[0] = 1, d[1] = a.Int(1), d[2] = a.Int(2); break;
    case 3: d[0] = a.Int(1), d[1] = a.Int(2), d[2] = a.Int(3); break;
    default: d[0] = d[1] = d[2] = a.argc; break;
  }
}

// A dimension below 1 would make an array without elements, which every
// later subscript would reach past: it is refused with the report, for all
// three element types, and the result is the empty array. A total beyond the
// engine's largest array is reported by the allocation and gives the empty
// array too.
int NewArrayOf(TArgs& a, int type) {
  int32_t d[3];
  Dimensions(a, d);
  TValue v = Temporary(type);
  if (d[0] < 1 || d[1] < 1 || d[2] < 1) {
    ScriptError("配列数は1以上を指定してください。");
    InitValue(&v);
  } else if ((v.a = NewArray(type, d[0], d[1], d[2])) == nullptr) {
    InitValue(&v);
  } else if (type == kTypeStringArray) {
    TString** e = ArrayStrings(v.a);
    int64_t n = ArrayElementCount(v.a);
    for (int64_t i = 0; i < n; ++i) e[i] = NewString("", 0);
  }
  PushValue(&v);
  return 0;
}

int BiNewIntArray(TArgs& a) { return NewArrayOf(a, kTypeIntArray); }
int BiNewFloatArray(TArgs& a) { return NewArrayOf(a, kTypeFloatArray); }
int BiNewStringArray(TArgs& a) { return NewArrayOf(a, kTypeStringArray); }

// A copy shares nothing with its source: string elements are duplicated. An
// argument that is not an array of the built-in's own type is reported
// (copying an int array as strings would read ints as texts) and gives the
// empty array.
int CopyArrayOf(TArgs& a, int type, const char* name) {
  const TValue* src = a.Value(1);
  TValue v = Temporary(type);
  if (src == nullptr || src->type != type || src->a == nullptr) {
    ScriptError("%s : 配列の型が違います", name);
    InitValue(&v);
    PushValue(&v);
    return 0;
  }
  TArray* s = src->a;
  if ((v.a = NewArray(type, s->dim1, s->dim2, s->dim3)) == nullptr) {  // reported
    InitValue(&v);
    PushValue(&v);
    return 0;
  }
  int64_t n = ArrayElementCount(s);
  if (type == kTypeStringArray) {
    TString** from = ArrayStrings(s);
    TString** to = ArrayStrings(v.a);
    for (int64_t i = 0; i < n; ++i) to[i] = from[i] != nullptr ? NewString(from[i]->text, from[i]->size - 1) : nullptr;
  } else {
    memcpy(v.a->data, s->data, static_cast<size_t>(n) * 4);
  }
  PushValue(&v);
  return 0;
}

int BiCopyIntArray(TArgs& a) { return CopyArrayOf(a, kTypeIntArray, "copy_int_array"); }
int BiCopyFloatArray(TArgs& a) { return CopyArrayOf(a, kTypeFloatArray, "copy_float_array"); }
int BiCopyStringArray(TArgs& a) { return CopyArrayOf(a, kTypeStringArray, "copy_string_array"); }

int BiEmptyIntArray(TArgs&) {
  PushEmpty(kTypeIntArray);
  return 0;
}
int BiEmptyFloatArray(TArgs&) {
  PushEmpty(kTypeFloatArray);
  return 0;
}
int BiEmptyStringArray(TArgs&) {
  PushEmpty(kTypeStringArray);
  return 0;
}

// --- variables by name ---------------------------------------------------------

// A name without "@" after its first character belongs to the group
// "@GLOBAL". The walk goes by characters: "@" can be a trail byte.
std::string VariableName(const char* text) {
  std::string name(text, SjisCutLength(text, kVariableNameMax));
  if (SjisStrChr(SjisNextChar(name.c_str()), '@') == nullptr) name += "@GLOBAL";
  return name;
}

// Found in the persistent, the save-global and the current thread's table,
// in that order, whatever the sigil says; locals are never found.
TValue* FindByName(const std::string& name) { return FindVariableAnyScope(Crc32String(name.c_str())); }

// The int, or the float's bits. A string or array variable has no number:
// its payload is an address, so 0 is answered instead.
int GetVariable(TArgs& a, const char* report_as) {
  std::string name = VariableName(a.Str(1));
  const TValue* v = FindByName(name);
  if (v == nullptr) {
    if (report_as) ScriptError("%s : 変数[ %s ]は存在しません", report_as, name.c_str());
    return 0;
  }
  if (v->type == kTypeInt || v->type == kTypeFloat) return v->i;
  if (report_as) ScriptError("%s : 変数[ %s ]は数値ではありません", report_as, name.c_str());
  return 0;
}

int BiGetVariable(TArgs& a) { return GetVariable(a, "get_variable"); }
int BiGetVariableQuiet(TArgs& a) { return GetVariable(a, nullptr); }

// A new string copied from the variable's text; "" when it is missing or
// holds no string (an int read as a string block would be a stray address).
int GetVariableText(TArgs& a, const char* report_as) {
  std::string name = VariableName(a.Str(1));
  const TValue* v = FindByName(name);
  if (v == nullptr) {
    if (report_as) ScriptError("%s : 変数[ %s ]は存在しません", report_as, name.c_str());
  } else if (v->type != kTypeString) {
    if (report_as) ScriptError("%s : 変数[ %s ]は文字列ではありません", report_as, name.c_str());
  } else {
    TValue s = Temporary(kTypeString);
    s.s = NewString(StringText(v->s), StringLength(v->s));
    PushValue(&s);
    return 0;
  }
  PushString("");
  return 0;
}

int BiGetVariableText(TArgs& a) { return GetVariableText(a, "get_variable$"); }
int BiGetVariableTextQuiet(TArgs& a) { return GetVariableText(a, nullptr); }

// The sigil chooses the table; a missing variable is made there with the
// default of the value's type. Ints replace the payload and strings are
// shared; floats and arrays only make the variable. A value the variable's
// type cannot hold (a string into an int, an int into a string or array) is
// reported and changes nothing.
int BiSetVariable(TArgs& a) {
  const char* given = a.Str(1);
  std::string name = VariableName(given);
  int16_t scope;
  switch (given[0]) {
    case '#': scope = kScopePersistent; break;
    case '@': scope = kScopeSaveGlobal; break;
    case '%': scope = kScopeThread; break;
    case '_':
      ScriptError("set_variable : [ %s ]ローカル変数は設定できません", name.c_str());
      return 0;
    default:
      ScriptError("set_variable : [ %s ]変数名が間違っています", name.c_str());
      return 0;
  }
  const TValue* value = a.Value(2);
  if (value == nullptr) return 0;
  TValue key{};
  key.hash = Crc32String(name.c_str());
  key.scope = scope;
  TValue* var = FindVariable(&key, nullptr);
  if (var == nullptr) {
    var = FindOrAddVariable(&key, nullptr);
    var->type = value->type;
    InitValue(var);
  }
  if (value->type == kTypeInt) {
    if (var->type == kTypeInt || var->type == kTypeFloat) {
      var->i = value->i;
      return 0;
    }
  } else if (value->type == kTypeString) {
    if (var->type == kTypeString) {
      ReleaseString(var->s);
      var->s = value->s;
      if (var->s != nullptr) ++var->s->count;
      return 0;
    }
  } else {
    return 0;
  }
  ScriptError("set_variable : [ %s ]変数の型が違います", name.c_str());
  return 0;
}

const TBuiltinDef kVariableRows[] = {
    {"new_int_array", 0x96B07AEE, TBuiltinKind::Standard, BiNewIntArray},
    {"new_float_array", 0xA6AC6CCC, TBuiltinKind::Standard, BiNewFloatArray},
    {"new_string_array", 0x1F57B724, TBuiltinKind::Standard, BiNewStringArray},
    {"copy_int_array", 0x7FCF3C82, TBuiltinKind::Standard, BiCopyIntArray},
    {"copy_float_array", 0xE2413EF9, TBuiltinKind::Standard, BiCopyFloatArray},
    {"copy_string_array", 0x5BBAE511, TBuiltinKind::Standard, BiCopyStringArray},
    {"empty_int_array", 0x3A49E325, TBuiltinKind::Standard, BiEmptyIntArray},
    {"empty_float_array", 0xAAB68E6D, TBuiltinKind::Standard, BiEmptyFloatArray},
    {"empty_string_array", 0x134D5585, TBuiltinKind::Standard, BiEmptyStringArray},
    {"get_variable", 0x6E83677A, TBuiltinKind::Int, BiGetVariable},
    {"get_variable_quiet", 0xF9A3B675, TBuiltinKind::Int, BiGetVariableQuiet},
    {"get_variable$", 0x160176BE, TBuiltinKind::Standard, BiGetVariableText},
    {"get_variable_quiet$", 0x86294BFE, TBuiltinKind::Standard, BiGetVariableTextQuiet},
    {"set_variable", 0xCD290AEF, TBuiltinKind::Int, BiSetVariable},
};

}  // namespace

extern const TBuiltinTable kVariableBuiltins = {"variables", kVariableRows,
                                                sizeof kVariableRows / sizeof kVariableRows[0]};
