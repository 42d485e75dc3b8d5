// The settings of one game: user settings, the window state at exit,
// development options and run flags, kept as named texts (numbers as decimal
// text) under the program's key, HKEY_CURRENT_USER\Software\<REG_GLOBAL>\<REG_LOCAL>
// here. The key is the settings store of platform/settings.h; every
// write reaches the file before the call returns. Keys outside the program's
// own (HKEY_LOCAL_MACHINE, other paths) read as absent and refuse writes.
//
// global and local are the texts of the start-up keys REG_GLOBAL and
// REG_LOCAL (GetEnvRegGlobal, GetEnvRegLocal); a name the settings store
// refuses (empty, "/", "\", "..", a leading ".") reads as absent and refuses
// writes.
#pragma once
#include <cstdint>

#include "platform/win32.h"

using HKEY = uintptr_t;
constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;

// The size of the area a value is read into: a value of this many bytes or
// more (with its terminator it would not fit) reads as absent.
constexpr int kRegValueArea = 512;

// Copies the default into the buffer (at most size - 1 bytes, terminated),
// then the stored value when there is one that fits the area: 0; else -1 with
// the default in the buffer.
int RegReadString(const char* global, const char* local, const char* name, const char* def,
                  char* buffer, int size);
// The decimal integer of the stored text (a text without digits gives 0), or
// the default when absent.
int RegReadInt(const char* global, const char* local, const char* name, int def);
// The same under an explicit root and path ("Software\G\L"); only the
// program's own key answers.
int RegReadStringAt(HKEY root, const char* path, const char* name, const char* def, char* buffer,
                    int size);

// Sets the value (an empty text is a value); with flush the file also reaches
// the disk. 0 on success, -1 on failure.
int RegWriteValue(const char* global, const char* local, const char* name, const char* text,
                  int flush);
int RegWriteString(const char* global, const char* local, const char* name, const char* text);
int RegWriteStringFlush(const char* global, const char* local, const char* name, const char* text);
int RegWriteInt(const char* global, const char* local, const char* name, int value);
int RegWriteStringAt(HKEY root, const char* path, const char* name, const char* text, int flush);
// Removes one value; 0 when it is gone afterwards, -1 on failure.
int RegDeleteValue(const char* global, const char* local, const char* name);

// Deletes a key with everything below it: 1 on success, 0 when it cannot be
// deleted. Only the program's own key ("Software\G\L" under
// HKEY_CURRENT_USER) can be.
int RegDeleteKeyTree(HKEY root, const char* path);
// Deletes the program's key, then Software\<global> when nothing is left in
// it. Only the store's own files and the folders they leave empty go; writes
// later in the run are refused, so exit cannot bring the key back.
void RegDeleteTreeHkcu(const char* global, const char* local);
// The same under HKEY_LOCAL_MACHINE, where the program keeps nothing.
void RegDeleteTreeHklm(const char* global, const char* local);

// --- the program's key, with the names from the start-up keys -------------
int ProgramRegReadInt(const char* name, int def);
int ProgramRegReadString(const char* name, const char* def, char* buffer, int size);
int ProgramRegWriteInt(const char* name, int value);
int ProgramRegWriteString(const char* name, const char* text);
int ProgramRegWriteStringFlush(const char* name, const char* text);

// --- the table of every value the program reads or writes ------------------
enum class TRegKind { Int, Text };
struct TRegValueInfo {
  const char* name;
  TRegKind kind;
  // The default on read; computed for the values whose default comes from a
  // start-up key or the screen. Texts: default_text (null: no stated one, "").
  int (*default_int)();
  const char* default_text;
  const char* meaning;
};
const TRegValueInfo* RegValueTable(int* count);
// The row of a value by name (case-free), or null.
const TRegValueInfo* FindRegValue(const char* name);
// The value in the program's key read with the table's default. A name that
// is not in the table reads with default 0 / "".
int RegTableInt(const char* name);
int RegTableString(const char* name, char* buffer, int size);
int RegTableDefaultInt(const char* name);

// Whether a value holds a command line the program runs (the editor and the
// script compiler): such values are the author's own, and scripts never
// write them.
bool RegValueRunsAProgram(const char* name);

// --- the state loaded at start ----------------------------------------------
// The window rectangle of LoadWindowState: position and outer size.
struct TWindowPlacement {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};
// The position that lets the window layer place the window (CW_USEDEFAULT).
constexpr int kRegDefaultPosition = static_cast<int>(0x80000000u);

// Loads the persisted window state and development options (clamped), writes
// WinStat "0" with flush so that a crash before the orderly exit starts the
// next run windowed, and fills the window rectangle. The result is the saved
// screen mode, or 0 when the saved position was off every screen and dropped.
int LoadWindowState(TWindowPlacement* rect, DWORD style, int client_width, int client_height);

int GetNanido();
int GetGameSpeed();
int GetReprotNoVoice();
int GetReprotNoPic();
int GetLogNoVoice();
int GetLogNoPic();
int GetAutoOpenErrorLine();
int GetTopmost();
int GetFullScFreq();
int GetFullScBits();
int GetFastVoicePlay();  // 0 in release mode
int GetJoyUse();
const char* GetRegWatchList();  // 260 bytes at most
const char* GetRegEditor();     // 260 bytes at most
// The editor command for this run only (the fast-read file's editor line);
// the setting itself stays as the user left it.
void SetRegEditor(const char* command);
// The watch list for this run (the about box writes the setting itself).
void SetRegWatchList(const char* list);

// Difficulty and game speed change from the menu; exit writes them back.
void SetNanido(int value);
void SetGameSpeed(int value);
// Each stores the value and writes it.
void SetAutoOpenErrorLine(int value);
void SetLogNoPic(int value);
void SetLogNoVoice(int value);
void SetReprotNoPic(int value);
void SetReprotNoVoice(int value);
void SetFastVoicePlay(int value);  // nothing in release mode

// Stores and writes JoyUse, sets the joystick menu item's check and switches
// the joystick: 0 off, 1 the first pad, 2 both pads; other modes leave it.
void SetJoyUse(int mode);
// Writes MoviePlayMethod and hands the method to the movie layer.
void SetMoviePlayMethod(int method);

// Seams to the joystick and movie layers, set by start-up. The joystick hook
// gets the device (0 first pad, 2 both pads, -1 off).
void SetRegJoystickHook(void (*hook)(int device));
void SetRegMovieMethodHook(void (*hook)(int method));

// Computed from settings, start-up keys and the screen.
int GetRegWidth3();
int GetRegHeight3();
int GetRegSyukusyou();
int GetFullScWide5();

// Start-up: the MCI extension values are saved in the program's key and
// replaced while the program runs; here HKEY_LOCAL_MACHINE refuses writes, so
// only the program's saved copies change. The restore runs at exit too.
void OverrideMciMpeg();
void RestoreMciExtensions();
