/*
 * Reads and writes the settings of one game as named texts in the settings store, numbers as
 * decimal text. The functions that take a global and local name do the work; the ProgramReg ones
 * fill in the names from the start-up keys, and the RegTable ones also take the default from a
 * constant table of known values. LoadWindowState runs once the start-up keys are known and copies
 * the development options and window state into globals, which the plain getters then return
 * without touching the store. Some setters change only those globals, others write the store as
 * well. Calls naming a root and path are answered only when they spell the program's own key.
 */
#include "files/registry.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "files/env.h"
#include "files/sjis.h"
#include "platform/display.h"
#include "platform/window.h"
#include "platform/menu.h"
#include "platform/paths.h"
#include "platform/settings.h"

namespace {

// Copies at most size - 1 bytes and terminates: ten bytes into a buffer of 8 leave seven and the
// terminator at index 7. A null source counts as an empty text; a null buffer or a size below 1
// leaves everything untouched.
void CopyCut(char* dst, const char* src, int size) {
  if (!dst || size <= 0) return;
  size_t n = strlen(src ? src : "");
  if (n > static_cast<size_t>(size - 1)) n = static_cast<size_t>(size - 1);
  if (n) memmove(dst, src, n);  // the default may be the buffer itself
  dst[n] = '\0';
}

// "Software\<global>\<local>" of the program's own key: splits the path
// (by characters: a trail byte can be 0x5C) and checks it names that key.
bool IsProgramKeyPath(HKEY root, const char* path) {
  // The root is compared first, so paths under HKEY_LOCAL_MACHINE fail here whatever their text
  // says.
  if (root != HKEY_CURRENT_USER || !path) return false;
  std::string parts[4];
  int n = 0;
  const char* p = path;
  for (;;) {
    const char* sep = SjisStrChr(p, '\\');
    // A fourth piece means the path goes deeper than the key. "Software\G\L" ends its third round
    // without a separator and leaves n at 3, while "Software\G\L\" comes round again for an empty
    // fourth piece and is refused.
    if (n == 3) return false;
    parts[n++] = sep ? std::string(p, static_cast<size_t>(sep - p)) : std::string(p);
    if (!sep) break;
    p = sep + 1;
  }
  // A path that is too short, such as "Software\G", stops with n at 2 and fails here. The names
  // are compared without regard to case.
  return n == 3 && SjisStrICmp(parts[0].c_str(), "Software") == 0 &&
         SjisStrICmp(parts[1].c_str(), GetEnvRegGlobal()) == 0 &&
         SjisStrICmp(parts[2].c_str(), GetEnvRegLocal()) == 0;
}

}  // namespace

int RegReadString(const char* global, const char* local, const char* name, const char* def,
                  char* buffer, int size) {
  // The default goes in before the store is asked, so both failure returns below leave it in the
  // buffer. This must stay ahead of the second copy, since def may point into the buffer that copy
  // overwrites.
  CopyCut(buffer, def, size);
  std::string value;
  if (!SettingsRead(global, local, name, &value)) return -1;
  // The value is read into a 512-byte area; one that does not fit with its
  // terminator reads as absent.
  if (value.size() >= static_cast<size_t>(kRegValueArea)) return -1;
  // A value of 511 bytes still passes the test above, one of 512 does not. If the caller's own
  // buffer is smaller than the value, the text is cut and the result is still 0.
  CopyCut(buffer, value.c_str(), size);
  return 0;
}

// Turns the default into text and converts whichever text RegReadString leaves behind, so an
// absent value and a stored one take the same way. That is why the result of the read can be
// ignored.
int RegReadInt(const char* global, const char* local, const char* name, int def) {
  char text[kRegValueArea];
  // The longest int, "-2147483648", needs 12 bytes with its terminator.
  char def_text[16];
  snprintf(def_text, sizeof def_text, "%d", def);
  RegReadString(global, local, name, def_text, text, sizeof text);
  return DecimalToInt(text);
}

int RegReadStringAt(HKEY root, const char* path, const char* name, const char* def, char* buffer,
                    int size) {
  // A foreign key behaves like a missing value: the caller gets the default and -1, and the store
  // is not asked.
  if (!IsProgramKeyPath(root, path)) {
    CopyCut(buffer, def, size);
    return -1;
  }
  return RegReadString(GetEnvRegGlobal(), GetEnvRegLocal(), name, def, buffer, size);
}

int RegWriteValue(const char* global, const char* local, const char* name, const char* text,
                  int flush) {
  // A null text is stored as an empty one, which is a value and not a deletion; RegDeleteValue is
  // the call that removes. The store's true and false become 0 and -1.
  return SettingsWrite(global, local, name, text ? text : "", flush != 0) ? 0 : -1;
}

int RegWriteString(const char* global, const char* local, const char* name, const char* text) {
  return RegWriteValue(global, local, name, text, 0);
}

int RegWriteStringFlush(const char* global, const char* local, const char* name, const char* text) {
  return RegWriteValue(global, local, name, text, 1);
}

// Does not force the text to disk; a number that has to survive a crash goes through
// RegWriteStringFlush as text, as WinStat does in LoadWindowState.
int RegWriteInt(const char* global, const char* local, const char* name, int value) {
  char text[16];
  snprintf(text, sizeof text, "%d", value);
  return RegWriteValue(global, local, name, text, 0);
}

int RegWriteStringAt(HKEY root, const char* path, const char* name, const char* text, int flush) {
  // The path only proves which key is meant. The write itself uses the names from the start-up
  // keys, so the spelling in the path never reaches the store.
  if (!IsProgramKeyPath(root, path)) return -1;
  return RegWriteValue(GetEnvRegGlobal(), GetEnvRegLocal(), name, text, flush);
}

int RegDeleteValue(const char* global, const char* local, const char* name) {
  return SettingsDeleteValue(global, local, name) ? 0 : -1;
}

// Results run the other way from the write calls: 1 is success and 0 is refusal or failure.
int RegDeleteKeyTree(HKEY root, const char* path) {
  if (!IsProgramKeyPath(root, path)) return 0;
  return SettingsDeleteStore(GetEnvRegGlobal(), GetEnvRegLocal()) ? 1 : 0;
}

// Takes the two names directly, so the path check of RegDeleteKeyTree does not apply, and a failed
// deletion is not reported to the caller.
void RegDeleteTreeHkcu(const char* global, const char* local) { SettingsDeleteStore(global, local); }

void RegDeleteTreeHklm(const char*, const char*) {
  // Nothing of the program lives under HKEY_LOCAL_MACHINE here.
}

// This group asks for the key names on each call and keeps no copy, so it needs the start-up keys
// to be loaded before its first use.
int ProgramRegReadInt(const char* name, int def) {
  return RegReadInt(GetEnvRegGlobal(), GetEnvRegLocal(), name, def);
}
int ProgramRegReadString(const char* name, const char* def, char* buffer, int size) {
  return RegReadString(GetEnvRegGlobal(), GetEnvRegLocal(), name, def, buffer, size);
}
int ProgramRegWriteInt(const char* name, int value) {
  return RegWriteInt(GetEnvRegGlobal(), GetEnvRegLocal(), name, value);
}
int ProgramRegWriteString(const char* name, const char* text) {
  return RegWriteString(GetEnvRegGlobal(), GetEnvRegLocal(), name, text);
}
int ProgramRegWriteStringFlush(const char* name, const char* text) {
  return RegWriteStringFlush(GetEnvRegGlobal(), GetEnvRegLocal(), name, text);
}

// --- the value table -------------------------------------------------------------

namespace {

int Zero() { return 0; }
int One() { return 1; }
// As a window position this lies far left of an ordinary screen, so LoadWindowState treats a never
// saved position like one that is off the screen.
int MinusNineThousand() { return -9999; }
int DefaultAutoSpeed() { return GetEnvAutoSpeed(); }
int DefaultEffectSpeed() { return GetEnvEffectSpeed(); }
int DefaultMojiSpeed() { return GetEnvMojiSpeed(); }
int DefaultMusicVolume() { return GetEnvMusicVol(); }
int DefaultSoundVolume() { return GetEnvSoundVol(); }
int DefaultVoiceVolume() { return GetEnvVoiceVol(); }
int DefaultPlayMusic() { return GetEnvIsPlayMusic(); }
int DefaultPlaySound() { return GetEnvIsPlaySound(); }
int DefaultTalkMale() { return GetEnvIsTalkMale(); }
int DefaultTalkFemale() { return GetEnvIsTalkFemale(); }
int DefaultVoiceContinue() { return GetEnvIsVoiceContinue(); }
int DefaultVoicePanning() { return GetEnvIsVoicePanning(); }
int DefaultQuickload() { return GetEnvQuickloadFailsafe(); }
int DefaultQuicksave() { return GetEnvQuicksaveFailsafe(); }
// The condition groups as (Direct3D in use or fit mode 2), then 1 or 0; the conditional operator
// binds last.
int DefaultFullScreenFit() { return GetEnvUseDirect3D() != 0 || GetEnvFitToScreen() == 2 ? 1 : 0; }
int DefaultRegSize3() { return GetEnvUseDirect3D() != 0 ? -1 : 0; }
// With a wide default the option starts at 0; otherwise it starts at the monitor's aspect class.
int DefaultFullScWide5() {
  int aspect = GetMonitorAspectClass();
  return GetEnvDefaultIsWide() != 0 ? 0 : aspect;
}
int DefaultMoviePlayMethod() { return 2; }
int DefaultLoadSaveNumBase() { return 101; }
int DefaultVoiceMusicdownVol() { return 500; }

constexpr TRegKind I = TRegKind::Int;
constexpr TRegKind T = TRegKind::Text;

// Int rows give a function in the third column and null in the fourth; Text rows give null and
// then their default text. The functions run at each lookup, so a default follows the current
// start-up keys and monitor. Names must stay unique even apart from case, because FindRegValue
// returns the first row that matches.
const TRegValueInfo kRegValues[] = {
    {"AbnormalMovieTerminateFlg", I, Zero, nullptr, "1 (flushed) while a movie plays; found 1 at start: the next movie method"},
    {"AbnormalTerminateFlg", I, Zero, nullptr, "1 (flushed) while running, 0 after an orderly exit"},
    {"AutoOpenErrorLine", I, One, nullptr, "open the editor at a script error's line"},
    {"AutoSpeed", I, DefaultAutoSpeed, nullptr, "auto-advance speed"},
    {"EffectSpeed", I, DefaultEffectSpeed, nullptr, "effect speed"},
    {"MojiSpeed", I, DefaultMojiSpeed, nullptr, "text speed"},
    {"CONFIG_LASTPAGE", I, Zero, nullptr, "last page of the configuration dialog"},
    {"CapFolder", T, nullptr, "", "folder of screen captures"},
    {"Compiler", T, nullptr, "", "script compiler program; empty: OvraniCompile.exe in the source's folder"},
    {"DisableMenuPopup", I, Zero, nullptr, "non-zero: a detached menu bar is not shown again on request"},
    {"Editor", T, nullptr, "none", "editor command with %fn% and %line%"},
    {"FastModeFlg_AR", I, Zero, nullptr, "fast-mode flag"},
    {"FastVoicePlay", I, Zero, nullptr, "development option (ignored in release mode)"},
    {"FontAliases", T, nullptr,
     "ＭＳ ゴシック=IPAGothic|ＭＳ Ｐゴシック=IPAPGothic|ＭＳ 明朝=IPAMincho|ＭＳ Ｐ明朝=IPAPMincho|"
     "MS Gothic=IPAGothic|MS PGothic=IPAPGothic|MS Mincho=IPAMincho|MS PMincho=IPAPMincho",
     "the installed font families that stand in for the Windows faces games name: face=family pairs "
     "separated by |"},
    {"FontAnti", I, One, nullptr, "font smoothing"},
    {"FontShadow", I, One, nullptr, "font shadow"},
    {"Fuchidori", I, One, nullptr, "font edging"},
    {"FontBold", I, Zero, nullptr, "bold font"},
    {"FullScBits", I, Zero, nullptr, "full-screen colour depth"},
    {"FullScFreq", I, Zero, nullptr, "full-screen refresh rate"},
    {"FullScWide5", I, DefaultFullScWide5, nullptr, "wide full-screen option 0..2"},
    {"FullScreenFit", I, DefaultFullScreenFit, nullptr, "scale up in full screen"},
    {"GameSpeed", I, One, nullptr, "game speed 0..3"},
    {"GpuVSync", I, One, nullptr, "the accelerated presenter waits for vertical sync (0: never)"},
    {"HOnseiFemale", I, Zero, nullptr, "option of the extra set-up dialog"},
    {"HOnseiMale", I, Zero, nullptr, "option of the extra set-up dialog"},
    {"HSceneNormal", I, Zero, nullptr, "option of the extra set-up dialog"},
    {"HSceneYuri", I, Zero, nullptr, "option of the extra set-up dialog"},
    {"KokkaWait", I, Zero, nullptr, "option of the extra set-up dialog"},
    {"SpkCont", I, Zero, nullptr, "option of the extra set-up dialog"},
    {"WindowColor", I, Zero, nullptr, "option of the extra set-up dialog"},
    {"IsTalkFemale", I, Zero, nullptr, "written by one configuration dialog beside TalkFemale"},
    {"IsUsePasteCtrlV", I, Zero, nullptr, "paste into another program with Ctrl+V instead of F9"},
    {"JoyUse", I, Zero, nullptr, "joystick mode 0..2"},
    {"KEEPFASTSKIP", I, Zero, nullptr, "keep fast skip"},
    {"LOADSAVEDLG_NumBase", I, DefaultLoadSaveNumBase, nullptr, "first slot number shown by the load/save dialog"},
    {"LogNoPic", I, One, nullptr, "development option"},
    {"LogNoVoice", I, One, nullptr, "development option"},
    {"MULTIPLE_EXEC", I, Zero, nullptr, "1 when this copy runs beside another one"},
    {"MoviePlayMethod", I, DefaultMoviePlayMethod, nullptr, "movie player 0..2 (the movie layer reads it with default 3)"},
    {"MusicVolume", I, DefaultMusicVolume, nullptr, "music volume 0..1000"},
    {"SoundVolume", I, DefaultSoundVolume, nullptr, "sound volume 0..1000"},
    {"VoiceVolume", I, DefaultVoiceVolume, nullptr, "voice volume 0..1000"},
    {"NANIDO", I, One, nullptr, "difficulty 0..4"},
    {"PlayMusic", I, DefaultPlayMusic, nullptr, "music on"},
    {"PlaySound", I, DefaultPlaySound, nullptr, "sound on"},
    {"TalkMale", I, DefaultTalkMale, nullptr, "male voices on"},
    {"TalkFemale", I, DefaultTalkFemale, nullptr, "female voices on"},
    {"VoiceContinue", I, DefaultVoiceContinue, nullptr, "voices go on past a click"},
    {"VoicePanning", I, DefaultVoicePanning, nullptr, "voices panned"},
    {"QuickNum", I, Zero, nullptr, "quick-save counter"},
    {"QuickloadFailsafe", I, DefaultQuickload, nullptr, "quick load confirmation mode"},
    {"QuicksaveFailsafe", I, DefaultQuicksave, nullptr, "quick save confirmation mode"},
    {"RegHeight3", I, DefaultRegSize3, nullptr, "full-screen height choice"},
    {"RegWidth3", I, DefaultRegSize3, nullptr, "full-screen width choice"},
    {"RegSyukusyou", I, Zero, nullptr, "shrink option 0..2 for large clients"},
    {"ReprotNoPic", I, Zero, nullptr, "development option"},
    {"ReprotNoVoice", I, Zero, nullptr, "development option"},
    {"SaveScreenpos", I, One, nullptr, "restore the saved window position and screen mode at start"},
    {"TOPMOST", I, Zero, nullptr, "window kept on top"},
    {"VoiceMusicdown", I, Zero, nullptr, "lower the music while a voice plays"},
    {"VoiceMusicdownVol", I, DefaultVoiceMusicdownVol, nullptr, "music volume while a voice plays"},
    {"WatchList", T, nullptr, "", "variables shown by the watch"},
    {"WideMode", I, Zero, nullptr, "wide mode"},
    {"WinPosX", I, MinusNineThousand, nullptr, "window position at exit"},
    {"WinPosY", I, MinusNineThousand, nullptr, "window position at exit"},
    {"WinStat", I, Zero, nullptr, "screen mode at exit; written 0 at start"},
    {"mpg", T, nullptr, "", "the MCI extension value found before the override"},
    {"mpeg", T, nullptr, "", "the MCI extension value found before the override"},
};

}  // namespace

// The rows are constant and live as long as the program, so callers may keep the pointer. A null
// count is allowed.
const TRegValueInfo* RegValueTable(int* count) {
  if (count) *count = static_cast<int>(sizeof kRegValues / sizeof kRegValues[0]);
  return kRegValues;
}

const TRegValueInfo* FindRegValue(const char* name) {
  if (!name) return nullptr;
  for (const TRegValueInfo& v : kRegValues) {
    if (SjisStrICmp(v.name, name) == 0) return &v;
  }
  return nullptr;
}

// Gives 0 for an unknown name and for a Text row, whose function pointer is null.
int RegTableDefaultInt(const char* name) {
  const TRegValueInfo* v = FindRegValue(name);
  return v && v->default_int ? v->default_int() : 0;
}

int RegTableInt(const char* name) { return ProgramRegReadInt(name, RegTableDefaultInt(name)); }

int RegTableString(const char* name, char* buffer, int size) {
  const TRegValueInfo* v = FindRegValue(name);
  // An unknown name or a row without a default text falls back to "", so the read below never gets
  // a null default.
  const char* def = v && v->default_text ? v->default_text : "";
  return ProgramRegReadString(name, def, buffer, size);
}

// --- the state loaded at start ---------------------------------------------------

namespace {

// Until LoadWindowState has run, the getters return these starting values, which equal the
// defaults in the table.
int g_nanido = 1;
int g_game_speed = 1;
int g_reprot_no_voice = 0;
int g_reprot_no_pic = 0;
int g_log_no_voice = 1;
int g_log_no_pic = 1;
int g_auto_open_error_line = 1;
int g_fast_voice_play = 0;
int g_topmost = 0;
int g_full_sc_freq = 0;
int g_full_sc_bits = 0;
// LoadWindowState does not fill this one; it stays 0 until SetJoyUse is called.
int g_joy_use = 0;
char g_watch_list[260] = "";
char g_editor[260] = "none";

// Both hooks may stay null: the setters then still store the setting and skip only the call.
void (*g_joystick_hook)(int device) = nullptr;
void (*g_movie_method_hook)(int method) = nullptr;

bool Released() { return EnvReleaseMode() != 0; }

// Editors looked for in development mode when no editor command is set; the
// last one found wins. Each is started with the file and its line.
struct TEditorProbe {
  // Tested for read permission and also used as the start of the command.
  const char* path;
  const char* line_switch;
};
const TEditorProbe kEditorProbes[] = {
    {"/usr/bin/gedit", "+%line%"},
    {"/usr/bin/geany", "--line=%line%"},
    {"/usr/bin/kate", "--line %line%"},
};

// Replaces the "none" in g_editor, so with no editor found the command ends up empty.
void ProbeEditors() {
  g_editor[0] = '\0';
  for (const TEditorProbe& probe : kEditorProbes) {
    // The loop goes on after a hit, so a later row overwrites an earlier one: with gedit and kate
    // both present, kate is taken.
    if (access(probe.path, R_OK) != 0) continue;
    // The doubled percent signs come out single, and the switch is passed as an argument, so its
    // own %line% is not read as a format. The kate row gives: /usr/bin/kate --line %line% "%fn%".
    snprintf(g_editor, sizeof g_editor, "%s %s \"%%fn%%\"", probe.path, probe.line_switch);
  }
}

}  // namespace

// Loads the globals first, then works out the rectangle. A null rect skips only the last step: the
// options are loaded and WinStat is reset all the same.
int LoadWindowState(TWindowPlacement* rect, DWORD style, int client_width, int client_height) {
  // Out-of-range values are pulled to the nearest limit, so a stored 7 becomes 4 and -1 becomes 0.
  g_nanido = std::clamp(RegTableInt("NANIDO"), 0, 4);
  g_game_speed = std::clamp(RegTableInt("GameSpeed"), 0, 3);
  g_reprot_no_voice = RegTableInt("ReprotNoVoice");
  g_reprot_no_pic = RegTableInt("ReprotNoPic");
  g_log_no_voice = RegTableInt("LogNoVoice");
  g_log_no_pic = RegTableInt("LogNoPic");
  g_auto_open_error_line = RegTableInt("AutoOpenErrorLine");
  g_fast_voice_play = RegTableInt("FastVoicePlay");
  RegTableString("WatchList", g_watch_list, sizeof g_watch_list);
  RegTableString("Editor", g_editor, sizeof g_editor);
  // "none" is the table's default, so a missing value and a stored "none" both start the search. A
  // stored empty text does not, and neither does release mode.
  if (!Released() && strcmp(g_editor, "none") == 0) ProbeEditors();
  g_topmost = RegTableInt("TOPMOST");
  g_full_sc_freq = RegTableInt("FullScFreq");
  g_full_sc_bits = RegTableInt("FullScBits");

  // Has to be read before the write below, which replaces it with 0; in the other order the saved
  // mode would be lost.
  int result = RegTableInt("WinStat");
  // Until the orderly exit writes the real mode, a crash starts the next run
  // windowed.
  ProgramRegWriteStringFlush("WinStat", "0");

  // A position beyond a million pixels is off every screen either way; the
  // bound keeps a hand-edited value from overflowing the sums below.
  constexpr int kFar = 1 << 20;
  // A missing value arrives as -9999, which the bound leaves alone. The check against the screen
  // further down deals with it.
  int left = std::clamp(RegTableInt("WinPosX"), -kFar, kFar);
  int top = std::clamp(RegTableInt("WinPosY"), -kFar, kFar);
  // The client size comes from the key file; bounded the same way, so a
  // size near the int range cannot overflow the frame sums either.
  client_width = std::clamp(client_width, 0, kFar);
  client_height = std::clamp(client_height, 0, kFar);
  // The top stays the saved one too (exit saves the outer rectangle's
  // corner), so the window does not creep up by its caption every run.
  int saved_left = left;
  // The frame serves only to measure the outer size; its shifted corner is not used. With the
  // bounds above, the largest sum is 2097152, well inside an int.
  RECT frame{left, top, left + client_width, top + client_height};
  AdjustWindowRect(&frame, style, 1);
  int width = frame.right - frame.left;
  int height = frame.bottom - frame.top;
  left = saved_left;

  int64_t vleft = GetSystemMetrics(SM_XVIRTUALSCREEN);
  int64_t vtop = GetSystemMetrics(SM_YVIRTUALSCREEN);
  // The main screen's size takes over when the figure for the whole virtual screen is smaller or
  // zero.
  int64_t vwidth = std::max(GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CXSCREEN));
  int64_t vheight = std::max(GetSystemMetrics(SM_CYVIRTUALSCREEN), GetSystemMetrics(SM_CYSCREEN));
  int64_t cw = client_width, ch = client_height;
  // At least a fifth of the client width must stay on the screen at either side. For a client 800
  // wide on a 1920 screen starting at 0, left may run from -640 to 1760; -9999 or 1761 gives up
  // the position and the saved screen mode with it.
  if (left < vleft - 4 * cw / 5 || left > vleft + vwidth - cw / 5) {
    left = kRegDefaultPosition;
    result = 0;
  }
  // A bad top is moved and not dropped, and the saved mode is kept. For a client 600 high on a
  // 1080 screen starting at 0, the top ends up between 0 and 880, so a third of the height stays
  // in view.
  if (top < vtop) top = static_cast<int>(vtop);
  int64_t top_limit = vtop + vheight - ch / 3;
  if (top >= top_limit) top = static_cast<int>(top_limit);

  if (rect) {
    rect->x = left;
    rect->y = top;
    rect->width = width;
    rect->height = height;
  }
  return result;
}

int GetNanido() { return g_nanido; }
int GetGameSpeed() { return g_game_speed; }
int GetReprotNoVoice() { return g_reprot_no_voice; }
int GetReprotNoPic() { return g_reprot_no_pic; }
int GetLogNoVoice() { return g_log_no_voice; }
int GetLogNoPic() { return g_log_no_pic; }
int GetAutoOpenErrorLine() { return g_auto_open_error_line; }
int GetTopmost() { return g_topmost; }
int GetFullScFreq() { return g_full_sc_freq; }
int GetFullScBits() { return g_full_sc_bits; }
// Release mode hides the stored value without changing it.
int GetFastVoicePlay() { return Released() ? 0 : g_fast_voice_play; }
int GetJoyUse() { return g_joy_use; }
// Compares without regard to case, as FindRegValue does, so "EDITOR" is caught as well. A null
// name gives false. A new value that holds a command line has to be added here by hand.
bool RegValueRunsAProgram(const char* name) {
  return name && (SjisStrICmp(name, "Editor") == 0 || SjisStrICmp(name, "Compiler") == 0);
}

const char* GetRegWatchList() { return g_watch_list; }
const char* GetRegEditor() { return g_editor; }
// Changes the copy in memory only, and a null command empties it. The stored value comes back with
// the next LoadWindowState.
void SetRegEditor(const char* command) { SjisCopyCut(g_editor, sizeof g_editor, command ? command : ""); }
void SetRegWatchList(const char* list) { SjisCopyCut(g_watch_list, sizeof g_watch_list, list ? list : ""); }

// Neither stored nor clamped here: GetNanido returns just what was passed, and the limits 0 to 4
// apply when LoadWindowState reads the value again.
void SetNanido(int value) { g_nanido = value; }
void SetGameSpeed(int value) { g_game_speed = value; }

// This setter and the similar ones below change the global first and ignore the result of the
// write, so the new value holds for this run even if the store refuses it.
void SetAutoOpenErrorLine(int value) {
  g_auto_open_error_line = value;
  ProgramRegWriteInt("AutoOpenErrorLine", value);
}
void SetLogNoPic(int value) {
  g_log_no_pic = value;
  ProgramRegWriteInt("LogNoPic", value);
}
void SetLogNoVoice(int value) {
  g_log_no_voice = value;
  ProgramRegWriteInt("LogNoVoice", value);
}
void SetReprotNoPic(int value) {
  g_reprot_no_pic = value;
  ProgramRegWriteInt("ReprotNoPic", value);
}
void SetReprotNoVoice(int value) {
  g_reprot_no_voice = value;
  ProgramRegWriteInt("ReprotNoVoice", value);
}
void SetFastVoicePlay(int value) {
  // Leaves both the global and the stored value alone, so the option is still there when the
  // program next runs outside release mode.
  if (Released()) return;
  g_fast_voice_play = value;
  ProgramRegWriteInt("FastVoicePlay", value);
}

void SetJoyUse(int mode) {
  g_joy_use = mode;
  ProgramRegWriteInt("JoyUse", mode);
  CheckMenuItem(GetMainMenu(), kEnvMenuJoystick, MF_BYCOMMAND | (mode ? MF_CHECKED : MF_UNCHECKED));
  // The setting and the menu check are already done at this point, so a call before the hook is
  // set loses only the switch of the device.
  if (!g_joystick_hook) return;
  // Modes and device numbers differ: mode 0 sends -1, mode 1 sends 0, mode 2 sends 2. Another mode
  // is stored and checks the menu item but sends nothing.
  if (mode == 0) g_joystick_hook(-1);
  if (mode == 1) g_joystick_hook(0);
  if (mode == 2) g_joystick_hook(2);
}

// Stores first, so a hook that reads the setting back finds the new method. No global keeps the
// value.
void SetMoviePlayMethod(int method) {
  ProgramRegWriteInt("MoviePlayMethod", method);
  if (g_movie_method_hook) g_movie_method_hook(method);
}

void SetRegJoystickHook(void (*hook)(int device)) { g_joystick_hook = hook; }
void SetRegMovieMethodHook(void (*hook)(int method)) { g_movie_method_hook = hook; }

int GetRegWidth3() {
  int v = RegTableInt("RegWidth3");
  // Zero and negative values pass through unchanged, since the default itself is 0 or -1; only a
  // real size is limited. A stored 320 becomes 640 and 4000 becomes 2560.
  return v <= 0 ? v : std::clamp(v, 640, 2560);
}

int GetRegHeight3() {
  int v = RegTableInt("RegHeight3");
  return v <= 0 ? v : std::clamp(v, 480, 2560);
}

int GetRegSyukusyou() {
  // Narrower clients get 0 before the setting is read, so a stored choice has no effect on them.
  if (GetEnvClientWidth() < 1280) return 0;
  int v = RegTableInt("RegSyukusyou");
  int screen = GetSystemMetrics(SM_CXSCREEN);
  // These two steps only raise the value. With a stored 0, a 1152 wide screen gives 1, while a
  // 1024 wide one gives 1 here and then 2 in the next step.
  if (screen < 1280 && v < 2) v = 1;
  // A screen of 1024 counts as too narrow for the half-way shrink as well.
  if (screen <= 1024 && v < 3) v = 2;
  return v;
}

int GetFullScWide5() {
  // Aspect class 0 overrides a stored choice. For other classes the stored value counts, or else
  // the table's default, which may be that same class.
  if (GetMonitorAspectClass() == 0) return 0;
  return RegTableInt("FullScWide5");
}

namespace {
const char* const kMciPath = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\MCI Extensions";
const char* const kMciNames[] = {"mpg", "mpeg"};
}  // namespace

// Puts back what OverrideMciMpeg saved and then empties the saved copies, so a second call finds
// nothing to do.
void RestoreMciExtensions() {
  for (const char* name : kMciNames) {
    char saved[kRegValueArea];
    ProgramRegReadString(name, "", saved, sizeof saved);
    // An empty copy means nothing was saved, so nothing is written back. The path is not the
    // program's key, so RegWriteStringAt returns -1 and the loop carries on.
    if (saved[0]) RegWriteStringAt(HKEY_LOCAL_MACHINE, kMciPath, name, saved, 0);
    ProgramRegWriteString(name, "");
  }
}

void OverrideMciMpeg() {
  // Copies left by a run that ended early are put back before new ones are taken; the loop below
  // would otherwise overwrite them.
  RestoreMciExtensions();
  for (const char* name : kMciNames) {
    char found[kRegValueArea];
    // The path is not the program's key, so found receives the empty default, and that is what the
    // next line saves. The read has to come before the replacement is written, or the replacement
    // would be saved as the original.
    RegReadStringAt(HKEY_LOCAL_MACHINE, kMciPath, name, "", found, sizeof found);
    ProgramRegWriteString(name, found);
    RegWriteStringAt(HKEY_LOCAL_MACHINE, kMciPath, name, "MPEGVideo", 0);  // refused: changes nothing
  }
}
