// The save family of built-ins: save points and the switches that allow
// saving, slots, comments and dates, thumbnails, the system mode and the
// seen-name registry.
#include <cstdio>
#include <ctime>
#include <string>

#include "files/msgbox.h"
#include "graphics/page.h"
#include "graphics/screen.h"
#include "save/save_dialogs.h"
#include "save/save_file.h"
#include "save/save_hooks.h"
#include "save/slots.h"
#include "save/system_command.h"
#include "save/system_file.h"
#include "save/thumbnail.h"
#include "vm/dispatch.h"
#include "vm/script_error.h"
#include "vm/thread.h"

namespace {

// The size of the call instruction (opcode, key, argument count) that a save
// point moves the saved position back over, so a loaded game runs it again.
constexpr int kBuiltinCallBytes = 8;

// The hook may be unset; the switch then changes without a menu update.
void RefreshMenu() {
  if (g_save_hooks.update_menu_state) g_save_hooks.update_menu_state();
}

// Any negative slot number stands for "last" as well.
bool IsLastSlot(int slot) { return slot < 0 || slot == kLastSlot; }

// Registered as Self, so it pushes its own result and removes its own arguments. The comment is
// set even when saving is off; the snapshot needs both switches, the one of save_point_arm and the
// one of save_enable.
int BiSavePoint(TArgs& a) {
  TSaveState& s = SaveState();
  if (a.argc >= 1) SetSaveComment(a.Str(1));
  if (s.save_enabled && s.save_menu_enabled) {
    TakeSaveSnapshot();
    // Only a save point on the main thread stands in the saved frames; on
    // another thread the main thread's saved position is where it waits.
    int32_t depth = static_cast<int32_t>(SaveHeaderWord(GetSaveHeader(), TSaveField::Depth));
    // The test against kBuiltinCallBytes keeps the position from going below zero; a position of
    // 120 becomes 112.
    if (s.snapshot_taken && g_cur_thread != nullptr && g_cur_thread->id == 0 && s.frames[depth].ip >= kBuiltinCallBytes)
      s.frames[depth].ip -= kBuiltinCallBytes;
  }
  PushInt(0);
  PopArguments(a.base, g_cur_frame->count, a.discard);
  return 0;
}

// This switch governs save_point alone; save_slot looks only at save_menu_enabled.
int BiSavePointArm(TArgs&) {
  SaveState().save_enabled = 1;
  return 0;
}

// Returns the earlier state, read before it is cleared, so a script can tell whether to arm it
// again.
int BiSavePointDisarm(TArgs&) {
  int was = SaveState().save_enabled;
  SaveState().save_enabled = 0;
  return was;
}

int BiSaveEnable(TArgs&) {
  SaveState().save_menu_enabled = 1;
  RefreshMenu();
  return 0;
}

int BiSaveDisable(TArgs&) {
  int was = SaveState().save_menu_enabled;
  // Changed before RefreshMenu, so that the hook finds the new state.
  SaveState().save_menu_enabled = 0;
  RefreshMenu();
  return was;
}

int BiSaveIsDisabled(TArgs&) { return SaveState().save_menu_enabled ? 0 : 1; }

// Returns -1 only when writing fails. A save that is skipped, because saving is disabled or the
// game was just loaded, gives 0 like a successful one.
int BiSaveSlot(TArgs& a) {
  TSaveState& s = SaveState();
  if (!s.save_menu_enabled) return 0;
  int slot = a.Int(1);
  if (IsLastSlot(slot) && s.just_loaded) {
    // The save point that runs again after a load must not write the game
    // just loaded back over "last".
    s.just_loaded = 0;
    // The flag is used up here, so the next save to "last" is written.
    return 0;
  }
  bool written = WriteSaveFile(SaveOsPath(SlotFileName(slot)));
  s.just_loaded = 0;
  return written ? 0 : -1;
}

// A refused request returns -1 and leaves the system mode and a playing movie alone; both are
// ended only once the load is accepted.
int BiLoadSlot(TArgs& a) {
  if (!RequestLoadOf(SaveOsPath(SlotFileName(a.Int(1))))) return -1;
  EndSystemModeForLoad();
  if (g_save_hooks.stop_movie) g_save_hooks.stop_movie();
  return 0;
}

int BiSaveByDialog(TArgs&) { return SaveByDialog(); }

int BiLoadSaveDialog(TArgs& a) {
  RunDialogHook();
  return RunLoadSaveDialog(a.Int(1), a.Int(2));
}
int BiLoadByDialog(TArgs&) { return LoadByDialog() != 0 ? 0 : -1; }

int BiSaveSlotCopy(TArgs& a) {
  CopySlot(a.Int(1), a.Int(2));
  return -1;
}

int BiSaveSlotDelete(TArgs& a) {
  DeleteSlot(a.Int(1));
  return -1;
}

int BiSaveGetComment(TArgs&) {
  PushString(GetSaveComment());
  return 0;
}

int BiSaveSlotGetComment(TArgs& a) {
  PushString(ReadSlotComment(a.Int(1)).c_str());
  return 0;
}

int BiSaveSlotSetComment(TArgs& a) {
  WriteSlotComment(a.Int(1), a.Str(2));
  return 0;
}

int BiSaveSlotGetDate(TArgs& a) {
  PushString(ReadSlotDate(a.Int(1)).c_str());
  return 0;
}

// Gives month/day/year and time with two digits each, or an empty string if the local time cannot
// be had. tm_mon counts from 0 and tm_year from 1900, so March 2024 (2 and 124) gives 03 and 24.
int BiGetDateTime(TArgs&) {
  time_t now = time(nullptr);
  struct tm t;
  char text[64] = "";
  if (localtime_r(&now, &t) != nullptr) {
    snprintf(text, sizeof text, "%02d/%02d/%02d %02d:%02d:%02d", t.tm_mon + 1, t.tm_mday, t.tm_year % 100, t.tm_hour,
             t.tm_min, t.tm_sec);
  }
  PushString(text);
  return 0;
}

// The third argument, a page, is optional; without it the screen is captured.
int BiSaveThumbnailCapture(TArgs& a) {
  const TPage* page = a.argc >= 3 ? PageFromHandle(a.Int(3)) : GetScreenPage();
  CaptureSaveThumbnail(page, a.Int(1), a.Int(2));
  return 0;
}

int BiSaveThumbnailDraw(TArgs& a) { return DrawSaveThumbnail(PageFromHandle(a.Int(1)), a.Int(2), a.Int(3)); }

int BiSaveSlotThumbnailDraw(TArgs& a) {
  return DrawSlotThumbnail(a.Int(1), PageFromHandle(a.Int(2)), a.Int(3), a.Int(4));
}

// Arguments 1 to 5 are the source page and rectangle, 6 to 8 the target page and position, 9 and
// 10 the size. The result is 0 in every case; bad pages are reported through ScriptError.
int BiMakeThumbnail(TArgs& a) {
  TPage* src = PageFromHandle(a.Int(1));
  TPage* dst = PageFromHandle(a.Int(6));
  if (src == nullptr || dst == nullptr) {
    ScriptError("make_thumbnail: 作成元ページが存在しません");
    return 0;
  }
  if (src->bitsPerPixel != 32 || dst->bitsPerPixel != 32) {
    ScriptError("make_thumbnail: 32Bitのみのサポートです");
    return 0;
  }
  TPageRect from{a.Int(2), a.Int(3), a.Int(4), a.Int(5)};
  int32_t tw = a.Int(9), th = a.Int(10);
  // Has to come before the buffer is made: a negative side cast to size_t would become a huge
  // size. Such a call ends without a script error.
  if (tw < 1 || th < 1 || tw > kPageMaxSide || th > kPageMaxSide) return 0;
  // Four bytes per pixel with no padding, so a row is tw * 4 bytes; 160 by 120 takes 76,800.
  std::string pixels(static_cast<size_t>(tw) * static_cast<size_t>(th) * 4, '\0');
  auto* out = reinterpret_cast<uint8_t*>(pixels.data());
  if (SampleThumbnail(src, from, tw, th, out, tw * 4)) DrawThumbnailPixels(out, tw, th, dst, a.Int(7), a.Int(8));
  return 0;
}

int BiSystemModeEnter(TArgs&) {
  EnterSystemMode(g_cur_thread);
  return 0;
}

int BiSystemModeLeave(TArgs&) {
  LeaveSystemMode(g_cur_thread);
  return 0;
}

int BiSeenNameTest(TArgs& a) { return SeenNameTest(a.Str(1)); }
int BiSeenNameAdd(TArgs& a) { return SeenNameAdd(a.Str(1)); }

// The kind has to match how the function answers: Int functions return their result, Standard ones
// push a string and return 0, and the Self one handles the stack itself.
const TBuiltinDef kSaveRows[] = {
    {"save_point", 0xF8004993, TBuiltinKind::Self, BiSavePoint},
    {"save_point_arm", 0x1BB47604, TBuiltinKind::Int, BiSavePointArm},
    {"save_point_disarm", 0x7C3B36C5, TBuiltinKind::Int, BiSavePointDisarm},
    {"save_enable", 0x4D849AA6, TBuiltinKind::Int, BiSaveEnable},
    {"save_disable", 0x44B5C4ED, TBuiltinKind::Int, BiSaveDisable},
    {"save_is_disabled", 0x4FFAB7C4, TBuiltinKind::Int, BiSaveIsDisabled},
    {"save_slot", 0x89018DD1, TBuiltinKind::Int, BiSaveSlot},
    {"load_slot", 0x3A3CA0F1, TBuiltinKind::Int, BiLoadSlot},
    {"save_by_dialog", 0x8F874E29, TBuiltinKind::Int, BiSaveByDialog},
    {"load_by_dialog", 0x3CBA6309, TBuiltinKind::Int, BiLoadByDialog},
    {"loadsave_dialog", 0x9AF10167, TBuiltinKind::Int, BiLoadSaveDialog},
    {"save_slot_copy", 0x490D6B50, TBuiltinKind::Int, BiSaveSlotCopy},
    {"save_slot_delete", 0x168EFCB7, TBuiltinKind::Int, BiSaveSlotDelete},
    {"save_get_comment", 0x4C99B0EA, TBuiltinKind::Standard, BiSaveGetComment},
    {"save_slot_get_comment", 0x65075141, TBuiltinKind::Standard, BiSaveSlotGetComment},
    {"save_slot_set_comment", 0x3474D65B, TBuiltinKind::Int, BiSaveSlotSetComment},
    {"save_slot_get_date", 0xA549E852, TBuiltinKind::Standard, BiSaveSlotGetDate},
    {"get_date_time", 0x8CD709F9, TBuiltinKind::Standard, BiGetDateTime},
    {"save_thumbnail_capture", 0x9143DC9E, TBuiltinKind::Int, BiSaveThumbnailCapture},
    {"save_thumbnail_draw", 0x89CE8C53, TBuiltinKind::Int, BiSaveThumbnailDraw},
    {"save_slot_thumbnail_draw", 0x78A6A112, TBuiltinKind::Int, BiSaveSlotThumbnailDraw},
    {"make_thumbnail", 0xE91B0504, TBuiltinKind::Int, BiMakeThumbnail},
    {"system_mode_enter", 0xC438BA98, TBuiltinKind::Int, BiSystemModeEnter},
    {"system_mode_leave", 0x3378635D, TBuiltinKind::Int, BiSystemModeLeave},
    {"seen_name_test", 0x99A5DE25, TBuiltinKind::Int, BiSeenNameTest},
    {"seen_name_add", 0xEB5CC468, TBuiltinKind::Int, BiSeenNameAdd},
};

}  // namespace

// A const at namespace scope is local to its file by default; extern makes the table visible to
// others. The count follows kSaveRows by itself.
extern const TBuiltinTable kSaveBuiltins = {"save", kSaveRows, sizeof kSaveRows / sizeof kSaveRows[0]};
