#include "files/env.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "files/pack.h"
#include "files/registry.h"
#include "files/sjis.h"
#include "platform/display.h"
#include "platform/window.h"
#include "platform/exit.h"
#include "platform/paths.h"
#include "platform/settings.h"
#include "shell/main_window.h"

namespace {

// --- the key list --------------------------------------------------------------

TEnvEntry* g_head = nullptr;
TEnvEntry* g_tail = nullptr;
bool g_exit_hook_added = false;

char g_macros[kEnvMacroCount][kEnvLineBuffer];

char* CopyText(const char* text) {
  size_t n = strlen(text);
  char* copy = static_cast<char*>(malloc(n + 1));
  if (copy) memcpy(copy, text, n + 1);
  return copy;
}

void AppendEntry(const char* key, const char* value) {
  TEnvEntry* e = static_cast<TEnvEntry*>(malloc(sizeof(TEnvEntry)));
  if (!e) return;
  e->key = CopyText(key);
  e->value = CopyText(value);
  e->next = nullptr;
  if (!e->key || !e->value) {
    free(e->key);
    free(e->value);
    free(e);
    return;
  }
  if (g_tail) {
    g_tail->next = e;
  } else {
    g_head = e;
  }
  g_tail = e;
}

// --- reading lines ---------------------------------------------------------------

// Through the packs, as every game file: Ffopen asks Retry/Cancel until the
// file opens (Cancel ends the program), and a stream on an archive entry
// ends at the entry's end.
FILE* OpenThroughPacks(const char* name, long* size) {
  *size = -1;
  return Ffopen(name, "rt");
}

TEnvOpenFn g_open = OpenThroughPacks;

// Lines as a text-mode stream gives them to a 512-byte line buffer: CR LF
// reads as LF, 0x1A ends the file, and a line longer than 511 bytes goes on
// as the next line. Reading stops at the file's size, because a file inside
// an archive is a stretch of a longer stream.
struct TLineReader {
  FILE* file = nullptr;
  long left = -1;  // bytes of the file not read yet; -1: up to the stream's end
  bool ended = false;

  int Byte() {
    if (ended || left == 0) return EOF;
    int c = getc(file);
    if (c == EOF || c == 0x1A) {
      ended = true;
      return EOF;
    }
    if (left > 0) --left;
    return c;
  }
  void Unread(int c) {
    ungetc(c, file);
    if (left >= 0) ++left;
  }
  // False at the end of the file.
  bool Next(char* line) {
    int n = 0;
    while (n < kEnvLineBuffer - 1) {
      int c = Byte();
      if (c == EOF) break;
      if (c == '\r') {
        int d = Byte();
        if (d == '\n') {
          c = '\n';
        } else if (d != EOF) {
          Unread(d);
        }
      }
      line[n++] = static_cast<char>(c);
      if (c == '\n') break;
    }
    line[n] = '\0';
    return n > 0;
  }
  void Close() {
    if (file) fclose(file);
    file = nullptr;
  }
};

bool OpenReader(TLineReader* reader, const char* name) {
  long size = -1;
  FILE* f = g_open(name, &size);
  if (!f) return false;
  reader->file = f;
  reader->left = size;
  reader->ended = false;
  return true;
}

// Replaces every "%N" of the value by macro N, for N from 0 to 9 in turn.
// Text inserted for N is passed over for N itself, but the later macros see
// it. The value never grows past 511 bytes.
void ExpandMacros(char* value) {
  for (int n = 0; n < kEnvMacroCount; ++n) {
    const char* macro = g_macros[n];
    size_t macro_len = strlen(macro);
    std::string out;
    const char* p = value;
    while (*p) {
      if (p[0] == '%' && p[1] == '0' + n) {
        out.append(macro, macro_len);
        p += 2;
      } else {
        out.push_back(*p++);
      }
    }
    if (out.size() > kEnvLineBuffer - 1) out.resize(kEnvLineBuffer - 1);
    memcpy(value, out.c_str(), out.size() + 1);
  }
}

// The macro number when the key is "#define%0" .. "#define%9", else -1.
int MacroKey(const char* key) {
  for (int n = 0; n < kEnvMacroCount; ++n) {
    char name[16];
    snprintf(name, sizeof name, "#define%%%d", n);
    if (SjisStrCmp(key, name) == 0) return n;
  }
  return -1;
}

void CopyCut(char* dst, const char* src, int size) {
  if (size <= 0) return;
  size_t n = strlen(src);
  if (n > static_cast<size_t>(size - 1)) n = static_cast<size_t>(size - 1);
  memmove(dst, src, n);  // a caller may pass its own buffer as the default
  dst[n] = '\0';
}

}  // namespace

FILE* EnvOpenAsPath(const char* name, long* size) {
  *size = -1;
  std::string os;
  if (!SjisToOsPath(name, &os)) return nullptr;
  return fopen(ResolveCaseFree(os).c_str(), "rb");
}

void SetEnvFileOpener(TEnvOpenFn open) { g_open = open ? open : OpenThroughPacks; }

int LoadEnvFile(const char* path) {
  if (!g_exit_hook_added) {
    g_exit_hook_added = true;
    AddExitHook(FreeEnvEntries);
  }
  for (int n = 0; n < kEnvMacroCount; ++n) snprintf(g_macros[n], sizeof g_macros[n], "%%%d", n);

  TLineReader reader;
  if (!path || !OpenReader(&reader, path)) return -1;
  char line[kEnvLineBuffer];
  int lines = 0;
  while (lines < kEnvMaxLines && reader.Next(line)) {
    ++lines;
    if (strncmp(line, "[EOF]", 5) == 0) break;
    unsigned char first = static_cast<unsigned char>(line[0]);
    if (first <= 0x20 || first == '/') continue;  // comment, blank or indented line

    char* key_end = line;
    while (static_cast<unsigned char>(*key_end) > 0x20) ++key_end;
    for (char* p = line; *p; ++p) {
      if (*p == '\r' || *p == '\n') {
        *p = '\0';
        break;
      }
    }
    // The value starts within 100 bytes after the key, and never past the end
    // of this line: the buffer beyond it still holds bytes of longer lines.
    char* value = nullptr;
    for (int i = 0; i < kEnvValueScan && key_end[i] != '\0'; ++i) {
      if (static_cast<unsigned char>(key_end[i]) > 0x20) {
        value = key_end + i;
        break;
      }
    }
    char key[kEnvLineBuffer];
    size_t key_len = static_cast<size_t>(key_end - line);
    memcpy(key, line, key_len);
    key[key_len] = '\0';

    if (strcmp(key, "#chain") == 0) {
      // A "#chain" line without a file name names nothing to go on with; it
      // is ignored like any other key without a value.
      if (!value) continue;
      // Windows drops trailing blanks from a file name; a chain line written
      // with them names the same file here.
      std::string next(value);
      while (!next.empty() && (next.back() == ' ' || next.back() == '\t')) next.pop_back();
      reader.Close();
      if (!OpenReader(&reader, next.c_str())) return lines;
      continue;
    }
    int macro = MacroKey(key);
    if (macro >= 0) {
      CopyCut(g_macros[macro], value ? value : "", kEnvLineBuffer);
      continue;
    }
    if (!value) continue;  // a key without a value makes no entry
    char text[kEnvLineBuffer];
    CopyCut(text, value, kEnvLineBuffer);
    ExpandMacros(text);
    for (char* bar = SjisStrChr(text, '|'); bar; bar = SjisStrChr(bar + 1, '|')) *bar = ' ';
    AppendEntry(key, text);
  }
  reader.Close();
  return lines;
}

TEnvEntry* FindEnvEntry(const char* key) {
  if (!key) return nullptr;
  for (TEnvEntry* e = g_head; e; e = e->next) {
    if (strcmp(e->key, key) == 0) return e;
  }
  return nullptr;
}

TEnvEntry* GetEnvTail() { return g_tail; }

void FreeEnvEntries() {
  TEnvEntry* e = g_head;
  while (e) {
    TEnvEntry* next = e->next;
    free(e->key);
    free(e->value);
    free(e);
    e = next;
  }
  g_head = g_tail = nullptr;
}

int DecimalToInt(const char* text) {
  if (!text) return 0;
  const char* p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  int64_t v = 0;
  while (*p >= '0' && *p <= '9') {
    v = v * 10 + (*p++ - '0');
    if (v > static_cast<int64_t>(INT_MAX) + 1) v = static_cast<int64_t>(INT_MAX) + 1;
  }
  if (negative) v = -v;
  if (v > INT_MAX) v = INT_MAX;
  if (v < INT_MIN) v = INT_MIN;
  return static_cast<int>(v);
}

int GetEnvInt(const char* key, int def) {
  TEnvEntry* e = FindEnvEntry(key);
  return e ? DecimalToInt(e->value) : def;
}

char* GetEnvString(const char* key, char* buffer, int size, const char* def) {
  if (!buffer || size <= 0) return buffer;
  TEnvEntry* e = FindEnvEntry(key);
  CopyCut(buffer, e ? e->value : (def ? def : ""), size);
  return buffer;
}

// --- the release mode ------------------------------------------------------------

namespace {
int ReleasedByDefault() { return 1; }
int (*g_release_mode)() = ReleasedByDefault;
}  // namespace

void SetEnvReleaseModeSource(int (*release_mode)()) {
  g_release_mode = release_mode ? release_mode : ReleasedByDefault;
}
int EnvReleaseMode() { return g_release_mode(); }

// --- the kept menu ------------------------------------------------------------------

namespace {
HMENU g_kept_menu = nullptr;
HMENU g_kept_before_hide = nullptr;
bool g_bar_detached = false;
}  // namespace

HMENU GetMainMenu() { return g_kept_menu ? g_kept_menu : GetMenu(GetMainWindow()); }

void HideMenuBar() {
  if (g_bar_detached) return;
  g_bar_detached = true;
  g_kept_before_hide = g_kept_menu;
  if (!g_kept_menu) g_kept_menu = GetMenu(GetMainWindow());
  SetMenu(GetMainWindow(), nullptr);
}

void RestoreMenuBar() {
  if (!g_bar_detached) return;
  // A menu that was kept aside before this hide stays aside.
  if (!g_kept_before_hide) SetMenu(GetMainWindow(), g_kept_menu);
  g_bar_detached = false;
  g_kept_menu = g_kept_before_hide;
}

int PopMenuBar(int show) {
  if (!g_kept_menu) return 0;
  if (!show) {
    SetMenu(GetMainWindow(), nullptr);
    return 0;
  }
  if (ProgramRegReadInt("DisableMenuPopup", 0) != 0) return -1;
  SetMenu(GetMainWindow(), g_kept_menu);
  return 0;
}

void KeepMainMenuAside() {
  g_kept_menu = GetMenu(GetMainWindow());
  SetMenu(GetMainWindow(), nullptr);
}

// --- effects of the keys on the menu -----------------------------------------------

namespace {

struct TEnvCache {
  bool filled = false;
  int value = 0;
  char text[kEnvTextBuffer] = {};
};
TEnvCache g_cache[kEnvKeyCount];

using TEffectFn = void (*)(TEnvCache& cache);
constexpr TEffectFn None = nullptr;
constexpr bool HasEffect(TEffectFn effect) { return effect != nullptr; }

void RemoveItems(std::initializer_list<UINT> ids) {
  for (UINT id : ids) DeleteMenu(GetMainMenu(), id, MF_BYCOMMAND);
}
void GreyItems(std::initializer_list<UINT> ids) {
  for (UINT id : ids) EnableMenuItem(GetMainMenu(), id, MF_BYCOMMAND | MF_GRAYED);
}

void EffectCaptureDisable(TEnvCache& c) {
  if (c.value == 1) GreyItems({kEnvMenuCapture});
}
void EffectFnDisable(TEnvCache& c) {
  if (c.value == 1) RemoveItems({kEnvMenuAutoPlay, kEnvMenuReadSkip, kEnvMenuForcedSkip, kEnvMenuConfig});
}
void EffectNoSaveAs(TEnvCache& c) {
  if (c.value == 1) RemoveItems({kEnvMenuSaveAs, kEnvMenuLoadByName});
}
void EffectLoadSaveDisable(TEnvCache& c) {
  if (c.value == 1) GreyItems({kEnvMenuSave, kEnvMenuSaveAs, kEnvMenuLoad, kEnvMenuLoadByName});
}
void EffectFontSel(TEnvCache& c) {
  if (c.value == 0) RemoveItems({kEnvMenuFontSel});
}
void EffectVoiceSel(TEnvCache& c) {
  if (c.value == 0) RemoveItems({kEnvMenuVoiceSel});
}
void EffectHelpFile(TEnvCache& c) {
  if (SjisStrICmp(c.text, "none") == 0) RemoveItems({kEnvMenuHelp, kEnvMenuHelp2});
}
void EffectRetLastSel(TEnvCache& c) {
  if (c.value == 0) RemoveItems({kEnvMenuRetLastSel});
}
void EffectWideModeMenu(TEnvCache& c) {
  if (c.value == 0) RemoveItems({kEnvMenuWideMode});
  CheckMenuItem(GetMainMenu(), kEnvMenuWideMode,
                MF_BYCOMMAND | (ProgramRegReadInt("WideMode", 0) ? MF_CHECKED : MF_UNCHECKED));
}
void EffectJoyUse(TEnvCache& c) {
  if (c.value == 0) {
    RemoveItems({kEnvMenuJoystick});  // and the joystick stays off
    return;
  }
  SetJoyUse(ProgramRegReadInt("JoyUse", 0) != 0 ? c.value : 0);
}

// "(*)" before the title lets copies of the game run side by side: the first
// copy shows the title without it; a copy started while another holds the
// mutex keeps it, so the single-instance mutex of start-up differs and the
// copy is not refused.
void EffectTitleBar(TEnvCache& c) {
  if (strncmp(c.text, "(*)", 3) != 0) return;
  bool existed = false;
  int mutex = PlatformCreateNamedMutex(c.text + 3, &existed);
  if (existed) {
    ProgramRegWriteInt("MULTIPLE_EXEC", 1);  // the mutex stays held for the run
    return;
  }
  if (mutex) PlatformCloseNamedMutex(mutex);
  memmove(c.text, c.text + 3, strlen(c.text + 3) + 1);
  ProgramRegWriteInt("MULTIPLE_EXEC", 0);
}

#define OVRANI_ENV_ROW_INT(id, name, def, accessor, how, effect, purpose) \
  {name, TEnvKind::Int, def, nullptr, 0, #accessor, TEnvHow::how, HasEffect(effect), purpose},
#define OVRANI_ENV_ROW_TEXT(id, name, def, size, accessor, how, effect, purpose) \
  {name, TEnvKind::Text, 0, def, size, #accessor, TEnvHow::how, HasEffect(effect), purpose},
const TEnvKeyInfo kEnvKeys[kEnvKeyCount] = {OVRANI_ENV_KEYS(OVRANI_ENV_ROW_INT, OVRANI_ENV_ROW_TEXT)};
#undef OVRANI_ENV_ROW_INT
#undef OVRANI_ENV_ROW_TEXT

#define OVRANI_ENV_EFFECT_INT(id, name, def, accessor, how, effect, purpose) effect,
#define OVRANI_ENV_EFFECT_TEXT(id, name, def, size, accessor, how, effect, purpose) effect,
const TEffectFn kEnvEffects[kEnvKeyCount] = {OVRANI_ENV_KEYS(OVRANI_ENV_EFFECT_INT, OVRANI_ENV_EFFECT_TEXT)};
#undef OVRANI_ENV_EFFECT_INT
#undef OVRANI_ENV_EFFECT_TEXT

// Both sizes are read together: a size of 0 or less (which would leave the
// aspect divisions without a divisor) gives the default 640 x 480.
void ReadClientSize() {
  int w = GetEnvInt(kEnvKeys[kClientWidth].name, kEnvKeys[kClientWidth].int_default);
  int h = GetEnvInt(kEnvKeys[kClientHeight].name, kEnvKeys[kClientHeight].int_default);
  SetClientSize(w, h);
}

// width x 100 / height, in integer arithmetic without overflow.
int64_t AspectRatio100(int width, int height) {
  return static_cast<int64_t>(width) * 100 / height;
}

int g_screen_width = 0;
int g_screen_height = 0;
int g_aspect_class = -1;

}  // namespace

void SetClientSize(int width, int height) {
  if (width <= 0 || height <= 0) {
    width = kEnvKeys[kClientWidth].int_default;
    height = kEnvKeys[kClientHeight].int_default;
  }
  g_cache[kClientWidth].value = width;
  g_cache[kClientWidth].filled = true;
  g_cache[kClientHeight].value = height;
  g_cache[kClientHeight].filled = true;
}

const TEnvKeyInfo& EnvKeyInfo(TEnvKey key) { return kEnvKeys[key]; }

int EnvKeyDefaultInt(TEnvKey key) {
  if (key == kDefaultIsWide) {
    return AspectRatio100(EnvKeyInt(kClientWidth), EnvKeyInt(kClientHeight)) <= 135 ? 1 : 0;
  }
  return kEnvKeys[key].int_default;
}

int EnvKeyInt(TEnvKey key) {
  const TEnvKeyInfo& info = kEnvKeys[key];
  TEnvCache& c = g_cache[key];
  if (info.kind != TEnvKind::Int) return 0;
  // The kept value is kept with a flag rather than a "not read" value, so a
  // key whose value happens to be that mark is not read (and its menu effect
  // not applied) a second time.
  if (info.how != TEnvHow::Uncached && c.filled) return c.value;
  if (key == kClientWidth || key == kClientHeight) {
    ReadClientSize();
    return c.value;
  }
  if (key == kRetLastSelEnable && EnvKeyInt(kPexMenu) != 0) {
    c.value = 1;  // the PEX menu always offers it; the key is not read
    c.filled = true;
    return c.value;
  }
  int v = GetEnvInt(info.name, EnvKeyDefaultInt(key));
  if (info.how == TEnvHow::Uncached) return v;
  c.value = v;
  c.filled = true;
  if (kEnvEffects[key]) kEnvEffects[key](c);
  return c.value;
}

const char* EnvKeyText(TEnvKey key) {
  const TEnvKeyInfo& info = kEnvKeys[key];
  TEnvCache& c = g_cache[key];
  if (info.kind != TEnvKind::Text) return "";
  if (info.how != TEnvHow::Uncached && c.filled) return c.text;
  GetEnvString(info.name, c.text, info.text_size, info.text_default);
  if (info.how == TEnvHow::Uncached) return c.text;
  c.filled = true;
  if (kEnvEffects[key]) kEnvEffects[key](c);
  return c.text;
}

#define OVRANI_ENV_DEFINE_Cached(accessor, id, fn) decltype(fn(id)) accessor() { return fn(id); }
#define OVRANI_ENV_DEFINE_Uncached(accessor, id, fn) decltype(fn(id)) accessor() { return fn(id); }
#define OVRANI_ENV_DEFINE_Custom(accessor, id, fn)
#define OVRANI_ENV_DEF_INT(id, name, def, accessor, how, effect, purpose) \
  OVRANI_ENV_DEFINE_##how(accessor, id, EnvKeyInt)
#define OVRANI_ENV_DEF_TEXT(id, name, def, size, accessor, how, effect, purpose) \
  OVRANI_ENV_DEFINE_##how(accessor, id, EnvKeyText)
OVRANI_ENV_KEYS(OVRANI_ENV_DEF_INT, OVRANI_ENV_DEF_TEXT)
#undef OVRANI_ENV_DEF_INT
#undef OVRANI_ENV_DEF_TEXT
#undef OVRANI_ENV_DEFINE_Cached
#undef OVRANI_ENV_DEFINE_Uncached
#undef OVRANI_ENV_DEFINE_Custom

// --- the accessors written by hand -------------------------------------------------

int GetEnvClientWidth() { return EnvKeyInt(kClientWidth); }
int GetEnvClientHeight() { return EnvKeyInt(kClientHeight); }
int GetEnvDefaultIsWide() { return EnvKeyInt(kDefaultIsWide); }
int GetEnvRetLastSelEnable() { return EnvKeyInt(kRetLastSelEnable); }

const char* GetEnvAltGender() {
  const char* text = EnvKeyText(kAltGender);
  return strcmp(text, "-") == 0 ? nullptr : text;
}

int HasMenuBar() { return GetEnvChuableMenu() != 0 ? 0 : 1; }

int GetTategaki() { return g_cache[kTategaki].filled ? g_cache[kTategaki].value : -1; }

int IsDevelopmentExtras() { return EnvReleaseMode() == 0 && GetEnvForceDistribute() == 0 ? 1 : 0; }

const char* GetMainMenuName() {
  if (GetEnvTomuMenu()) return "OVRANI_MAIN_TOMU";
  if (GetEnvRivMenu()) return "OVRANI_MAIN_RIV";
  if (GetEnvPexMenu()) return "OVRANI_MAIN_PEX";
  if (GetEnv7KestaMenu()) return "OVRANI_MAIN_7KESTA";
  if (GetEnvNoConfig()) return "OVRANI_MAIN_NOCONFIG";
  if (GetEnvUseExtraSetup()) return "OVRANI_MAIN_EXTRAMENU";
  return "OVRANI_MAIN";
}

// --- screen facts -------------------------------------------------------------------

int GetMonitorAspectClass() {
  if (g_aspect_class >= 0) return g_aspect_class;
  g_screen_width = GetSystemMetrics(SM_CXSCREEN);
  g_screen_height = GetSystemMetrics(SM_CYSCREEN);
  int w = g_screen_width, h = g_screen_height;
  if (w <= 0 || h <= 0) {  // no screen to measure: the 4:3 of the default client
    w = 640;
    h = 480;
  }
  int64_t ratio = AspectRatio100(w, h);
  g_aspect_class = ratio <= 135 ? 0 : ratio < 175 ? 1 : 2;
  return g_aspect_class;
}

int GetScreenWidth() { return g_screen_width; }
int GetScreenHeight() { return g_screen_height; }

void ResetEnvForTest() {
  for (TEnvCache& c : g_cache) {
    c.filled = false;
    c.value = 0;
    c.text[0] = '\0';
  }
  g_kept_menu = nullptr;
  g_kept_before_hide = nullptr;
  g_bar_detached = false;
  g_screen_width = g_screen_height = 0;
  g_aspect_class = -1;
}
