#include "shell/startup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "files/crc.h"
#include "files/env.h"
#include "files/msgbox.h"
#include "files/pack.h"
#include "files/registry.h"
#include "files/user_settings.h"
#include "files/save_folder.h"
#include "files/scramble.h"
#include "files/sjis.h"
#include "graphics/capture.h"
#include "graphics/grp_builtins.h"
#include "graphics/image.h"
#include "graphics/page.h"
#include "graphics/screen.h"
#include "graphics/sprite.h"
#include "graphics/sprite_builtins.h"
#include "media/dsound.h"
#include "media/movie.h"
#include "media/movie_clip.h"
#include "media/sound_slots.h"
#include "media/stream.h"
#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/codec.h"
#include "platform/dialog.h"
#include "platform/exit.h"
#include "platform/file_dialog.h"
#include "platform/menu.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/peers.h"
#include "platform/presenter.h"
#include "platform/random.h"
#include "platform/settings.h"
#include "platform/window.h"
#include "resources/resources.h"
#include "save/save_dialogs.h"
#include "save/save_file.h"
#include "save/save_hooks.h"
#include "save/system_file.h"
#include "shell/about_dialogs.h"
#include "shell/click_regions.h"
#include "shell/config_dialogs.h"
#include "shell/input.h"
#include "shell/joystick.h"
#include "shell/main_window.h"
#include "shell/menu_commands.h"
#include "shell/name_cache.h"
#include "shell/screen_options.h"
#include "system/os_builtins.h"
#include "system/system_hooks.h"
#include "text/backlog.h"
#include "text/message.h"
#include "text/text_builtins.h"
#include "vm/dispatch.h"
#include "vm/events.h"
#include "vm/flow_builtins.h"
#include "vm/interpreter.h"
#include "vm/object.h"
#include "vm/readmark.h"
#include "vm/run_control.h"
#include "vm/script_error.h"
#include "vm/thread.h"
#include "vm/value.h"

namespace {

constexpr const char* kEnvFileName = "ovrani.env";
constexpr int kMenuDebugItem = 40037;
constexpr uint32_t kIdleFrameMs = 16;
constexpr uint32_t kHeadlessFrameMs = 16;

TStartupHooks g_hooks;
TStartupPlatform g_platform;
int g_discard_cache = 0;
char g_next_script[260];
bool g_quit_guard = false;
bool g_saved_all = false;
bool g_joined_viewers = false;
bool g_screen_saver_inhibited = false;
int g_frames = 0;
size_t g_input_next = 0;  // the next scripted input event
bool g_stream_steps_with_frames = false;
std::string g_audio_capture;
// Frames a headless run writes as they are presented: {pump number, path}.
std::vector<std::pair<int, std::string>> g_frame_dumps;
void WritePresentedFrame(const std::string& path);
std::string g_command_line;
char g_notice_text[2048 + 32];
// The title NotifyStartupWindow looks for: this copy's own notice text, or
// the one a notice from another copy carries.
const char* g_notice_target = g_notice_text;

bool Release() { return GetReleaseMode() != 0; }
int ReleaseModeSource() { return Release() ? 1 : 0; }

// Step 2: the update and fast-data packs decide the run mode. A folder among
// them means development mode, a version 3 archive (or nothing decisive)
// release mode; the release mode takes them as the mount results they stand
// for.
void MountPass() {
  SetReleaseMode(-2);
  SetReleaseMode(MountUpdatePacks() == 0 ? kPackKindFolder : kPackKindArchive3);
}

// The object loader names objects as scripts do ("start"); the packs hold
// the compiled file, base name + ".ovo".
bool QueryObjectFile(const char* name, uint64_t* time) { return PackQueryFile(ObjectNameOf(name).c_str(), time); }
bool ReadObjectFile(const char* name, std::vector<uint8_t>* bytes) {
  return PackReadWholeFile(ObjectNameOf(name).c_str(), bytes);
}

// The pump of a folder scan, which holds the pack lock. A quit message that
// arrives meanwhile is put back and ends the process at the next pump, once
// the scan has let the lock go: the exit hooks stop the streaming thread,
// which may be waiting for that lock.
void PumpForScan() {
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(m.wParam));
      return;
    }
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
}

TThread* MainThread() { return FindThread(0); }

// Points the main thread's outermost frame at `ip` in the object's code.
void StartMainAt(TScriptObject* object, uint8_t* ip) {
  TThread* t = MainThread();
  if (!t) {
    t = NewScriptThread(0);
  }
  SetCurrentThread(t);
  ResetThread(t);
  SetCurrentThread(t);
  t->frames[0].ip = ip;
  t->frames[0].code = object->code;
  t->frames[0].code_size = static_cast<uint32_t>(object->code_size);
}

void CloseLikeAUser() {
  HWND w = GetMainWindow();
  if (!w) ProcessExit(0);
  HeadlessQueueBoxAnswers({IDYES});
  PostMessageA(w, WM_CLOSE, 0, 0);
}

// Every pump of the frame loop: a headless run may close the window after
// so many frames.
int PumpForFrame() {
  if (GetMainWindow()) FeedScriptedInput(g_platform.input, &g_input_next, g_frames, GetMainWindow());
  int n = PumpMessages();
  // On the virtual clock a headless frame lasts as long as a frame of a
  // window at 60 Hz, and the streams get their turn from the frame loop when
  // one is due, so what plays keeps step with the frames. (Charging the
  // streaming thread's 100 ms sleep to every frame made each one a slow frame,
  // longer than the input's trigger window: page keys and the wheel were
  // never seen.)
  if (g_stream_steps_with_frames) {
    ClockAdvance(kHeadlessFrameMs);
    StreamFrameStep();
  }
  // The streaming thread never shows a box: its reports wait for this thread.
  ShowStreamReports();
  ++g_frames;
  for (const auto& [frame, path] : g_frame_dumps) {
    if (frame == g_frames) WritePresentedFrame(path);
  }
  for (const auto& [frame, vk] : g_platform.keys) {
    if (frame == g_frames && GetMainWindow()) {
      HeadlessKeyDown(GetMainWindow(), vk);
      HeadlessKeyUp(GetMainWindow(), vk);
    }
  }
  for (const auto& [frame, id] : g_platform.menu_commands) {
    if (frame == g_frames && GetMainWindow()) PostMessageA(GetMainWindow(), WM_COMMAND, static_cast<WPARAM>(id), 0);
  }
  if (g_platform.close_after_frames > 0 && g_frames == g_platform.close_after_frames) {
    if (g_platform.frame_limit_fails) {
      fprintf(stderr, "frame limit %d reached\n", g_frames);
      ProcessExit(3);
    }
    CloseLikeAUser();
  }
  return n;
}

void GetCursorScreen(int* x, int* y) {
  POINT p{0, 0};
  GetCursorPos(&p);
  *x = p.x;
  *y = p.y;
}

void ScreenToMainClient(int* x, int* y) {
  POINT p{*x, *y};
  ScreenToClient(GetMainWindow(), &p);
  *x = p.x;
  *y = p.y;
}

int LockScriptInput() {
  int was = IsInputLocked();
  LockInput();
  return was;
}

// The client area of the main window now.
int MainClientWidth() {
  RECT r{0, 0, 0, 0};
  GetClientRect(GetMainWindow(), &r);
  return r.right - r.left;
}
int MainClientHeight() {
  RECT r{0, 0, 0, 0};
  GetClientRect(GetMainWindow(), &r);
  return r.bottom - r.top;
}

// The exit built-in ends in order, as a confirmed close does.
void BeforeScriptExit() {
  SaveExitState();
  DoKatazuke();
}

// The engine reset's step for the text: the message window's flag and the
// backlog.
void ResetTextForRun() {
  ResetMessageWindow();
  ClearBacklog();
}

// change_screen_size: a move to the same place with no size, which the
// screen modes' size rules turn into the window size for the new game size.
void RefitMainWindow() {
  HWND w = GetMainWindow();
  RECT r;
  if (!w || !GetWindowRect(w, &r)) return;
  MoveWindow(w, r.left, r.top, 0, 0, 1);
}

// The settings' joystick choice: 0 the first pad, 2 both, -1 off.
void UseJoystickDevice(int device) { SetJoystickDevice(device); }

// Saving reaches the menus, input and movies through these.
void LinkSaving() {
  LinkSaveToRunControl();
  g_run_hooks.reset_message_window = &ResetTextForRun;
  g_save_hooks.update_menu_state = g_hooks.update_menu_state;
  g_save_hooks.stop_movie = g_hooks.stop_movie;
  g_save_hooks.hide_movie_window = &HideMovieWindow;
  g_save_hooks.show_movie_window = &ShowMovieWindow;
  g_save_hooks.is_input_locked = &IsInputLocked;
  g_save_hooks.owner_window = &GetMainWindow;
  g_save_hooks.center_window = &CenterWindow;
  LinkSaveDialogs();
  // Click regions: a thread's reset frees them, the parked list is freed
  // when it is not given back.
  InstallClickRegions();
}

void LinkMovies() {
  LinkMoviesToMainWindow();
  // On the virtual clock a decoder thread would fall behind a clock that
  // jumps: the window thread decodes as it shows, like the stream turns.
  if (g_stream_steps_with_frames) MovieUseManualDecoder(true);
}

// Each frame: the watched variables, and compilers that finished on their
// own.
void DevAidsFrame() {
  WatchUpdate();
  DevAidsPoll();
}

// The debugger link and the development aids reach the window through these.
// F11 in development: the editor at the place the title last showed.
void OpenEditorAtTitleLine() { OpenEditorAtLine(GetTitleObject(), GetTitleLine()); }

// A dropped source (the main handler keeps its path) goes to the compiler.
int CompileDroppedSource() {
  SetDroppedFile(GetDroppedPath());
  return CompileDroppedFile();
}

void LinkDevelopmentAids() {
  TDebuggerLinks debugger;
  debugger.main_window = &GetMainWindow;
  debugger.pump_messages = &PumpMessages;
  debugger.set_handler_result = &SetHandlerResult;
  debugger.add_window_handler = &AddWindowHandler;
  SetDebuggerLinks(debugger);
  TDevAidLinks aids;
  aids.main_window = &GetMainWindow;
  aids.pump_messages = &PumpMessages;
  SetDevAidLinks(aids);
  g_error_hooks.watch_update = &WatchUpdate;
  g_error_hooks.open_editor_at_line = &OpenEditorAtLine;
  g_run_hooks.watch_update = &DevAidsFrame;
  ScreenSetStripHook(&StatusBarImage);
  g_message_hooks.title_show_frame_line = &TitleShowFrameLine;
  g_message_hooks.trace_begin = &TraceBegin;
  g_message_hooks.trace_append = &TraceAppend;
  // The menu's and keys' way in: the trace, the editor, the title, a
  // dropped source; the watch list from the about box and from scripts.
  TMenuCommandHooks& menu = MenuCommandHooks();
  menu.trace_copy_to_clipboard = &TraceCopyToClipboard;
  menu.open_editor_at_remembered_line = &OpenEditorAtTitleLine;
  menu.title_show_current_line = &TitleShowCurrentLine;
  menu.compile_dropped_file = &CompileDroppedSource;
  menu.set_source_folder = &SetSourceFolder;
  g_about_hooks.set_watch_list = &SetWatchList;
  g_system_hooks.set_watch_list = &SetWatchList;
}

// What the message boxes, text files and OS built-ins call in the shell. The
// hooks other parts fill (dialogs, development aids) are left as they are.
void LinkSystemBuiltins() {
  g_system_hooks.add_window_handler = &AddWindowHandler;
  g_system_hooks.remove_window_handler = &RemoveWindowHandler;
  g_system_hooks.pump_messages = &PumpMessages;
  g_system_hooks.center_window = &CenterWindow;
  g_system_hooks.reset_input = &ResetInput;
  g_system_hooks.arm_repeat_filter = &ArmRepeatFilter;
  if (g_hooks.set_full_screen_fit) g_system_hooks.set_full_screen_fit = g_hooks.set_full_screen_fit;
  if (g_hooks.reapply_screen_mode) g_system_hooks.reapply_screen_mode = g_hooks.reapply_screen_mode;
  // The main message handler keeps the clipboard counter, the last
  // foreground window and the dropped path; the OS built-ins read them.
  g_system_hooks.take_clipboard_change_count = &TakeClipboardChangeCount;
  g_system_hooks.last_foreground_window = &GetLastForegroundWindow;
  g_system_hooks.dropped_path = &GetDroppedPath;
  g_system_hooks.clear_dropped_path = &ClearDroppedPath;
  g_system_hooks.open_help_file = &OpenHelpFile;
  // The input dialogs let the input method on while they run.
  g_system_hooks.enable_ime_input = &EnableImeInput;
  g_system_hooks.disable_ime_input = &DisableImeInput;
  // The window's shrink mode and a new front buffer's size reach the screen
  // modes at once.
  g_system_hooks.set_shrink_option = &SetShrinkOption;
  g_system_hooks.set_game_screen_size = &SetGameScreenSize;
  MenuCommandHooks().open_debug_log = &OpenDebugLog;
  MenuCommandHooks().drop_files_mode = &GetDropFilesMode;
}

}  // namespace

void LinkRunControl() {
  g_run_hooks.pump_messages = &PumpForFrame;
  g_run_hooks.latch_input = &LatchInput;
  g_run_hooks.poll_joystick = &PollJoystick;
  g_run_hooks.take_input_trigger = &TakeInputTrigger;
  g_run_hooks.is_input_held = &IsInputHeld;
  g_run_hooks.is_caps_auto_on = &IsCapsAutoOn;
  g_run_hooks.is_caps_skip_on = &IsCapsSkipOn;
  g_run_hooks.set_caps_lock = &SetCapsLock;
  g_run_hooks.reset_input = &ResetInput;
  g_run_hooks.unlock_input = &UnlockInput;
  g_run_hooks.show_mouse_cursor = &ShowMouseCursor;
  g_run_hooks.get_cursor_pos = &GetCursorScreen;
  g_run_hooks.screen_to_client = &ScreenToMainClient;
  g_run_hooks.update_menu_state = g_hooks.update_menu_state;
  // The frame: sprites advance and compose, the screen is presented.
  g_run_hooks.frame_is_due = &FrameIsDue;
  g_run_hooks.sprite_update_frame = &SpriteUpdateFrame;
  g_run_hooks.frame_restamp = &FrameRestamp;
  g_run_hooks.sprite_is_locked = &SpriteIsLocked;
  g_run_hooks.sprite_release_all = &SpriteReleaseAll;
  TSpriteBuiltinLinks sprite_links;
  sprite_links.client_width = &MainClientWidth;
  sprite_links.client_height = &MainClientHeight;
  SetSpriteBuiltinLinks(sprite_links);
  g_run_hooks.reset_sound = g_hooks.reset_sound ? g_hooks.reset_sound : &ResetSound;
  g_dispatch_hooks.is_mouse_in_window = &IsMouseInWindow;
  g_dispatch_hooks.lock_script_input = &LockScriptInput;
  g_dispatch_hooks.unlock_script_input = &UnlockInput;
  g_dispatch_hooks.update_menu_state = g_hooks.update_menu_state;
  g_dispatch_hooks.move_mouse = &SetMousePos;
  g_dispatch_hooks.set_virtual_mouse = &SetVirtualMousePos;
  g_dispatch_hooks.before_exit = &BeforeScriptExit;
  g_flow_hooks.load_object = g_hooks.load_object;
  g_flow_hooks.set_next_script = &SetNextScript;
  g_flow_hooks.tap_skip_input = &TapSkipInput;
  g_run_hooks.screen_scroll_reset = &ScreenScrollReset;
  g_run_hooks.is_full_screen = &IsFullScreen;
  g_run_hooks.fs_menu_bar_track = &FsMenuBarTrack;
  g_run_hooks.fs_menu_bar_is_shown = &FsMenuBarIsShown;
  g_run_hooks.fs_menu_bar_show = &FsMenuBarShow;
  TGraphicsBuiltinLinks graphics_links;
  graphics_links.set_game_screen_size = &SetGameScreenSize;
  graphics_links.refit_main_window = &RefitMainWindow;
  graphics_links.pick_full_screen_width = &PickFullScreenWidth;
  graphics_links.pick_full_screen_height = &PickFullScreenHeight;
  SetGraphicsBuiltinLinks(graphics_links);
  TCaptureLinks capture;
  capture.main_window = &GetMainWindow;
  capture.window_title = &GetMainWindowTitle;
  capture.reset_input = &ResetInput;
  SetCaptureLinks(capture);
  LinkSystemBuiltins();
  g_flow_hooks.keep_sound_once = &KeepSoundOnce;
  LinkSaving();
  LinkDevelopmentAids();
  LinkMovies();
  InstallBuiltinDispatcher();
  InstallTextEngine();
  // Where files were found is forgotten whenever the packs change.
  SetPackChangeHook(&ImgForgetFiles);
}

namespace {

// A start or next object without an entry function: after the report there
// is nothing to run. In release mode the report is silent and the outer loop
// would start the same object again forever, so the program ends instead.
[[noreturn]] void EndForMissingEntry() {
  QuitAfterError();
  ProcessExit(-1);
}

std::string JoinArguments(const std::vector<std::string>& args) {
  std::string out;
  for (size_t i = 1; i < args.size(); ++i) {
    if (!out.empty()) out += ' ';
    out += args[i];
  }
  return out;
}

// Steps 2 to 4: the mount pass, the processor check, the key file, retried
// once from the program's folder.
void FindKeyFile() {
  for (int attempt = 0;; ++attempt) {
    MountPass();
    if (!HasMmx()) {
      MsgBoxError("システム要件を満たしていません。\nＭＭＸ対応ＣＰＵが必須となっております。");
      ProcessExit(-1);
    }
    if (PackFileExists(kEnvFileName)) return;
    if (attempt == 0) {
      ChangeToProgramFolder();
      continue;
    }
    MsgBoxError(
        "起動に必要なファイルが不足しています。\nインストールの異常終了、起動するフォルダ異常、等を確認してください。\n"
        "ショートカットからの起動は作業フォルダの設定をご確認ください。");
    ProcessExit(-1);
  }
}

// Step 7: one running copy per title, and the question after an abnormal end.
void SingleInstance() {
  bool existed = false;
  const char* title = GetEnvTitleBar();
  int mutex = PlatformCreateNamedMutex(title, &existed);
  if (mutex == 0) ProcessExit(0);
  if (ProgramRegReadInt("MULTIPLE_EXEC", 0) != 0) return;
  if (existed) {
    PlatformMessageBox(nullptr, "既に起動中です", title, MB_ICONERROR);
    ProcessExit(0);
  }
  if (ProgramRegReadInt("AbnormalTerminateFlg", 0) != 0 && !Release()) {
    int answer = PlatformMessageBox(
        nullptr,
        "前回のプログラム実行時に異常終了が確認されました。\n繰り返し異常終了が確認される場合はＨＤＤキャッシュの破損が"
        "考えられます。\n\nＨＤＤキャッシュを破棄しますか？（推奨）\n",
        "異常終了の検出", MB_YESNO | MB_ICONWARNING);
    if (answer == IDYES) {
      g_discard_cache = 1;
      SetPackCacheDiscard(1);
    }
  }
}

// The window (and the screen page behind it) cannot be made: the memory box,
// as an allocation the size needs would have shown, and an error end.
[[noreturn]] void WindowCannotBeMade() {
  ShowOutOfMemoryBox("malloc");
  ProcessExit(-1);
}

HWND CreateTheWindow(int client_w, int client_h, DWORD style, int* saved_mode) {
  TWindowPlacement rect;
  *saved_mode = LoadWindowState(&rect, style, client_w, client_h);
  if (!GetEnvForceDistribute() && !Release()) rect.height += GetSystemMetrics(SM_CYCAPTION) + 5;
  HWND w;
  if (GetSaveScreenpos() != 0) {
    w = CreateMainWindow(GetEnvTitleBar(), style, rect.x, rect.y, rect.width, rect.height);
  } else {
    w = CreateMainWindow(GetEnvTitleBar(), style, CW_USEDEFAULT, CW_USEDEFAULT, 0, 0);
  }
  if (!w) WindowCannotBeMade();
  SetClipboardNextViewer(SetClipboardViewer(w));
  g_joined_viewers = true;
  DragAcceptFiles(w, 1);
  return w;
}

}  // namespace

void ReadMenuKeys() {
  GetEnvHelpFile();
  GetEnvLoadSaveDisable();
  GetEnvNoSaveAs();
  GetEnvRetLastSelEnable();
  GetEnvFontSel();
  GetEnvVoiceSel();
  GetEnvJoyUse();
  GetEnvCaptureDisable();
  GetEnvFnDisable();
  GetMoviePlayMethod();
  GetEnvWideModeMenu();
  GetEnvUseExtraSetup();
  if (g_hooks.set_full_screen_fit) g_hooks.set_full_screen_fit(-1);
  if (Release() && GetMainMenu()) DeleteMenu(GetMainMenu(), kMenuDebugItem, MF_BYCOMMAND);
  GetEnvTategaki();
}

namespace {

void RunInitialisation() {
  ResetEngine();
  const char* startup = GetEnvStartup();
  if (g_hooks.load_object) g_hooks.load_object(startup);
  TScriptObject* object = LoadScriptObject(startup);
  uint8_t* init = FindFunction(Crc32String("$init@GLOBAL"));
  SetKeepEventHandlers(1);
  // Without an initialisation function (reported by the lookup) there is
  // nothing to run here.
  if (init) {
    StartMainAt(object, init);
    RunMainLoop();
  }
  SetRunState(0);
  SpriteKeepAll();
  PageKeepAll();
  LockEventHandlers();
  SetKeepEventHandlers(0);
}

void ApplyStartScreenMode(int mode) {
  if (GetSystemMetrics(SM_CYSCREEN) < GetEnvClientHeight()) {
    if (GetEnvFreeFixClientArea()) {
      if (g_hooks.shrink_window_to_half) g_hooks.shrink_window_to_half();
    } else {
      mode = 1;
    }
  }
  if (!GetEnvIgnoreScreenMode() && mode != 0 && GetSaveScreenpos() != 0 && g_hooks.set_full_screen)
    g_hooks.set_full_screen(mode);
}

// Steps 2 and 3 of the outer loop: the object to start and its entry. False
// when it has none (development mode, the report answered Retry).
bool StartObject() {
  TScriptObject* object;
  const char* reported;
  std::string next = g_next_script;
  if (!next.empty()) {
    object = LoadScriptObject(next.c_str());
    g_next_script[0] = '\0';
    reported = nullptr;
    if (object->entry < 0) {
      ScriptError("[%s]実行関数が設定されていません。", next.c_str());
      if (Release()) EndForMissingEntry();
    }
  } else {
    const char* startup = GetEnvStartup();
    if (g_hooks.load_object) g_hooks.load_object(startup);
    object = LoadScriptObject(startup);
    reported = "start.ovs";
    if (object->entry < 0) {
      ScriptError("[%s]実行関数が設定されていません。", reported);
      if (Release()) EndForMissingEntry();
    }
  }
  // Development mode, the report answered Retry: nothing runs this turn (the
  // main thread keeps the reset's empty frame); the outer loop starts again
  // as after a return to the title, and a fixed source is picked up then.
  if (object->entry < 0) return false;
  StartMainAt(object, object->code + object->entry);
  return true;
}

// One frame's pump and pause between two runs that pumped nothing, so that
// messages still flow and the outer loop does not spin.
void IdleFrame() {
  PumpForFrame();
  Sleep(kIdleFrameMs);
}

[[noreturn]] void OuterLoop() {
  for (;;) {
    ResetEngine();
    int restored = 0;
    if (!StartObject()) {
      IdleFrame();
      continue;
    }
    for (;;) {
      int window_open = 0;
      if (restored) {
        RestoreSavedAudio();
        window_open = GetSavedWindowOpen();
      }
      PushInt(window_open);
      PushString("");
      PushInt(restored);
      RaiseEvent(kStartEventKey, 3, 0);
      int frames_before = g_frames;
      int r = RunMainLoop();
      if (r == 5 && g_frames == frames_before) {
        // The object ended before its first frame was pumped: starting it
        // again at once would never let a message through and the window
        // would hang.
        IdleFrame();
      }
      SpriteScreenRunEnded();
      if (g_hooks.stop_movie) g_hooks.stop_movie();
      if (r == 2) {
        ResetEngine();
        // The request checked the file; one that changed since and fails now
        // restores nothing, and the game goes back to its title.
        if (!LoadSaveFile()) {
          MsgBoxNotice("ロードに失敗しました");
          break;
        }
        restored = 1;
        continue;
      }
      if (r == 6) ImgCacheClear();
      break;
    }
  }
}

}  // namespace

void LinkMoviesToMainWindow() {
  TMovieLinks links;
  links.main_window = &GetMainWindow;
  links.add_window_handler = &AddWindowHandler;
  links.remove_window_handler = &RemoveWindowHandler;
  links.pump_messages = &PumpMessages;
  SetMovieLinks(links);
  ScreenSetMovieHook(&ValidateMovieRect);
  ScreenSetMovieOverlay(&DrawMovieWindow);
  SetRegMovieMethodHook(&SetMovieMethod);
}

void SetStartupHooks(const TStartupHooks& hooks) { g_hooks = hooks; }

TInputLinks StartupInputLinks() {
  TInputLinks links;
  links.frame_time = &GetFrameTime;
  links.set_skip_mode = &SetSkipMode;
  links.is_auto_mode = &IsAutoMode;
  links.is_skip_everything = &IsSkipEverything;
  // Mouse points through the view's scale and offsets, as presentation
  // applies them.
  links.screen_hit_test = &ScreenHitTest;
  links.window_x_to_screen = &WindowXToScreen;
  links.window_y_to_screen = &WindowYToScreen;
  links.screen_x_to_window = &ScreenXToWindow;
  links.screen_y_to_window = &ScreenYToWindow;
  links.update_menu_state = g_hooks.update_menu_state;
  links.set_joystick_mapping = &SetJoystickMapping;
  return links;
}
const TStartupHooks& GetStartupHooks() { return g_hooks; }

int GetDiscardCacheAnswer() { return g_discard_cache; }

void SetNextScript(const char* name) { SjisCopyCut(g_next_script, sizeof g_next_script, name); }
const char* GetNextScript() { return g_next_script; }

void ChangeToProgramFolder() {
  std::string folder = g_platform.program_folder.empty() ? OsExecutableFolder() : g_platform.program_folder;
  if (folder.empty()) return;
  std::string sjis;
  if (!Utf8ToSjis(folder, &sjis)) return;
  SetPackPrefix(sjis.c_str());
  SetSaveFolderCurrent(folder);
}

uint32_t GetFreePhysMemory() {
  FILE* f = fopen("/proc/meminfo", "r");
  if (!f) return 0xFFFFFFFFu;
  char line[256];
  unsigned long long kib = 0;
  bool found = false;
  while (fgets(line, sizeof line, f)) {
    if (sscanf(line, "MemAvailable: %llu kB", &kib) == 1) {
      found = true;
      break;
    }
  }
  fclose(f);
  if (!found) return 0xFFFFFFFFu;
  unsigned long long bytes = kib * 1024ull;
  return bytes >= 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(bytes);
}

int64_t ImageCacheBudgetForFree(uint32_t free_bytes) {
  // An unknown amount reads as 1 GiB; the rule itself is the cache's.
  return ImgCacheBudgetFor(free_bytes == 0xFFFFFFFFu ? int64_t{0x40000000} : int64_t{free_bytes});
}

void ConfirmQuit() {
  if (g_quit_guard) return;
  g_quit_guard = true;
  if (MsgBoxQuestion("終了してよろしいですか？")) {
    SaveExitState();
    DoKatazuke();
    PostQuitMessage(0);
    return;  // the guard stays set: the quit message ends the process
  }
  ProgramRegWriteStringFlush("AbnormalTerminateFlg", "1");
  ProgramRegWriteStringFlush("WinStat", "0");
  g_quit_guard = false;
}

void ConfirmReturnToTitle() {
  if (!MsgBoxQuestion("タイトルに戻ります。よろしいですか？")) return;
  if (g_hooks.stop_movie) g_hooks.stop_movie();
  g_run.return_to_title = 1;
}

void SaveExitState() {
  if (ProgramRegReadInt("AbnormalTerminateFlg", 0) != 0) {
    int full_screen = g_hooks.fs_menu_bar_is_enabled ? g_hooks.fs_menu_bar_is_enabled() : 0;
    ProgramRegWriteInt("WinStat", full_screen);
    ProgramRegWriteInt("NANIDO", GetNanido());
    ProgramRegWriteInt("GameSpeed", GetGameSpeed());
    ProgramRegWriteInt("TOPMOST", GetTopmostFlag());
    ProgramRegWriteInt("FullScFreq", GetFullScFreq());
    ProgramRegWriteInt("FullScBits", GetFullScBits());
    RECT r{};
    bool have = full_screen && g_hooks.get_windowed_rect ? g_hooks.get_windowed_rect(&r)
                                                         : GetWindowRect(GetMainWindow(), &r) != 0;
    if (have) {
      ProgramRegWriteInt("WinPosX", r.left);
      ProgramRegWriteInt("WinPosY", r.top);
    }
  }
  // Written through at once: this is what tells the next start the run ended
  // in order.
  ProgramRegWriteStringFlush("AbnormalTerminateFlg", "0");
  RestoreMciExtensions();
  if (GetEnvDeleteRegistoryAtExist()) {
    RegDeleteTreeHkcu(GetEnvRegGlobal(), GetEnvRegLocal());
    RegDeleteTreeHklm(GetEnvRegGlobal(), GetEnvRegLocal());
  }
}

void SaveAllOnExit() {
  if (g_saved_all) return;
  g_saved_all = true;
  SaveReadMarks();
  WriteSystemFile();
  if (g_hooks.flush_glyph_cache) g_hooks.flush_glyph_cache();
  if (g_hooks.reset_sound) {
    g_hooks.reset_sound();
  } else {
    ResetSound();
  }
}

void DoKatazuke() {
  SaveAllOnExit();
  bool skip_all = IsSkipEverything() != 0;
  bool show = !skip_all && !Release();
  HWND w = GetMainWindow();
  if (show && w) SetWindowTextA(w, "KATAZUKE");
  int s = g_hooks.fs_menu_bar_is_enabled ? g_hooks.fs_menu_bar_is_enabled() : 0;
  if (g_hooks.set_full_screen) g_hooks.set_full_screen(0);
  SetScreenPage(nullptr);
  if (g_hooks.fs_menu_bar_enable) g_hooks.fs_menu_bar_enable(s);
  if (show && w) SetWindowTextA(w, "KATAZUKE - END");
}

void QuitAfterError() {
  ProgramRegWriteStringFlush("AbnormalTerminateFlg", "0");
  RestoreMciExtensions();
  DoKatazuke();
  PostQuitMessage(0);
}

BOOL NotifyStartupWindow(HWND window, LPARAM) {
  char title[2048];
  GetWindowTextA(window, title, sizeof title);
  if (SjisStrICmp(title, g_notice_target) == 0) SendMessageA(window, WM_OVRANI_STARTUP_NOTICE, 0, 0);
  return 1;
}

void ReceivePeerNotice(const TPeerMessage& notice) {
  const char* saved = g_notice_target;
  g_notice_target = notice.title.c_str();
  EnumWindows(&NotifyStartupWindow, 0);
  g_notice_target = saved;
}

void RestoreAtExit() {
  if (g_screen_saver_inhibited) PlatformInhibitScreenSaver(false);
  g_screen_saver_inhibited = false;
  if (g_joined_viewers && GetMainWindow()) ChangeClipboardChain(GetMainWindow(), GetClipboardNextViewer());
  g_joined_viewers = false;
}

void RunProgram(const std::vector<std::string>& arguments, const TStartupPlatform& platform) {
  g_platform = platform;
  if (!g_hooks.update_menu_state) g_hooks.update_menu_state = &UpdateMenuState;
  MenuCommandHooks().stop_movie = g_hooks.stop_movie;
  MenuCommandHooks().is_full_screen = &IsFullScreen;
  MenuCommandHooks().switch_screen_mode = &SwitchScreenMode;
  MenuCommandHooks().about_dialog_proc = &AboutDialogProc;
  MenuCommandHooks().support_dialog_proc = &SupportDialogProc;
  MenuCommandHooks().open_screen_option = &OpenScreenOption;
  // The settings dialogs, from the menu and from the built-ins; the screen
  // options give the all-in-one dialog its screen page.
  MenuCommandHooks().open_speed_config = &OpenSpeedConfig;
  MenuCommandHooks().open_volume_config = &OpenVolumeConfig;
  MenuCommandHooks().open_select_font = &OpenSelectFont;
  MenuCommandHooks().open_voice_setup = &OpenVoiceSetup;
  MenuCommandHooks().open_extra_setup = &OpenExtraSetup;
  g_system_hooks.open_speed_config = &OpenSpeedConfig;
  g_system_hooks.open_volume_config = &OpenVolumeConfig;
  g_system_hooks.build_preview_font = &BuildPreviewFont;
  g_system_hooks.open_config_all = &OpenConfigAll;
  g_system_hooks.open_select_font = &OpenSelectFont;
  g_config_dialog_hooks.screen_page_proc = &ScreenOptionPageProc;
  g_command_line = JoinArguments(arguments);
  PlatformSelectBackend(platform.backend);
  g_stream_steps_with_frames = platform.backend == TBackend::Headless && ClockIsVirtual();
  if (g_stream_steps_with_frames) StreamUseManualThread(true);
  // Step 1.
  AddExitHook(&RestoreAtExit);
  RegisterResources();
  g_discard_cache = 0;
  SRand(timeGetTime());
  CrcInitTables();
  SetEnvReleaseModeSource(&ReleaseModeSource);
  SetPackScanPump(&PumpForScan);
  if (!platform.game_folder.empty()) {
    std::string sjis;
    if (Utf8ToSjis(platform.game_folder, &sjis)) SetPackPrefix(sjis.c_str());
    SetSaveFolderCurrent(platform.game_folder);
  }
  SetObjectSource(TObjectSource{&QueryObjectFile, &ReadObjectFile, &MountScenarioPacksForObject});

  // Steps 2 to 5.
  FindKeyFile();
  // The key file and its "#chain" files open through Ffopen, whose Retry box
  // reports a chained file that is missing.
  LoadEnvFile(kEnvFileName);
  // The game's own key for its scrambled script objects.
  SetScriptObjectKey(static_cast<uint32_t>(GetEnvObjectKey()));
  TSaveFolderKeys keys;
  keys.release_mode = Release() ? 1 : 0;
  keys.save_to_mydoc = GetEnvSaveToMyDoc();
  keys.inst_fol = GetEnvInstFol();
  keys.inst_to = GetEnvInstTo();
  SetupSaveFolders(keys);
  // Step 6: the start-up notice, to this copy's windows and to every running
  // copy of the same game (docs/peers.md).
  snprintf(g_notice_text, sizeof g_notice_text, "%s スタートアップ", GetEnvTitleBar());
  EnumWindows(&NotifyStartupWindow, 0);
  TPeerMessage notice;
  notice.msg = WM_OVRANI_STARTUP_NOTICE;
  notice.title = g_notice_text;
  PeerSendToAll(GetEnvRegGlobal(), GetEnvRegLocal(), notice);

  // Steps 7 to 11. A copy that runs hears the notices of later starts.
  SingleInstance();
  PeerListen(GetEnvRegGlobal(), GetEnvRegLocal(), &ReceivePeerNotice);
  ProgramRegWriteStringFlush("AbnormalTerminateFlg", "1");
  OverrideMciMpeg();
  if (g_hooks.set_stretch_mode) g_hooks.set_stretch_mode(GetEnvFreeFixClientArea());
  if (!Release()) ShowNameCache(nullptr, "NAMECACHE");
  MountGamePacks(GetEnvCacheFolder());
  CloseNameCache();
  timeBeginPeriod(1);
  if (g_hooks.set_after_window_hook) g_hooks.set_after_window_hook(&SetTopmost);

  // Steps 12 to 15.
  int client_w = GetEnvClientWidth();
  int client_h = GetEnvClientHeight();
  // A size from the key file beyond what can be presented is never tried.
  if (client_w > kClientSideMax || client_h > kClientSideMax) WindowCannotBeMade();
  RegisterMainWindowClass(GetMainMenuName());
  AddWindowHandler(g_hooks.main_message_handler ? g_hooks.main_message_handler : &MainMessageHandler);
  SetScreenPage(nullptr);
  PageStoreInit();
  SetInputLinks(StartupInputLinks());
  // The settings choose the pad (JoyUse, read with the menu keys below).
  SetRegJoystickHook(&UseJoystickDevice);
  LinkRunControl();
  ResetInput();
  SetCapsLock(0);
  DWORD style = GetEnvFreeFixClientArea() ? WS_OVERLAPPEDWINDOW
                                          : (WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
  int saved_mode = 0;
  HWND window = CreateTheWindow(client_w, client_h, style, &saved_mode);

  // Steps 16 to 20.
  if (IsDevelopmentExtras() && g_hooks.status_bar_create) {
    g_hooks.status_bar_create();
    if (GetStatusBar())
      StatusBarSetText(
          "ヘルプ -> バージョン情報で変数のウオッチが可能です　↑この部分にゴミが出るのはデバッグモードでの仕様です。製品では大丈夫です");
  }
  ReadMenuKeys();
  if (!GetEnvLoadSaveDisable() && g_hooks.build_font_caches) g_hooks.build_font_caches();
  EnsureDirectSound();
  if (g_hooks.debugger_link_start) g_hooks.debugger_link_start(g_command_line.c_str());
  if (GetEnvChuableMenu()) KeepMainMenuAside();
  ShowWindow(window, SW_SHOWDEFAULT);
  if (g_hooks.update_menu_state) g_hooks.update_menu_state();

  // Steps 21 to 27.
  if (g_hooks.screen_layer_setup)
    g_hooks.screen_layer_setup(client_w, client_h, !GetEnvForceDistribute() && !Release() ? 1 : 0);
  SetErrorExitHook(&QuitAfterError);
  if (g_hooks.install_screen_hooks) g_hooks.install_screen_hooks();
  UpdateWindow(window);
  SetTopmostFlag(GetTopmost());
  SetTopmost(-1);
  // The display stays awake for this process only; the user's own screen
  // saver setting is never touched.
  PlatformInhibitScreenSaver(true);
  g_screen_saver_inhibited = true;
  SetTimer(window, kForegroundTimerId, 100, nullptr);
  if (GetEnvEraseOnSpace()) SetSpaceKeyRole(1);
  std::string editor;
  if (ReadFastReadSecond(Release() ? 1 : 0, GetRegEditor(), &editor)) SetRegEditor(editor.c_str());
  LoadUserSettings();
  SetFastMode(ProgramRegReadInt("FastModeFlg_AR", GetFastMode()));
  ImgCacheSetBudget(ImageCacheBudgetForFree(GetFreePhysMemory()));
  SetScreenPage(PageCreate32Clear(client_w, client_h, 1));
  if (g_hooks.reapply_screen_mode) g_hooks.reapply_screen_mode();

  // Steps 28 and 29, then the outer loop.
  RunInitialisation();
  ApplyStartScreenMode(saved_mode);
  OuterLoop();
}

namespace {
// What a headless run played, for the tests: written when the program ends.
void SaveAudioCapture() {
  if (!AudioNullSaveCapture(g_audio_capture.c_str())) fprintf(stderr, "cannot write %s\n", g_audio_capture.c_str());
}

std::string g_dump_frame_path;

// A presented frame as a binary PPM file (the picture a player would have
// seen), for tests that check the screen from outside the process.
void WritePresentedFrame(const std::string& path) {
  std::vector<uint32_t> pixels;
  int32_t w = 0, h = 0;
  if (!PresenterReadFrame(GetMainWindow(), &pixels, &w, &h)) return;
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return;
  fprintf(f, "P6\n%d %d\n255\n", w, h);
  std::vector<uint8_t> rgb;
  rgb.reserve(pixels.size() * 3);
  for (uint32_t p : pixels) {
    rgb.push_back(static_cast<uint8_t>(p >> 16));
    rgb.push_back(static_cast<uint8_t>(p >> 8));
    rgb.push_back(static_cast<uint8_t>(p));
  }
  fwrite(rgb.data(), 1, rgb.size(), f);
  fclose(f);
}

// A headless run's last presented frame, written at exit.
void DumpPresentedFrame() {
  if (!g_dump_frame_path.empty()) WritePresentedFrame(g_dump_frame_path);
}

std::string g_clipboard_out;

// What another program would find on the clipboard at the end of a headless
// run (UTF-8), for tests that check it from outside the process.
void SaveClipboardText() {
  FILE* f = fopen(g_clipboard_out.c_str(), "wb");
  if (!f) return;
  const std::string text = HeadlessClipboardAsDesktopSees();
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);
}

// The input script of a headless run; false after telling why it is not one.
bool ReadInputScript(const char* path, std::vector<TScriptedInput>* events) {
  FILE* f = fopen(path, "rb");
  if (!f) {
    fprintf(stderr, "cannot read %s\n", path);
    return false;
  }
  std::string text;
  char buf[4096];
  size_t got;
  // One byte beyond the limit is enough to refuse a script too long.
  while ((got = fread(buf, 1, sizeof buf, f)) > 0 && text.size() <= kInputScriptMaxBytes) text.append(buf, got);
  fclose(f);
  std::string error;
  if (ParseInputScript(text.data(), text.size(), events, &error)) return true;
  fprintf(stderr, "%s: %s\n", path, error.c_str());
  return false;
}

// A headless run has nobody to show boxes to: they go to stderr at the end.
void PrintHeadlessBoxes() {
  for (const THeadlessBox& b : HeadlessBoxes())
    fprintf(stderr, "%s: %s\n", SjisToUtf8(b.caption).c_str(), SjisToUtf8(b.text).c_str());
}
}  // namespace

int OvraniMain(int argc, char** argv) {
  TStartupPlatform platform;
  std::vector<std::string> args(argv, argv + argc);
  std::vector<THeadlessFileAnswer> dialog_answers;
  std::vector<int> box_answers;
  std::vector<TDialogUserAction> dialog_actions;
  std::vector<TMenuUserAction> menu_actions;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--headless") == 0) platform.backend = TBackend::Headless;
    if (strncmp(argv[i], "--frames=", 9) == 0) platform.close_after_frames = atoi(argv[i] + 9);
    if (strcmp(argv[i], "--frame-limit-fails") == 0) platform.frame_limit_fails = true;
    if (strncmp(argv[i], "--audio-capture=", 16) == 0) g_audio_capture = argv[i] + 16;
    if (strncmp(argv[i], "--dump-frame=", 13) == 0) {
      // PATH writes the last frame at exit; PATH@N the frame of pump N.
      const std::string value = argv[i] + 13;
      const size_t at = value.rfind('@');
      const char* digits = at == std::string::npos ? "" : value.c_str() + at + 1;
      if (*digits != '\0' && strspn(digits, "0123456789") == strlen(digits)) {
        g_frame_dumps.emplace_back(atoi(digits), value.substr(0, at));
      } else {
        g_dump_frame_path = value;
      }
    }
    if (strncmp(argv[i], "--input=", 8) == 0 && !ReadInputScript(argv[i] + 8, &platform.input)) return 2;
    if (strncmp(argv[i], "--key=", 6) == 0) {
      char* end = nullptr;
      const long vk = strtol(argv[i] + 6, &end, 0);
      if (end && *end == '@') platform.keys.emplace_back(atoi(end + 1), static_cast<int>(vk));
    }
    if (strncmp(argv[i], "--menu=", 7) == 0) {
      char* end = nullptr;
      const long id = strtol(argv[i] + 7, &end, 0);
      if (end && *end == '@') platform.menu_commands.emplace_back(atoi(end + 1), static_cast<int>(id));
    }
    if (strncmp(argv[i], "--box-answer=", 13) == 0) box_answers.push_back(atoi(argv[i] + 13));
    // The menus opened in the run (F10, Alt or a press on the bar) choose
    // these commands, one a menu, in order.
    if (strncmp(argv[i], "--menu-choose=", 14) == 0)
      menu_actions.push_back(MenuUserChoose(static_cast<UINT>(strtoul(argv[i] + 14, nullptr, 0))));
    if (strncmp(argv[i], "--dialog-click=", 15) == 0) dialog_actions.push_back(DialogUserClick(atoi(argv[i] + 15)));
    // ID:N chooses item N of a combo box or list; ID:0 or ID:1 sets a check box.
    if (strncmp(argv[i], "--dialog-select=", 16) == 0 || strncmp(argv[i], "--dialog-check=", 15) == 0) {
      const bool select = argv[i][9] == 's';
      char* end = nullptr;
      const long id = strtol(argv[i] + (select ? 16 : 15), &end, 0);
      if (end && *end == ':') {
        const int value = atoi(end + 1);
        dialog_actions.push_back(select ? DialogUserSelect(static_cast<int>(id), value)
                                        : DialogUserCheck(static_cast<int>(id), value != 0));
      }
    }
    if (strncmp(argv[i], "--dialog-key=", 13) == 0)
      dialog_actions.push_back(DialogUserKey(static_cast<int>(strtol(argv[i] + 13, nullptr, 0))));
    if (strncmp(argv[i], "--dialog-text=", 14) == 0) {
      char* end = nullptr;
      const long id = strtol(argv[i] + 14, &end, 0);
      std::string sjis;
      if (end && *end == ':' && Utf8ToSjis(end + 1, &sjis)) dialog_actions.push_back(DialogUserText(static_cast<int>(id), sjis));
    }
    if (strncmp(argv[i], "--clipboard=", 12) == 0) HeadlessDesktopSetsClipboard(argv[i] + 12);
    if (strncmp(argv[i], "--clipboard-out=", 16) == 0) g_clipboard_out = argv[i] + 16;
    if (strncmp(argv[i], "--save-dialog=", 14) == 0) {
      THeadlessFileAnswer answer;
      if (strcmp(argv[i] + 14, "-") != 0) {
        // Engine text: the path as Shift-JIS.
        answer.answer = Utf8ToSjis(argv[i] + 14, &answer.path) ? TFileDialogAnswer::Chosen : TFileDialogAnswer::Failed;
      }
      dialog_answers.push_back(answer);
    }
  }
  HeadlessQueueFileDialogAnswers(dialog_answers);
  HeadlessQueueBoxAnswers(box_answers);
  HeadlessQueueDialogActions(dialog_actions);
  if (!menu_actions.empty()) HeadlessQueueMenuActions(menu_actions);
  if (platform.backend == TBackend::Headless) {
    if (!g_clipboard_out.empty()) AddExitHook(&SaveClipboardText);
    ClockUseVirtual();
    if (platform.close_after_frames == 0) platform.close_after_frames = 600;
    AddExitHook(&PrintHeadlessBoxes);
    if (!g_audio_capture.empty()) {
      AudioNullCapture(true);
      AddExitHook(&SaveAudioCapture);
    }
    AddExitHook(&DumpPresentedFrame);
  }
  RunProgram(args, platform);
}
