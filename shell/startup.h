// Start-up, the outer loop and shutdown of the program: every subsystem comes
// up in a fixed order, the start script's "$init@GLOBAL" runs once, then the
// outer loop starts the start object (or the object a script named, or a
// saved game) and runs the frame loop until it asks for a load, a return to
// the title or a restart. The process ends only through the quit message.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "media/movie.h"
#include "platform/backend.h"
#include "platform/input_script.h"
#include "platform/messages.h"
#include "platform/peers.h"
#include "shell/main_window.h"
#include "system/debugger.h"
#include "system/dev_aids.h"
#include "shell/screen_mode.h"
#include "text/glyph_cache.h"

// The parts of start-up that belong to subsystems built elsewhere. Every
// hook is optional: a null one does nothing, except where a stand-in is
// named. The subsystems fill them as they land (SetStartupHooks); the hooks
// of those that have landed start out pointing at them.
struct TStartupHooks {
  // Menus and commands: the main handler of the chain and the menu refresh
  // (null: MainMessageHandler and UpdateMenuState).
  TWindowHandler main_message_handler = nullptr;
  void (*update_menu_state)() = nullptr;
  // Screen modes.
  void (*set_stretch_mode)(int free_fix_client_area) = &SetStretchMode;
  void (*set_after_window_hook)(int (*hook)(int)) = &SetAfterWindowHook;  // gets SetTopmost
  void (*set_full_screen_fit)(int) = &SetFullScreenFit;
  void (*screen_layer_setup)(int width, int height, int development) = &ScreenLayerSetup;  // incl. Direct3D
  void (*install_screen_hooks)() = &InstallScreenHooks;  // popup/window/full-screen requests, IME off, RIVMENU key
  void (*reapply_screen_mode)() = &ReapplyScreenMode;
  void (*shrink_window_to_half)() = &ShrinkWindowToHalf;
  void (*set_full_screen)(int mode) = &SetFullScreen;
  int (*fs_menu_bar_is_enabled)() = &FsMenuBarIsEnabled;  // nonzero exactly while in full screen
  void (*fs_menu_bar_enable)(int) = &FsMenuBarEnable;
  bool (*get_windowed_rect)(RECT* rect) = &GetWindowedRect;
  // Development aids.
  void (*status_bar_create)() = &StatusBarCreate;
  void (*debugger_link_start)(const char* command_line) = &DebuggerLinkStart;
  // Text, sound, movies.
  void (*build_font_caches)() = &BuildStartupFontCaches;
  void (*flush_glyph_cache)() = &FlushGlyphCache;
  void (*reset_sound)() = nullptr;  // null: the sound slots' ResetSound
  void (*stop_movie)() = &StopMovie;
  // Script engine.
  void (*load_object)(const char* name) = &LoadObject;  // recompiles a newer source
};
void SetStartupHooks(const TStartupHooks& hooks);
const TStartupHooks& GetStartupHooks();
// What input is linked to at start-up: the run control's clock and skip
// modes, presentation's coordinate mappings, the menus and the game pad.
struct TInputLinks;
TInputLinks StartupInputLinks();

// What the program is started with beyond its arguments.
struct TStartupPlatform {
  TBackend backend = TBackend::Sdl;
  // Where packs are looked for first ("" : the folder the process started
  // in), and the program's own folder for the second try.
  std::string game_folder;
  std::string program_folder;
  // Headless runs: after this many pumped frames the window is closed as a
  // user would and the question answered Yes (0: never).
  int close_after_frames = 0;
  // Headless runs: input fed to the main window frame by frame.
  std::vector<TScriptedInput> input;
  // Headless runs: keys pressed and released as a user would, each at the
  // pump of its frame (frame, virtual key).
  std::vector<std::pair<int, int>> keys;
  // Headless runs: menu commands chosen as a user would, each posted to the
  // main window at the pump of its frame (frame, command id).
  std::vector<std::pair<int, int>> menu_commands;
  // Self-tests: reaching the frame limit ends the run with exit code 3 (the
  // game never reached its own end) instead of the orderly close.
  bool frame_limit_fails = false;
};

// The whole run. Never returns: the process ends through the quit message
// (the exit hooks run) or an error exit.
[[noreturn]] void RunProgram(const std::vector<std::string>& arguments, const TStartupPlatform& platform);
// Links the frame loop, the engine reset and the dispatcher to input, the
// pump, the window and the start-up hooks, as RunProgram does before the
// window opens (the interpreter fuzzer links the same way).
void LinkRunControl();
// The executable's entry: "--headless" selects the headless backend and the
// virtual clock, "--frames=N" closes the window after N frames there,
// "--dump-frame=PATH" writes the last presented frame there as a PPM file at
// exit, "--audio-capture=FILE" writes what the null sound device played
// into a WAV file when the program ends, "--key=VK@N" presses and releases
// the virtual key VK (decimal or 0x hex) at frame N there,
// "--save-dialog=PATH" answers the next save-file dialog there with PATH
// ("-": cancelled), in the order given, with "--frame-limit-fails" the frame
// limit ends the run with exit code 3 (a self-test that never got to its end
// fails rather than passing), and "--input=FILE" plays the input script in
// FILE (platform/input_script.h) there. For the boxes and dialogs of a
// headless run: "--box-answer=N" answers the next message box with N (IDOK
// 1, IDCANCEL 2, IDRETRY 4, IDYES 6, IDNO 7), "--dialog-text=ID:TEXT",
// "--dialog-click=ID" and "--dialog-key=VK" are the scripted user's next
// actions in the modal dialogs (each list in the order given);
// "--clipboard=TEXT" is UTF-8 text another program put on the clipboard
// before the start, and "--clipboard-out=FILE" writes the clipboard's text
// there at exit as another program would read it (UTF-8).
int OvraniMain(int argc, char** argv);

// --- the routines of an orderly or forced end ---
void ConfirmQuit();
void ConfirmReturnToTitle();
void SaveExitState();
void DoKatazuke();
void SaveAllOnExit();
void QuitAfterError();
void RestoreAtExit();
// The start-up notice: a window titled "<title> スタートアップ" (compared
// without case) gets message 0x9005; enumeration always goes on.
BOOL NotifyStartupWindow(HWND window, LPARAM unused);
// A notice another copy of the game sent: this copy's windows titled as it
// says get message 0x9005, by the same rule.
void ReceivePeerNotice(const TPeerMessage& notice);

// The movie players reach the main window, its handler chain and the pump
// through their links; painting leaves the movie window's rectangle to them
// and draws it last; the menu's choice of player reaches them through the
// settings store.
void LinkMoviesToMainWindow();

// Step 17: the start-up keys read once for their effect on the main menu
// (items removed or greyed), and release mode's removal of the error log.
void ReadMenuKeys();

// --- small services ---
// The object the outer loop starts next instead of the start object (names
// are cut to 259 bytes).
void SetNextScript(const char* name);
const char* GetNextScript();
// Makes the program's folder the one packs are looked for in first; the
// process's current folder itself never changes.
void ChangeToProgramFolder();
// Available physical memory in bytes (MemAvailable); 0xFFFFFFFF when it does
// not fit in 32 bits, which counts as 1 GiB.
uint32_t GetFreePhysMemory();
// The decoded-image cache budget for a free-memory reading: half of it,
// between 16 MiB and 256 MiB; 0xFFFFFFFF reads as 1 GiB.
int64_t ImageCacheBudgetForFree(uint32_t free_bytes);
// Whether the user chose to discard the disk cache after an abnormal end.
int GetDiscardCacheAnswer();
