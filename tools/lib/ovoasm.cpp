/*
 * Turns text listings into binary script objects and back. Assembling splits each line into
 * tokens, appends instruction bytes to one code block and notes labels and jump fields; once all
 * lines are read the jumps are patched and the header, function table and code are written out.
 * Disassembling parses an object, walks the code once to find instruction starts and jump targets,
 * and again to print it. Both directions share the type and scope tables and must agree on operand
 * layouts, because a listing is meant to reassemble to the same bytes. The lookup for built-in
 * names is process-wide state.
 */
#include "tools/lib/ovoasm.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <unordered_map>

#include "files/crc.h"
#include "files/scramble.h"
#include "platform/codec.h"
#include "vm/dispatch.h"
#include "vm/object.h"
#include "vm/opcodes.h"
#include "vm/value.h"
#include "tools/lib/le_bytes.h"

namespace {

// Built-in names come from the dispatcher's tables unless a caller sets
// another lookup.
bool DispatcherBuiltinKey(const char* name, uint32_t* key) {
  // Fills the key only when the name is found, so a caller has to test the result first.
  const TBuiltinDef* d = FindBuiltinByName(name);
  if (d == nullptr) return false;
  *key = d->key;
  return true;
}

// Shared by every assembly in the process. SetAsmBuiltinNames replaces it, and the Builtin operand
// asks it when the listing gives a name instead of a hex key.
TBuiltinNameLookup g_builtin_names = DispatcherBuiltinKey;

// The position in each table is the number stored in the code, so the order of the entries is part
// of the file format.
const char* const kTypeNames[] = {"int", "float", "str", "iarr", "farr", "sarr"};
const char* const kScopeNames[] = {"persist", "global", "thread", "local"};

// --- tokens -------------------------------------------------------------------

struct TToken {
  // A quoted token may hold NUL bytes, so its length counts and not a terminator.
  std::string text;   // as written (for quoted tokens: the decoded bytes)
  // Keeps quoted text apart from bare words: a quoted "0x12" is a name to hash, while a bare 0x12
  // is the hash itself.
  bool quoted = false;
  // EmitBytes adds no closing NUL to these, so hex can spell a string operand that lacks one.
  bool raw = false;   // x"..." hex bytes
};

bool HexDigit(char c, int* v) {
  if (c >= '0' && c <= '9') *v = c - '0';
  else if (c >= 'a' && c <= 'f') *v = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F') *v = c - 'A' + 10;
  else return false;
  return true;
}

// Splits a line; quoted text is decoded to CP932 bytes (UTF-8 runs converted,
// escapes giving raw bytes).
bool Tokenize(const std::string& line, std::vector<TToken>* out, std::string* error) {
  out->clear();
  size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    // Commas count as blanks, so "int, @a" and "int @a" give the same tokens.
    if (c == ' ' || c == '\t' || c == '\r' || c == ',') {
      ++i;
      continue;
    }
    // A semicolon starts a comment only between tokens or at the end of a bare word; inside quotes
    // the loop below consumes it as text.
    if (c == ';') break;
    TToken tok;
    // The x belongs to a hex literal only when a quote follows at once; otherwise it begins a bare
    // word.
    bool raw = c == 'x' && i + 1 < line.size() && line[i + 1] == '"';
    if (c == '"' || raw) {
      if (raw) ++i;
      ++i;
      std::string bytes, run;
      bool closed = false;
      // Plain characters gather in `run` and are converted together, because a UTF-8 character
      // spans several bytes and can't be converted one byte at a time.
      auto flush = [&]() -> bool {
        if (run.empty()) return true;
        std::string sjis;
        if (!Utf8ToSjis(run, &sjis)) {
          *error = "text not writable in CP932";
          return false;
        }
        bytes += sjis;
        run.clear();
        return true;
      };
      while (i < line.size()) {
        char d = line[i];
        if (d == '"') {
          closed = true;
          ++i;
          break;
        }
        if (raw) {
          int hi, lo;
          // Blanks may stand between byte pairs but not inside one: "12 34" is two bytes, "1 2" is
          // an error.
          if (d == ' ') {
            ++i;
            continue;
          }
          if (i + 1 >= line.size() || !HexDigit(d, &hi) || !HexDigit(line[i + 1], &lo)) {
            *error = "bad hex bytes";
            return false;
          }
          bytes.push_back(static_cast<char>(hi * 16 + lo));
          i += 2;
          continue;
        }
        if (d == '\\' && i + 1 < line.size()) {
          char e = line[i + 1];
          i += 2;
          char byte;
          switch (e) {
            case 'n': byte = '\n'; break;
            case 't': byte = '\t'; break;
            case 'r': byte = '\r'; break;
            case '0': byte = '\0'; break;
            case '\\': byte = '\\'; break;
            case '"': byte = '"'; break;
            case 'x': {
              int hi, lo;
              if (i + 1 >= line.size() || !HexDigit(line[i], &hi) || !HexDigit(line[i + 1], &lo)) {
                *error = "bad \\x escape";
                return false;
              }
              i += 2;
              byte = static_cast<char>(hi * 16 + lo);
              break;
            }
            default:
              *error = "unknown escape";
              return false;
          }
          // The text before the escape is converted first to keep the order. The escaped byte then
          // goes in unconverted, so \x81 stays the single byte 0x81.
          if (!flush()) return false;
          bytes.push_back(byte);
          continue;
        }
        run.push_back(d);
        ++i;
      }
      if (!closed) {
        *error = "unterminated string";
        return false;
      }
      if (!flush()) return false;
      tok.text = bytes;
      tok.quoted = true;
      tok.raw = raw;
    } else {
      // A bare word runs to the next blank, comma or semicolon. It stays as UTF-8 here;
      // AsmNameHash converts it if it turns out to be a name.
      size_t j = i;
      while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r' && line[j] != ',' &&
             line[j] != ';') {
        ++j;
      }
      tok.text = line.substr(i, j - i);
      i = j;
    }
    out->push_back(tok);
  }
  return true;
}

// Reads decimal, 0x and -0x numbers, so "-0x10" gives -16. The whole text must be used up, and *v
// is left alone on failure. Range checks are up to the callers, whose fields differ in width.
bool ParseInt(const std::string& s, int64_t* v) {
  if (s.empty()) return false;
  char* end = nullptr;
  // strtoll and strtoull report overflow through errno and don't clear it on success, so an old
  // error would otherwise be taken for a new one.
  errno = 0;
  long long x;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    x = static_cast<long long>(strtoull(s.c_str() + 2, &end, 16));
  } else if (s.size() > 3 && s[0] == '-' && s[1] == '0' && (s[2] == 'x' || s[2] == 'X')) {
    x = -static_cast<long long>(strtoull(s.c_str() + 3, &end, 16));
  } else {
    x = strtoll(s.c_str(), &end, 10);
  }
  if (errno != 0 || end == nullptr || *end != '\0') return false;
  *v = x;
  return true;
}

// Looks at the prefix and length only; the digits are checked by ParseInt afterwards. "0x" alone
// does not count.
bool IsHashToken(const std::string& s) { return s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X'); }

// Numbers up to 255 are accepted next to the six names, since a type list stores a whole byte for
// each entry and the disassembler prints unnamed types as numbers. EmitVar narrows the range
// further.
int TypeByName(const std::string& s) {
  for (int i = 0; i < 6; ++i) {
    if (s == kTypeNames[i]) return i;
  }
  int64_t v;
  if (ParseInt(s, &v) && v >= 0 && v <= 255) return static_cast<int>(v);
  return -1;
}

std::string WithGroup(const std::string& name) {
  if (name.empty()) return name;
  char sigil = name[0];
  // The search starts at 1 so that a leading @ is not taken for a group: "@flag" becomes
  // "@flag@GLOBAL", while "#a@B", "_x" and a plain function name stay as they are.
  if ((sigil == '#' || sigil == '@' || sigil == '%') && name.find('@', 1) == std::string::npos) {
    return name + "@GLOBAL";
  }
  return name;
}

// The first character alone decides the scope, and -1 means that the name is no variable. The
// disassembler uses the same test before it prints a name in place of a hash.
int ScopeOfName(const std::string& name) {
  if (name.empty()) return -1;
  switch (name[0]) {
    case '#': return kScopePersistent;
    case '@': return kScopeSaveGlobal;
    case '%': return kScopeThread;
    case '_': return kScopeLocal;
    default: return -1;
  }
}

// Overwrites four bytes already present; the vector is not grown, so the field must have been
// reserved before.
void Set32(std::vector<uint8_t>* b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*b)[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
// Neither reader checks bounds. The disassembler calls them once the length is known to fit.
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Get32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// --- assembler ----------------------------------------------------------------

struct TFixup {
  // An index into the code rather than a pointer, because the vector may move as it grows.
  size_t at;     // where the s32 goes
  int64_t base;  // relative to this offset; -1 for an absolute offset
  std::string label;
  int line;
};

// Everything gathered while the lines are read. Offsets are counted from the start of the code
// block, not of the file. An empty label in the entry or in a function means that the numeric
// offset is used instead.
struct TAssembler {
  std::vector<uint8_t> code;
  std::map<std::string, int64_t> labels;
  std::vector<TFixup> fixups;
  bool scrambled = false;
  int64_t lines = 0;
  std::string entry_label;
  bool has_entry = false;
  int64_t entry_offset = -1;
  struct TFunc {
    uint32_t hash;
    std::string label;
    int64_t offset;
    int line;
  };
  std::vector<TFunc> funcs;
  int entry_line = 0;
};

// Returns false in every case, so a caller can report an error and leave in one statement.
bool Fail(std::string* error, int line, const std::string& what) {
  *error = "line " + std::to_string(line) + ": " + what;
  return false;
}

// Accepts three spellings: a bare 0x number is the hash itself, a quoted name is hashed from its
// CP932 bytes, and any other bare word is converted to CP932 first. Both name forms get the
// default group, so they hash alike.
bool NameOrHash(const TToken& tok, uint32_t* hash, std::string* why) {
  if (!tok.quoted && IsHashToken(tok.text)) {
    int64_t v;
    if (!ParseInt(tok.text, &v) || v < 0 || v > 0xFFFFFFFFll) {
      *why = "bad hash " + tok.text;
      return false;
    }
    *hash = static_cast<uint32_t>(v);
    return true;
  }
  if (tok.quoted) {
    // Quoted names are CP932 bytes already.
    *hash = Crc32String(WithGroup(tok.text).c_str());
    return true;
  }
  if (!AsmNameHash(tok.text, hash)) {
    *why = "name not writable in CP932: " + tok.text;
    return false;
  }
  return true;
}

// Jump destinations: a label, or rel:N (a raw offset).
bool EmitJump(TAssembler* a, const TToken& tok, int64_t base, int line, std::string* error) {
  // Four zero bytes hold the place until the label's offset is known, which for a forward jump is
  // only after later lines.
  size_t at = a->code.size();
  PutLe32(&a->code, 0);
  if (tok.text.rfind("rel:", 0) == 0) {
    int64_t v;
    if (!ParseInt(tok.text.substr(4), &v) || v < INT32_MIN || v > INT32_MAX) return Fail(error, line, "bad rel offset");
    // A raw offset is final and needs no fixup. The disassembler writes this form for targets
    // where no label can stand.
    Set32(&a->code, at, static_cast<uint32_t>(static_cast<int32_t>(v)));
    return true;
  }
  // Without a given base the distance counts from the end of the field: a field at 10 aimed at a
  // label at 30 stores 30 - 14 = 16.
  a->fixups.push_back(TFixup{at, base < 0 ? static_cast<int64_t>(at + 4) : base, tok.text, line});
  return true;
}

// Writes eight bytes: flags (2), name hash (4), slot (2). InstructionLength counts on that size.
// The tokens are the type, the name and then modifiers in any order; of two modifiers for the same
// field the later one wins.
bool EmitVar(TAssembler* a, const std::vector<TToken>& t, size_t first, int line, std::string* error) {
  if (t.size() < first + 2) return Fail(error, line, "variable operand needs a type and a name");
  int type = TypeByName(t[first].text);
  // TypeByName lets numbers up to 255 through, but a variable's type has to stay within 0 to 7.
  if (type < 0 || type > 7) return Fail(error, line, "bad type " + t[first].text);
  const TToken& name = t[first + 1];
  uint32_t hash = 0;
  int scope = -1;
  size_t colon = name.quoted ? std::string::npos : name.text.find(':');
  // The form scope:0xHASH serves variables whose name is unknown, such as "local:0x12345678". The
  // scope must be spelled out because a hash has no first character to show it.
  if (colon != std::string::npos && IsHashToken(name.text.substr(colon + 1))) {
    std::string s = name.text.substr(0, colon);
    for (int i = 0; i < 4; ++i) {
      if (s == kScopeNames[i]) scope = i;
    }
    // Scopes can also be given by number, s0 to s7; the disassembler needs this for those above 3,
    // which have no name.
    if (scope < 0 && s.size() == 2 && s[0] == 's' && s[1] >= '0' && s[1] <= '7') scope = s[1] - '0';
    if (scope < 0) return Fail(error, line, "bad scope " + s);
    int64_t v;
    if (!ParseInt(name.text.substr(colon + 1), &v) || v < 0 || v > 0xFFFFFFFFll) return Fail(error, line, "bad hash");
    hash = static_cast<uint32_t>(v);
  } else {
    scope = ScopeOfName(name.text);
    if (scope < 0) return Fail(error, line, "a variable name begins with #, @, % or _: " + name.text);
    std::string why;
    if (!NameOrHash(name, &hash, &why)) return Fail(error, line, why);
  }
  int inc = 0, unary = 0, subs = 0;
  // Accepts signed and unsigned spellings of the same 16 bits: slot=-1 and slot=65535 both store
  // FF FF.
  int64_t slot = 0;
  for (size_t i = first + 2; i < t.size(); ++i) {
    const std::string& m = t[i].text;
    int64_t v;
    if (m == "pre++") inc = 1;
    else if (m == "pre--") inc = 2;
    else if (m == "post++") inc = 3;
    else if (m == "post--") inc = 4;
    else if (m == "neg") unary = 1;
    else if (m == "not") unary = 2;
    else if (m == "bnot") unary = 3;
    else if (m.rfind("inc=", 0) == 0 && ParseInt(m.substr(4), &v) && v >= 0 && v <= 7) inc = static_cast<int>(v);
    else if (m.rfind("subs=", 0) == 0 && ParseInt(m.substr(5), &v) && v >= 0 && v <= 31) subs = static_cast<int>(v);
    else if (m.rfind("slot=", 0) == 0 && ParseInt(m.substr(5), &v) && v >= INT16_MIN && v <= 0xFFFF) slot = v;
    else return Fail(error, line, "bad variable modifier " + m);
  }
  PutLe16(&a->code, MakeVarFlags(inc, unary, scope, type, subs));
  PutLe32(&a->code, hash);
  PutLe16(&a->code, static_cast<int>(slot));
  return true;
}

bool EmitBytes(TAssembler* a, const TToken& tok, bool add_nul, int line, std::string* error) {
  if (!tok.quoted) return Fail(error, line, "a string operand is quoted");
  std::string bytes = tok.text;
  // The NUL is part of the stored length: "abc" is stored with length 4 as a String operand and 3
  // as Text.
  if (add_nul && !tok.raw) bytes.push_back('\0');
  // The length is read back as a signed 16-bit number, and InstructionLength refuses a negative
  // one.
  if (bytes.size() > 0x7FFF) return Fail(error, line, "string longer than 32767 bytes");
  PutLe16(&a->code, static_cast<int>(bytes.size()));
  a->code.insert(a->code.end(), bytes.begin(), bytes.end());
  return true;
}

// Writes the opcode and then the operand in the layout its kind calls for. Bytes may already be in
// the code when an operand proves bad; that is no matter, as AssembleObject gives up on the first
// error. Operand kinds and sizes must match InstructionLength.
bool EmitInstruction(TAssembler* a, const TOpcodeInfo* info, const std::vector<TToken>& t, size_t first, int line,
                     std::string* error) {
  PutLe16(&a->code, info->opcode);
  size_t n = t.size() - first;  // operand tokens
  auto need = [&](size_t k) { return n == k ? true : Fail(error, line, std::string(info->mnemonic) + " takes " + std::to_string(k) + " operand(s)"); };
  int64_t v;
  switch (info->operand) {
    case TOperand::None:
      return need(0);
    case TOperand::Var:
      return EmitVar(a, t, first, line, error);
    case TOperand::Imm32:
      if (!need(1)) return false;
      // The range covers signed and unsigned spellings, so -1 and 4294967295 store the same four
      // bytes.
      if (!ParseInt(t[first].text, &v) || v < INT32_MIN || v > 0xFFFFFFFFll) return Fail(error, line, "bad integer");
      PutLe32(&a->code, static_cast<uint32_t>(v));
      return true;
    case TOperand::Float: {
      if (!need(1)) return false;
      const std::string& s = t[first].text;
      uint32_t bits;
      // Gives the exact bit pattern for values that decimal text can't carry, such as a NaN:
      // bits:0x7FC00000. An ordinary 1.5 is stored as 0x3FC00000.
      if (s.rfind("bits:", 0) == 0) {
        if (!ParseInt(s.substr(5), &v) || v < 0 || v > 0xFFFFFFFFll) return Fail(error, line, "bad float bits");
        bits = static_cast<uint32_t>(v);
      } else {
        char* end = nullptr;
        float f = strtof(s.c_str(), &end);
        if (end == nullptr || *end != '\0' || s.empty()) return Fail(error, line, "bad float");
        memcpy(&bits, &f, 4);
      }
      PutLe32(&a->code, bits);
      return true;
    }
    case TOperand::String:
      return need(1) && EmitBytes(a, t[first], true, line, error);
    case TOperand::Text:
      return need(1) && EmitBytes(a, t[first], false, line, error);
    case TOperand::Jump:
      return need(1) && EmitJump(a, t[first], -1, line, error);
    case TOperand::Call: {
      if (n != 2 && n != 3) return Fail(error, line, "call takes a function and an argument count");
      uint32_t hash;
      std::string why;
      if (!NameOrHash(t[first], &hash, &why)) return Fail(error, line, why);
      if (!ParseInt(t[first + 1].text, &v) || v < INT16_MIN || v > INT16_MAX) return Fail(error, line, "bad argument count");
      int64_t cache = 0;
      // The third token is looked at only when there are three; without it the cache word is 0.
      if (n == 3 && (t[first + 2].text.rfind("cache=", 0) != 0 || !ParseInt(t[first + 2].text.substr(6), &cache))) {
        return Fail(error, line, "bad cache word");
      }
      // The stored order is hash, cache word, argument count, ten bytes in all, although the
      // listing puts the count before the cache word.
      PutLe32(&a->code, hash);
      PutLe32(&a->code, static_cast<uint32_t>(cache));
      PutLe16(&a->code, static_cast<int>(v));
      return true;
    }
    case TOperand::Builtin: {
      if (!need(2)) return false;
      uint32_t key;
      // A hex key skips the lookup, so a listing can use keys for which no name is known.
      if (!t[first].quoted && IsHashToken(t[first].text)) {
        if (!ParseInt(t[first].text, &v) || v < 0 || v > 0xFFFFFFFFll) return Fail(error, line, "bad key");
        key = static_cast<uint32_t>(v);
      } else if (g_builtin_names == nullptr || !g_builtin_names(t[first].text.c_str(), &key)) {
        return Fail(error, line, "unknown built-in " + t[first].text);
      }
      if (!ParseInt(t[first + 1].text, &v) || v < INT16_MIN || v > INT16_MAX) return Fail(error, line, "bad argument count");
      PutLe32(&a->code, key);
      PutLe16(&a->code, static_cast<int>(v));
      return true;
    }
    case TOperand::Types: {
      // The count comes from the number of tokens, so an empty list is valid and stores just a
      // zero count.
      PutLe16(&a->code, static_cast<int>(n));
      for (size_t i = first; i < t.size(); ++i) {
        int type = TypeByName(t[i].text);
        if (type < 0) return Fail(error, line, "bad type " + t[i].text);
        a->code.push_back(static_cast<uint8_t>(type));
      }
      return true;
    }
    case TOperand::Line:
      if (!need(1)) return false;
      if (!ParseInt(t[first].text, &v) || v < INT16_MIN || v > 0xFFFF) return Fail(error, line, "bad line number");
      PutLe16(&a->code, static_cast<int>(v));
      return true;
    case TOperand::Switch: {
      if (n > 0x7FFF) return Fail(error, line, "switch table too long");
      PutLe16(&a->code, static_cast<int>(n));
      for (size_t i = first; i < t.size(); ++i) {
        // Each entry is relative to the end of its own field, not of the table. Two entries aimed
        // at the same label therefore store distances that differ by 4.
        if (!EmitJump(a, t[i], -1, line, error)) return false;
      }
      return true;
    }
  }
  return Fail(error, line, "unknown operand kind");
}

// Only .byte adds to the code, at the current position; the other directives fill in header data,
// so where they stand in the listing doesn't matter.
bool Directive(TAssembler* a, const std::vector<TToken>& t, int line, std::string* error) {
  const std::string& d = t[0].text;
  int64_t v;
  if (d == ".magic") {
    if (t.size() != 2 || (t[1].text != "plain" && t[1].text != "scrambled")) return Fail(error, line, ".magic plain|scrambled");
    a->scrambled = t[1].text == "scrambled";
  } else if (d == ".lines") {
    if (t.size() != 2 || !ParseInt(t[1].text, &v) || v < 0 || v > 0xFFFFFFFFll) return Fail(error, line, ".lines N");
    a->lines = v;
  } else if (d == ".entry") {
    if (t.size() != 2) return Fail(error, line, ".entry LABEL|none|@N");
    // "none" leaves this false, and AssembleObject then writes 0xFFFFFFFF without looking up a
    // label.
    a->has_entry = t[1].text != "none";
    a->entry_line = line;
    if (t[1].text.rfind("@", 0) == 0) {
      if (!ParseInt(t[1].text.substr(1), &v) || v < 0 || v > 0xFFFFFFFFll) return Fail(error, line, "bad offset");
      a->entry_offset = v;
    } else {
      a->entry_label = t[1].text;
    }
  } else if (d == ".func") {
    if (t.size() != 3) return Fail(error, line, ".func NAME LABEL|@N");
    uint32_t hash;
    std::string why;
    if (!NameOrHash(t[1], &hash, &why)) return Fail(error, line, why);
    // The label is looked up only when the header is written, so a function may be declared before
    // its code.
    TAssembler::TFunc f{hash, t[2].text, -1, line};
    if (t[2].text.rfind("@", 0) == 0) {
      if (!ParseInt(t[2].text.substr(1), &v) || v < 0 || v > 0xFFFFFFFFll) return Fail(error, line, "bad offset");
      f.offset = v;
      // The empty label tells the later lookup to take the numeric offset.
      f.label.clear();
    }
    a->funcs.push_back(f);
  } else if (d == ".byte") {
    for (size_t i = 1; i < t.size(); ++i) {
      if (!ParseInt(t[i].text, &v) || v < -128 || v > 255) return Fail(error, line, "bad byte");
      a->code.push_back(static_cast<uint8_t>(v));
    }
  } else {
    return Fail(error, line, "unknown directive " + d);
  }
  return true;
}

// --- disassembler ---------------------------------------------------------------

// The length of the instruction at `at`, or 0 when it does not fit.
size_t InstructionLength(const uint8_t* code, size_t size, size_t at, const TOpcodeInfo** info_out) {
  *info_out = nullptr;
  // Zero stands for an unknown opcode, a cut-off operand or a negative count. Callers then treat
  // the bytes at this place as data, so a length is returned only when the whole instruction lies
  // inside the code.
  if (at + 2 > size) return 0;
  const TOpcodeInfo* info = FindOpcode(Get16(code + at));
  if (info == nullptr) return 0;
  size_t p = at + 2;
  auto fits = [&](size_t n) { return p + n <= size; };
  size_t len;
  switch (info->operand) {
    case TOperand::None: len = 0; break;
    case TOperand::Var: len = 8; break;
    case TOperand::Imm32:
    case TOperand::Float:
    case TOperand::Jump: len = 4; break;
    case TOperand::Call: len = 10; break;
    case TOperand::Builtin: len = 6; break;
    case TOperand::Line: len = 2; break;
    case TOperand::String:
    case TOperand::Text:
    case TOperand::Types: {
      if (!fits(2)) return 0;
      int16_t n = static_cast<int16_t>(Get16(code + p));
      // Must come before the conversion to size_t, which would turn a negative count into a huge
      // length.
      if (n < 0) return 0;
      // Strings and type lists share this sum because a type also takes one byte: three types make
      // 2 + 3 = 5 operand bytes.
      len = 2 + static_cast<size_t>(n);
      break;
    }
    case TOperand::Switch: {
      if (!fits(2)) return 0;
      int16_t n = static_cast<int16_t>(Get16(code + p));
      if (n < 0) return 0;
      len = 2 + 4 * static_cast<size_t>(n);
      break;
    }
    default: return 0;
  }
  if (!fits(len)) return 0;
  *info_out = info;
  // The length includes the two opcode bytes, so a Var instruction takes 10 and an instruction
  // without operand 2.
  return 2 + len;
}

std::string Hex32(uint32_t v) {
  char b[16];
  snprintf(b, sizeof b, "0x%08X", v);
  return b;
}

// At least four hex digits, more for larger offsets: offset 26 becomes L_001A.
std::string LabelName(int64_t offset) {
  char b[32];
  snprintf(b, sizeof b, "L_%04" PRIX64, static_cast<uint64_t>(offset));
  return b;
}

// A literal that reassembles to exactly these bytes: quoted text when the
// bytes are clean CP932 (and end in the NUL the quote adds, for strings),
// else hex.
std::string Literal(const uint8_t* p, size_t n, bool nul_added) {
  std::string bytes(reinterpret_cast<const char*>(p), n);
  bool clean = true;
  std::string body = bytes;
  if (nul_added) {
    // A String operand without its closing NUL has to be written as hex, since a quoted literal
    // would gain one on reassembly.
    if (body.empty() || body.back() != '\0') clean = false;
    else body.pop_back();
  }
  std::string utf8;
  if (clean) {
    for (char c : body) {
      // A NUL within the text also forces the hex form.
      if (c == '\0') clean = false;
    }
  }
  if (clean) {
    utf8 = SjisToUtf8(body);
    std::string back;
    // Converts there and back because some CP932 characters have more than one code; if the bytes
    // would change, hex keeps them exact.
    if (!Utf8ToSjis(utf8, &back) || back != body) clean = false;
  }
  if (!clean) {
    std::string out = "x\"";
    char b[4];
    for (size_t i = 0; i < n; ++i) {
      snprintf(b, sizeof b, "%02X", p[i]);
      if (i > 0) out += ' ';
      out += b;
    }
    return out + "\"";
  }
  std::string out = "\"";
  // Escapes are added to the UTF-8 text, not to the CP932 bytes, where the second byte of a
  // character can equal a backslash.
  for (char c : utf8) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char b[8];
          snprintf(b, sizeof b, "\\x%02X", static_cast<unsigned char>(c));
          out += b;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

}  // namespace

// Passing null brings the dispatcher's own table back.
void SetAsmBuiltinNames(TBuiltinNameLookup lookup) { g_builtin_names = lookup ? lookup : DispatcherBuiltinKey; }

// Takes UTF-8, adds the default group where one is due and hashes the CP932 bytes: "@flag" hashes
// as "@flag@GLOBAL". Returns false, with *hash untouched, when a character has no CP932 form.
bool AsmNameHash(const std::string& name, uint32_t* hash) {
  std::string sjis;
  if (!Utf8ToSjis(WithGroup(name), &sjis)) return false;
  *hash = Crc32String(sjis.c_str());
  return true;
}

namespace {

// With OVOASM_RECORD_DIR set, every object assembled is also written into
// that folder, named by a hash of its bytes: the fuzz build collects the
// objects of the tests' listings so, as seeds for the interpreter fuzzer.
void RecordObject(const std::vector<uint8_t>& o) {
  // Read once, at the first object assembled; later changes to the environment have no effect.
  static const char* dir = getenv("OVOASM_RECORD_DIR");
  if (dir == nullptr || dir[0] == '\0') return;
  uint64_t h = 0xCBF29CE484222325ull;  // FNV-1a
  for (uint8_t b : o) h = (h ^ b) * 0x100000001B3ull;
  char path[4096];
  // The name depends on the bytes alone, so assembling the same object again rewrites one file.
  snprintf(path, sizeof path, "%s/%016" PRIx64 ".ovo", dir, h);
  if (FILE* f = fopen(path, "wb")) {
    fwrite(o.data(), 1, o.size(), f);
    fclose(f);
  }
}

}  // namespace

// Reads the listing once from top to bottom, then fills in what depended on labels. The result is
// meaningful only when true is returned: function labels are looked up while the header is being
// written, so a failure there leaves *object partly filled.
bool AssembleObject(const std::string& listing, std::vector<uint8_t>* object, std::string* error) {
  TAssembler a;
  size_t pos = 0;
  int line_no = 0;
  std::vector<TToken> t;
  // The test is <= so that an empty listing or a last line without a newline still passes through;
  // pos then lands past the end and stops the loop.
  while (pos <= listing.size()) {
    size_t eol = listing.find('\n', pos);
    if (eol == std::string::npos) eol = listing.size();
    std::string line = listing.substr(pos, eol - pos);
    pos = eol + 1;
    ++line_no;
    std::string why;
    if (!Tokenize(line, &t, &why)) return Fail(error, line_no, why);
    size_t first = 0;
    // Labels: "name:" at the start of the line.
    while (first < t.size() && !t[first].quoted && t[first].text.size() > 1 && t[first].text.back() == ':') {
      std::string label = t[first].text.substr(0, t[first].text.size() - 1);
      if (a.labels.count(label)) return Fail(error, line_no, "label defined twice: " + label);
      // The label marks where the next byte of code will go, so several labels can share one
      // offset and one at the end of the listing marks the end of the code.
      a.labels[label] = static_cast<int64_t>(a.code.size());
      ++first;
    }
    if (first >= t.size()) continue;
    // With the labels stripped, the directive or mnemonic is at index 0 and the operands start at
    // 1.
    std::vector<TToken> rest(t.begin() + static_cast<long>(first), t.end());
    if (rest[0].text[0] == '.') {
      if (!Directive(&a, rest, line_no, error)) return false;
      continue;
    }
    const TOpcodeInfo* info = FindMnemonic(rest[0].text.c_str());
    if (info == nullptr) return Fail(error, line_no, "unknown mnemonic " + rest[0].text);
    if (!EmitInstruction(&a, info, rest, 1, line_no, error)) return false;
  }
  for (const TFixup& f : a.fixups) {
    auto it = a.labels.find(f.label);
    if (it == a.labels.end()) return Fail(error, f.line, "unknown label " + f.label);
    // For a jump whose field is at 2, the base is 6; a label at 20 gives 14, and one at 0 gives -6
    // for a jump backwards.
    int64_t rel = it->second - f.base;
    Set32(&a.code, f.at, static_cast<uint32_t>(static_cast<int32_t>(rel)));
  }
  auto resolve = [&](const std::string& label, int64_t offset, int line, uint32_t* out) -> bool {
    // Offsets given as @N arrive here with an empty label and are written as they are, with no
    // check against the code size.
    if (label.empty()) {
      *out = static_cast<uint32_t>(offset);
      return true;
    }
    auto it = a.labels.find(label);
    if (it == a.labels.end()) return Fail(error, line, "unknown label " + label);
    *out = static_cast<uint32_t>(it->second);
    return true;
  };
  // This value means no entry point; read as a signed number it is -1, which the disassembler
  // tests for.
  uint32_t entry = 0xFFFFFFFFu;
  if (a.has_entry && !resolve(a.entry_label, a.entry_offset, a.entry_line, &entry)) return false;
  std::vector<uint8_t>& o = *object;
  o.clear();
  const char* magic = a.scrambled ? kObjectMagicScrambled : kObjectMagicPlain;
  // Exactly 16 bytes are copied, with no terminator added; the fields that follow start at offset
  // 16.
  for (int i = 0; i < 16; ++i) o.push_back(static_cast<uint8_t>(magic[i]));
  PutLe32(&o, entry);
  PutLe32(&o, static_cast<uint32_t>(a.lines));
  PutLe32(&o, static_cast<uint32_t>(a.funcs.size()));
  for (const auto& f : a.funcs) {
    uint32_t offset = 0;
    if (!resolve(f.label, f.offset, f.line, &offset)) return false;
    PutLe32(&o, f.hash);
    PutLe32(&o, offset);
  }
  // The header is now complete: 16 bytes of magic, three 4-byte fields, 8 bytes per function and
  // this size, so the code starts at 32 + 8 * functions.
  PutLe32(&o, static_cast<uint32_t>(a.code.size()));
  size_t code_at = o.size();
  o.resize(code_at + a.code.size());
  if (!a.code.empty()) memcpy(o.data() + code_at, a.code.data(), a.code.size());
  // Only the code block is scrambled, in place and without a change of size; the header and
  // function table stay readable.
  if (a.scrambled && !a.code.empty()) ScrambleScriptObject(o.data() + code_at, a.code.size());
  RecordObject(o);
  return true;
}

// Parses the file first, so a malformed object is reported and left as it was. One that is
// scrambled already is also left alone and counts as success.
bool ScrambleObjectFile(std::vector<uint8_t>* object, std::string* error) {
  TParsedObject parsed;
  if (!ParseScriptObject(object->data(), object->size(), &parsed, error)) return false;
  if (parsed.scrambled) return true;
  // The 32 bytes include the code size that follows the function table. With three functions the
  // code starts at 32 + 24 = 56.
  size_t code_at = 32 + 8 * parsed.functions.size();
  memcpy(object->data(), kObjectMagicScrambled, 16);
  if (!parsed.code.empty()) ScrambleScriptObject(object->data() + code_at, parsed.code.size());
  return true;
}

bool DisassembleObject(const uint8_t* data, size_t size, std::string* listing, std::string* error,
                       const TDisasmOptions& options) {
  TParsedObject obj;
  if (!ParseScriptObject(data, size, &obj, error)) return false;
  // A listing gives back exactly the bytes it came from, so bytes after the
  // code block (which the loader ignores) cannot be listed.
  const size_t used = 16 + 4 + 4 + 4 + obj.functions.size() * 8 + 4 + obj.code.size();
  if (size != used) {
    *error = std::to_string(size - used) + " bytes after the code block";
    return false;
  }
  // The cache words and slot hints are kept as the file has them; the loader
  // accepted it, so every offset is inside the code.
  std::unordered_map<uint32_t, std::string> names;
  for (const std::string& n : options.names) {
    uint32_t h;
    // Names with no CP932 form are skipped, and when two names share a hash the first one given is
    // kept.
    if (AsmNameHash(n, &h)) names.emplace(h, n);
  }
  const uint8_t* code = obj.code.data();
  size_t n = obj.code.size();
  // Pass 1: instruction starts and targets.
  std::set<int64_t> starts, targets;
  for (size_t at = 0; at < n;) {
    const TOpcodeInfo* info;
    size_t len = InstructionLength(code, n, at, &info);
    if (len == 0) {
      // Bytes that form no instruction are stepped over two at a time, or one at the very end. The
      // printing pass must step in the same way, or it would pass by the places found here.
      at += at + 2 <= n ? 2 : 1;
      continue;
    }
    starts.insert(static_cast<int64_t>(at));
    if (info->operand == TOperand::Jump) {
      // The opcode takes 2 bytes and the field 4, so a jump at 10 with offset 4 goes to 10 + 6 + 4
      // = 20.
      targets.insert(static_cast<int64_t>(at + 6) + static_cast<int32_t>(Get32(code + at + 2)));
    } else if (info->operand == TOperand::Switch) {
      int16_t k = static_cast<int16_t>(Get16(code + at + 2));
      for (int i = 0; i < k; ++i) {
        // Entries start after the opcode and the count. Each target counts from the end of its own
        // entry, as EmitJump writes it.
        size_t e = at + 4 + 4 * static_cast<size_t>(i);
        targets.insert(static_cast<int64_t>(e + 4) + static_cast<int32_t>(Get32(code + e)));
      }
    }
    at += len;
  }
  // Labels only where an instruction starts (or at the very end); anything
  // else is written as a raw offset.
  auto labelled = [&](int64_t off) { return starts.count(off) > 0 || off == static_cast<int64_t>(n); };
  std::set<int64_t> labels;
  for (int64_t off : targets) {
    if (labelled(off)) labels.insert(off);
  }
  // A negative entry means none and gets no label.
  if (obj.entry >= 0 && labelled(obj.entry)) labels.insert(obj.entry);
  for (const auto& f : obj.functions) {
    if (labelled(f.offset)) labels.insert(f.offset);
  }
  std::string& out = *listing;
  out.clear();
  char b[128];
  out += obj.scrambled ? ".magic scrambled\n" : ".magic plain\n";
  out += ".lines " + std::to_string(static_cast<uint32_t>(obj.line_count)) + "\n";
  // Offsets without a label are printed as @N, the form .entry and .func read as a plain number.
  auto where = [&](int64_t off) { return labels.count(off) ? LabelName(off) : "@" + std::to_string(off); };
  out += ".entry " + (obj.entry < 0 ? std::string("none") : where(obj.entry)) + "\n";
  auto name_of = [&](uint32_t hash) {
    auto it = names.find(hash);
    if (it == names.end()) return Hex32(hash);
    const std::string& nm = it->second;
    // A name that would read as something else stays a hash.
    if (nm.find_first_of(" \t\";,:") != std::string::npos || IsHashToken(nm)) return Hex32(hash);
    return nm;
  };
  for (const auto& f : obj.functions) out += ".func " + name_of(f.hash) + " " + where(f.offset) + "\n";
  auto jump = [&](int64_t target, int32_t rel) {
    // A target inside an instruction or outside the code has no line to carry a label, so the
    // stored distance is printed unchanged.
    return labels.count(target) ? LabelName(target) : "rel:" + std::to_string(rel);
  };
  for (size_t at = 0; at < n;) {
    if (labels.count(static_cast<int64_t>(at))) out += LabelName(static_cast<int64_t>(at)) + ":\n";
    const TOpcodeInfo* info;
    size_t len = InstructionLength(code, n, at, &info);
    if (len == 0) {
      size_t k = at + 2 <= n ? 2 : 1;
      out += "    .byte";
      // Printed as decimal bytes, which .byte puts back one for one.
      for (size_t i = 0; i < k; ++i) out += " " + std::to_string(code[at + i]);
      out += "\n";
      at += k;
      continue;
    }
    const uint8_t* p = code + at + 2;
    std::string line = std::string("    ") + info->mnemonic;
    switch (info->operand) {
      case TOperand::None: break;
      case TOperand::Var: {
        int flags = Get16(p);
        uint32_t hash = Get32(p + 2);
        int16_t slot = static_cast<int16_t>(Get16(p + 6));
        int type = VarType(flags), scope = VarScope(flags);
        line += " ";
        line += type < 6 ? kTypeNames[type] : std::to_string(type);
        auto it = names.find(hash);
        // The name is used only if its first character gives the stored scope, because the
        // assembler works the scope out from that character. Otherwise the scope and hash are
        // written out.
        if (it != names.end() && ScopeOfName(it->second) == scope &&
            it->second.find_first_of(" \t\";,:") == std::string::npos) {
          line += " " + it->second;
        } else {
          line += " " + std::string(scope < 4 ? kScopeNames[scope] : (std::string("s") + char('0' + scope)).c_str()) +
                  ":" + Hex32(hash);
        }
        static const char* const kInc[] = {"", " pre++", " pre--", " post++", " post--"};
        int inc = VarIncMode(flags);
        // Modes above 4 have no word of their own and go out as inc=N, which EmitVar reads back.
        line += inc <= 4 ? kInc[inc] : " inc=" + std::to_string(inc);
        static const char* const kUnary[] = {"", " neg", " not", " bnot"};
        line += kUnary[VarUnary(flags)];
        if (VarSubscripts(flags) != 0) line += " subs=" + std::to_string(VarSubscripts(flags));
        // Zero is what the assembler fills in when no slot is given, so it can be left out. Local
        // variables show theirs even then.
        if (slot != 0 || scope == kScopeLocal) line += " slot=" + std::to_string(slot);
        break;
      }
      case TOperand::Imm32:
        line += " " + std::to_string(static_cast<int32_t>(Get32(p)));
        break;
      case TOperand::Float: {
        uint32_t bits = Get32(p);
        float f;
        memcpy(&f, &bits, 4);
        snprintf(b, sizeof b, "%.9g", static_cast<double>(f));
        float back = strtof(b, nullptr);
        uint32_t back_bits;
        memcpy(&back_bits, &back, 4);
        line += " ";
        // Nine significant digits are enough to restore a finite 32-bit float, and the bits are
        // compared to be sure. Infinities and NaNs take the bits form.
        line += (std::isfinite(f) && back_bits == bits) ? std::string(b) : "bits:" + Hex32(bits);
        break;
      }
      case TOperand::String:
      case TOperand::Text: {
        int16_t k = static_cast<int16_t>(Get16(p));
        line += " " + Literal(p + 2, static_cast<size_t>(k), info->operand == TOperand::String);
        break;
      }
      case TOperand::Jump: {
        int32_t rel = static_cast<int32_t>(Get32(p));
        line += " " + jump(static_cast<int64_t>(at + 6) + rel, rel);
        break;
      }
      case TOperand::Call: {
        line += " " + name_of(Get32(p)) + " " + std::to_string(static_cast<int16_t>(Get16(p + 8)));
        // Left out when zero, the assembler's default.
        if (Get32(p + 4) != 0) line += " cache=" + std::to_string(Get32(p + 4));
        break;
      }
      case TOperand::Builtin:
        // Printed as a hex key, so the listing reassembles whichever name lookup is set.
        line += " " + Hex32(Get32(p)) + " " + std::to_string(static_cast<int16_t>(Get16(p + 4)));
        break;
      case TOperand::Types: {
        int16_t k = static_cast<int16_t>(Get16(p));
        for (int i = 0; i < k; ++i) {
          uint8_t ty = p[2 + i];
          line += " ";
          line += ty < 6 ? kTypeNames[ty] : std::to_string(ty);
        }
        break;
      }
      case TOperand::Line:
        // Values above 32767 come out negative, 65535 as -1, and reassemble to the same two bytes.
        line += " " + std::to_string(static_cast<int16_t>(Get16(p)));
        break;
      case TOperand::Switch: {
        int16_t k = static_cast<int16_t>(Get16(p));
        for (int i = 0; i < k; ++i) {
          const uint8_t* e = p + 2 + 4 * i;
          int32_t rel = static_cast<int32_t>(Get32(e));
          // e - code is the entry's offset in the code, and adding 4 gives its end; this must
          // yield the same target as the first pass did.
          line += " " + jump(static_cast<int64_t>(e - code) + 4 + rel, rel);
        }
        break;
      }
    }
    out += line + "\n";
    at += len;
  }
  // The loop stops before offset n, so a label at the very end of the code is printed here.
  if (labels.count(static_cast<int64_t>(n))) out += LabelName(static_cast<int64_t>(n)) + ":\n";
  return true;
}
