// The start-up key file "ovrani.env" and its accessors: the file is read once
// at start into a list of keys; every key is then read through GetEnvInt or
// GetEnvString, most through an accessor of their own that keeps the value.
// The keys themselves are listed once, in files/env_keys.h.
#pragma once
#include <cstdio>

#include "files/env_keys.h"
#include "platform/menu.h"

// One key of the file, in file order; key and value are heap copies.
struct TEnvEntry {
  char* key;
  char* value;
  TEnvEntry* next;
};

// Limits of the file format.
constexpr int kEnvLineBuffer = 512;   // a line holds at most 511 bytes
constexpr int kEnvMaxLines = 400;     // over the whole chain, comments included
constexpr int kEnvMacroCount = 10;    // macros %0 .. %9
constexpr int kEnvValueScan = 100;    // bytes after the key in which a value may start
constexpr int kEnvTextBuffer = 2048;  // text accessors without a stated size

// How the key file and its chained files are opened: a stream positioned at
// the file's first byte and the file's size in bytes (-1: read to the end of
// the stream). Null when the file cannot be opened. The default opens through
// the packs with Ffopen (which asks Retry/Cancel until the file opens); null
// goes back to it.
using TEnvOpenFn = FILE* (*)(const char* name, long* size);
void SetEnvFileOpener(TEnvOpenFn open);
// Opens the name as a path (case-free), for tools and tests.
FILE* EnvOpenAsPath(const char* name, long* size);

// Reads the key file, following "#chain" lines; appends to the list. Returns
// the number of lines read (over the whole chain), or -1 when the first file
// cannot be opened.
int LoadEnvFile(const char* path);
TEnvEntry* FindEnvEntry(const char* key);
TEnvEntry* GetEnvTail();
void FreeEnvEntries();

int GetEnvInt(const char* key, int def);
char* GetEnvString(const char* key, char* buffer, int size, const char* def);

// The decimal parse of the program: leading blanks skipped, an optional sign,
// then the digits that follow; no digits gives 0 (beyond the int range the
// value stops at its end).
int DecimalToInt(const char* text);

// --- the key table -----------------------------------------------------------
#define OVRANI_ENV_ENUM_INT(id, name, def, accessor, how, effect, purpose) id,
#define OVRANI_ENV_ENUM_TEXT(id, name, def, size, accessor, how, effect, purpose) id,
enum TEnvKey : int { OVRANI_ENV_KEYS(OVRANI_ENV_ENUM_INT, OVRANI_ENV_ENUM_TEXT) kEnvKeyCount };
#undef OVRANI_ENV_ENUM_INT
#undef OVRANI_ENV_ENUM_TEXT

enum class TEnvKind { Int, Text };
enum class TEnvHow { Cached, Uncached, Custom };
struct TEnvKeyInfo {
  const char* name;
  TEnvKind kind;
  int int_default;
  const char* text_default;
  int text_size;  // buffer size of the value, terminator included
  const char* accessor;
  TEnvHow how;
  bool has_effect;
  const char* purpose;
};
const TEnvKeyInfo& EnvKeyInfo(TEnvKey key);
// The default a key has now (DEFAULTISWIDE's follows the client size).
int EnvKeyDefaultInt(TEnvKey key);
// What the key's accessor answers, for any key of the table.
int EnvKeyInt(TEnvKey key);
const char* EnvKeyText(TEnvKey key);

// One accessor per key (GetEnvClientWidth for CLIENT_WIDTH, ...).
#define OVRANI_ENV_DECL_INT(id, name, def, accessor, how, effect, purpose) int accessor();
#define OVRANI_ENV_DECL_TEXT(id, name, def, size, accessor, how, effect, purpose) const char* accessor();
OVRANI_ENV_KEYS(OVRANI_ENV_DECL_INT, OVRANI_ENV_DECL_TEXT)
#undef OVRANI_ENV_DECL_INT
#undef OVRANI_ENV_DECL_TEXT
// GetEnvAltGender answers null when the value is "-" (no alternative label).
// GetEnvClientWidth / GetEnvClientHeight: a size of 0 or less in the file
// gives 640 x 480. GetEnvTitleBar: a title beginning with "(*)" lets copies
// run side by side (see env.cpp).

// Replaces the kept client size (a script made another page the screen).
void SetClientSize(int width, int height);
// 1 unless CHUABLEMENU is non-zero.
int HasMenuBar();
// The kept TATEGAKI value without reading the key (-1 until read).
int GetTategaki();
// 1 in development mode unless FORCEDISTRIBUTE is set.
int IsDevelopmentExtras();
// The menu resource for the window class.
const char* GetMainMenuName();

// --- the main window's menu bar ----------------------------------------------
void HideMenuBar();
void RestoreMenuBar();
int PopMenuBar(int show);
// The kept menu while the bar is detached, else the window's menu.
HMENU GetMainMenu();
// Start-up without a menu bar (CHUABLEMENU): the window's menu is kept aside
// and taken off the window.
void KeepMainMenuAside();

// --- screen facts --------------------------------------------------------------
// 0 up to a width / height ratio of 1.35, 1 below 1.75, 2 above.
int GetMonitorAspectClass();
int GetScreenWidth();
int GetScreenHeight();

// Where the release mode comes from (the run control sets it; until then the
// program counts as released, with no development extras).
void SetEnvReleaseModeSource(int (*release_mode)());
int EnvReleaseMode();

// Menu commands the keys act on (the ids of the main menu).
constexpr UINT kEnvMenuCapture = 40007;
constexpr UINT kEnvMenuForcedSkip = 40008;
constexpr UINT kEnvMenuSave = 40009;
constexpr UINT kEnvMenuLoad = 40010;
constexpr UINT kEnvMenuSaveAs = 40011;
constexpr UINT kEnvMenuLoadByName = 40012;
constexpr UINT kEnvMenuReadSkip = 40013;
constexpr UINT kEnvMenuAutoPlay = 40014;
constexpr UINT kEnvMenuHelp = 40028;
constexpr UINT kEnvMenuConfig = 40030;
constexpr UINT kEnvMenuFontSel = 40035;
constexpr UINT kEnvMenuVoiceSel = 40038;
constexpr UINT kEnvMenuJoystick = 40039;
constexpr UINT kEnvMenuHelp2 = 40042;
constexpr UINT kEnvMenuRetLastSel = 40047;
constexpr UINT kEnvMenuWideMode = 40049;

// For tests: forgets every kept value and the kept menu, as at start.
void ResetEnvForTest();
