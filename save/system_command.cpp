#include "save/system_command.h"

#include "files/registry.h"
#include "save/save_file.h"
#include "save/save_hooks.h"
#include "save/slots.h"
#include "vm/events.h"
#include "vm/thread.h"
#include "vm/value.h"

namespace {

constexpr uint32_t kInterruptHook = 0x42629F01;
constexpr int kOwnSystemMode = 9999;  // the script entered the mode by itself

struct TCommandState {
  int pending = 0;
  int last = 0;
  int mode = 0;
  int interrupt = 0;
  void* parked = nullptr;  // the click regions of the thread that entered the mode
  int32_t parked_owner = 0;
};
TCommandState g_cmd;

int RunLoadByDialog() { return LoadByDialog() != 0 ? 1 : 0; }
int RunSaveByDialog() {
  SaveByDialog();
  return 0;
}
int RunQuickLoad() { return QuickLoad(); }
int RunQuickSave() {
  QuickSave();
  return 0;
}

const TSystemCommandRow kCommands[] = {
    {1, 0xAAF02220, nullptr, false},  // the load screen
    {2, 0, RunLoadByDialog, false},
    {3, 0x7CE76169, nullptr, false},  // the save screen
    {4, 0, RunSaveByDialog, false},
    {5, 0, RunQuickLoad, false},
    {6, 0, RunQuickSave, false},
    {91, 0x5399D3AF, nullptr, false},
    {92, 0x57B19BF8, nullptr, false},  // full screen, when the script decides screen modes
    {93, 0xAD050BFF, nullptr, false},  // window mode, likewise
    {94, 0xEDF9F4F1, nullptr, true},   // wide mode, with the WideMode value
    {95, 0x4A6BF175, nullptr, false},  // close requested
    {96, 0x5CF65741, nullptr, false},
    {97, 0x2BF167D7, nullptr, false},
    {98, 0xCA908215, nullptr, false},
    {99, 0x24B05F59, nullptr, false},  // the configuration screen
};

void FreeRegions(void* list) {
  if (list != nullptr && g_save_hooks.free_click_regions) g_save_hooks.free_click_regions(list);
}

void FreeParked() {
  FreeRegions(g_cmd.parked);
  g_cmd.parked = nullptr;
  g_cmd.parked_owner = 0;
}

}  // namespace

const TSystemCommandRow* SystemCommandRows(int* count) {
  *count = static_cast<int>(sizeof kCommands / sizeof kCommands[0]);
  return kCommands;
}

int PrepareSystemCommand(int number) {
  if (number == g_cmd.mode) return 0;
  g_cmd.interrupt = 1;
  return 1;
}

void RequestSystemCommand(int number) {
  if (g_save_hooks.stop_movie) g_save_hooks.stop_movie();
  bool locked = g_save_hooks.is_input_locked && g_save_hooks.is_input_locked();
  if (locked && (number < 92 || number > 95)) return;
  g_cmd.pending = number;
}

void ClearSystemCommand() {
  g_cmd.pending = 0;
  g_cmd.interrupt = 0;
}

void NotifySystemModeInterrupt() {
  if (!g_cmd.interrupt) return;
  if (g_cmd.mode != 0) RaiseEvent(kInterruptHook, 0, 0);
  g_cmd.interrupt = 0;
}

int RunSystemCommand() {
  if (g_cmd.mode != 0 || g_cmd.pending == 0) return 0;
  int number = g_cmd.pending;
  int load = 0;
  for (const TSystemCommandRow& row : kCommands) {
    if (row.number != number) continue;
    if (row.run != nullptr) {
      load = row.run();
    } else if (row.passes_wide_mode) {
      // The value travels on a thread's stack; the pass may have freed the
      // thread that ran last.
      if (g_cur_thread == nullptr) SetCurrentThread(GetThreadList());
      if (g_cur_thread != nullptr) {
        PushInt(ProgramRegReadInt("WideMode", 0));
        RaiseEvent(row.hook, 1, 0);
      }
    } else {
      RaiseEvent(row.hook, 0, 0);
    }
    break;
  }
  g_cmd.last = number;
  g_cmd.pending = 0;
  return load;
}

int GetLastSystemCommand() { return g_cmd.last; }
int GetPendingSystemCommand() { return g_cmd.pending; }
int GetSystemMode() { return g_cmd.mode; }

int CanSaveNow() {
  const TSaveState& s = SaveState();
  return s.snapshot_taken && s.save_menu_enabled ? 1 : 0;
}

void EnterSystemMode(TThread* caller) {
  g_cmd.mode = g_cmd.last != 0 ? g_cmd.last : kOwnSystemMode;
  g_cmd.last = g_cmd.pending = g_cmd.interrupt = 0;
  if (g_save_hooks.hide_movie_window) g_save_hooks.hide_movie_window();
  if (caller == nullptr) return;
  // Entering twice would lose the first parked list: it is freed.
  FreeParked();
  g_cmd.parked = caller->click_regions;
  g_cmd.parked_owner = caller->id;
  caller->click_regions = nullptr;
}

void LeaveSystemMode(TThread* caller) {
  g_cmd.mode = 0;
  if (g_save_hooks.show_movie_window) g_save_hooks.show_movie_window();
  g_cmd.last = 0;
  if (caller != nullptr) {
    FreeRegions(caller->click_regions);
    caller->click_regions = nullptr;
  }
  // The parked regions go back to the thread they came from; their
  // callbacks are that thread's. Without it they are freed.
  TThread* owner = g_cmd.parked != nullptr ? FindThread(g_cmd.parked_owner) : nullptr;
  if (owner == nullptr) {
    FreeParked();
    return;
  }
  FreeRegions(owner->click_regions);
  owner->click_regions = g_cmd.parked;
  g_cmd.parked = nullptr;
  g_cmd.parked_owner = 0;
}

void EndSystemModeForLoad() {
  g_cmd.mode = 0;
  g_cmd.last = 0;
  FreeParked();
}

void ResetSystemCommands() {
  FreeParked();
  g_cmd = TCommandState{};
}
