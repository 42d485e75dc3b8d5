/*
 * Turns slot numbers into save file names and carries out what the player or a script asks of
 * those files. Saving goes from a name through SaveOsPath to WriteSaveFile, while both ways of
 * loading end in RequestLoadOf, which only records the path and sets the run state; nothing is
 * restored here. The comment, date, copy and delete routines work on the files directly and leave
 * the snapshot alone. QuickNum in the registry is what ties successive quick saves together.
 */
#include "save/slots.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "files/msgbox.h"
#include "files/registry.h"
#include "files/save_folder.h"
#include "files/user_settings.h"
#include "platform/file_replace.h"
#include "save/save_file.h"
#include "save/save_hooks.h"
#include "vm/interpreter.h"
#include "vm/run_control.h"

namespace {

bool HasSaveMagic(const std::string& bytes) {
  // The comparison takes in the closing NUL, so a longer text that merely starts with the same 15
  // characters does not match.
  return bytes.size() >= sizeof kSaveMagic && memcmp(bytes.data(), kSaveMagic, sizeof kSaveMagic) == 0;
}

std::string Format(const char* format, int n) {
  char name[64];
  snprintf(name, sizeof name, format, n);
  return name;
}

}  // namespace

int GetQuickNum() {
  int q = RegTableInt("QuickNum") % kQuickSaveCount;
  // The remainder of a negative value is negative: a stored -3 gives -3 here and becomes 5.
  return q < 0 ? q + kQuickSaveCount : q;
}

std::string SlotFileName(int slot) {
  // With QuickNum 2, slot 10003 gives 10 % 8 = 2, the newest file, and slot 10010 gives 3 % 8 = 3,
  // the one QuickSave overwrites next.
  if (slot < 0 || slot == kLastSlot) return "savedata\\ovrani_last.sav";
  if (slot <= 9999) return NumberedSlotFileName(slot);
  // The remainder takes the dividend's sign, as it always has.
  return QuickSaveFileName((GetQuickNum() - slot + 10011) % kQuickSaveCount);
}

// Four digits is the minimum width: 7 gives ovrani_0007.sav, but 10001 gives ovrani_10001.sav, so
// this form never names the last slot or a quick save.
std::string NumberedSlotFileName(int slot) { return Format("savedata\\ovrani_%04d.sav", slot); }
std::string QuickSaveFileName(int index) { return Format("savedata\\ovrani_quick%d.sav", index); }
// Each path is its own copy: the prefixed name comes from a shared buffer.
std::string SaveOsPath(const std::string& file_name) { return SaveFolderOsPath(file_name.c_str()); }

int QuickSave() {
  if (GetQuicksaveFailsafe() != 0 && !MsgBoxQuestion("クイックセーブします。よろしいですか？")) return 0;
  // After index 7 the ring goes on at 0. QuickNum is stored after the write, so a failed save
  // leaves QuickLoad on the previous file.
  int index = (GetQuickNum() + 1) % kQuickSaveCount;
  if (!WriteSaveFile(SaveOsPath(QuickSaveFileName(index)))) return 0;
  SaveState().just_loaded = 0;
  ProgramRegWriteInt("QuickNum", index);
  MsgBoxNotice("クイックセーブしました");
  return 1;
}

bool RequestLoadOf(const std::string& os_path) {
  // The check comes before any assignment, so a refused file leaves an earlier load path and the
  // flags as they were.
  if (!CheckSaveFile(os_path)) return false;
  TSaveState& s = SaveState();
  s.load_path = os_path;
  s.just_loaded = 1;
  s.save_enabled = 1;
  s.save_menu_enabled = 1;
  SetRunState(kRunLoadGame);
  return true;
}

int QuickLoad() {
  std::string path = SaveOsPath(QuickSaveFileName(GetQuickNum()));
  if (GetQuickloadFailsafe() != 0 && !MsgBoxQuestion("クイックロードします。よろしいですか？")) return 0;
  // A missing file is told apart here because RequestLoadOf answers false for it just as for a
  // damaged one.
  if (access(path.c_str(), F_OK) != 0) {
    MsgBoxNotice("クイックセーブされていません");
    return 0;
  }
  if (!RequestLoadOf(path)) {
    MsgBoxNotice("ロードに失敗しました");
    return 0;
  }
  return 1;
}

int LoadByDialog() {
  std::string path;
  if (!g_save_hooks.open_dialog || !g_save_hooks.open_dialog(&path, GetSaveComment())) return 0;
  return RequestLoadOf(path) ? -1 : 0;
}

int SaveByDialog() {
  std::string path;
  if (!g_save_hooks.save_dialog || !g_save_hooks.save_dialog(&path, GetSaveComment())) return -1;
  bool written = WriteSaveFile(path);
  // Once a path is chosen the flag clears whatever the write returned; a cancelled dialog leaves
  // it set.
  SaveState().just_loaded = 0;
  return written ? 0 : -1;
}

std::string ReadSlotComment(int slot) {
  std::string head;
  if (!ReadOsFilePrefix(SaveOsPath(SlotFileName(slot)), kSaveHeaderSize, &head) || !HasSaveMagic(head)) return "";
  const TFieldPlace& f = SaveFieldPlace(TSaveField::Comment);
  if (head.size() < static_cast<size_t>(f.offset)) return "";
  const char* text = head.data() + f.offset;
  // The length is limited by the bytes read as well as by the field: 100 bytes read leave room for
  // 84, and a full header for at most 511, even without a NUL.
  size_t room = head.size() - static_cast<size_t>(f.offset);
  return std::string(text, strnlen(text, room < static_cast<size_t>(f.size - 1) ? room : f.size - 1));
}

std::string ReadSlotDate(int slot) {
  std::string path = SaveOsPath(SlotFileName(slot));
  std::string head;
  int64_t ns = 0;
  // The magic is all that is read of the contents; the date comes from the file system, in
  // nanoseconds.
  if (!ReadOsFilePrefix(path, sizeof kSaveMagic, &head) || !HasSaveMagic(head) || !OsFileWriteTime(path, &ns)) return "";
  time_t t = static_cast<time_t>(ns / 1000000000);
  struct tm local;
  if (localtime_r(&t, &local) == nullptr) return "";
  char text[64];
  snprintf(text, sizeof text, "%02d/%02d/%02d %02d:%02d:%02d", local.tm_year % 100, local.tm_mon + 1, local.tm_mday,
           local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

void WriteSlotComment(int slot, const char* text) {
  std::string path = SaveOsPath(SlotFileName(slot));
  std::string bytes;
  int64_t mtime = 0;
  // The whole file is needed because it is written back whole, and the header size test guarantees
  // that the 512-byte field lies inside it.
  if (!ReadWholeOsFile(path, &bytes) || bytes.size() < static_cast<size_t>(kSaveHeaderSize) || !HasSaveMagic(bytes) ||
      !OsFileWriteTime(path, &mtime))
    return;
  const TFieldPlace& f = SaveFieldPlace(TSaveField::Comment);
  PutSaveComment(reinterpret_cast<uint8_t*>(bytes.data()) + f.offset, text);
  // The slot keeps its time, so lists sorted by date stay as they were.
  ReplaceFile(path, bytes.data(), bytes.size(), &mtime);
}

void CopySlot(int from, int to) {
  std::string source = SaveOsPath(NumberedSlotFileName(from));
  std::string target = SaveOsPath(NumberedSlotFileName(to));
  std::string bytes;
  int64_t mtime = 0;
  // The bytes are copied without a look at the magic, and the time goes with them, so ReadSlotDate
  // shows the same date for both slots.
  if (!ReadWholeOsFile(source, &bytes) || !OsFileWriteTime(source, &mtime)) {
    // Copying a slot that holds nothing leaves nothing.
    unlink(target.c_str());
    return;
  }
  if (source == target) return;
  ReplaceFile(target, bytes.data(), bytes.size(), &mtime);
}

void DeleteSlot(int slot) { unlink(SaveOsPath(NumberedSlotFileName(slot)).c_str()); }
