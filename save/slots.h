// Save slots, the last slot and the ring of eight quick saves, as the player
// and the scripts see them. File names, inside the save folder:
//   slot below 0, or 10001: "savedata\ovrani_last.sav"
//   slot 0 to 9999:          "savedata\ovrani_%04d.sav"
//   any other slot:          "savedata\ovrani_quick%d.sav", index
//                            (QuickNum - slot + 10011) remainder 8
// so 10003 is the newest quick save and 10010 the oldest of the ring.
#pragma once
#include <string>

constexpr int kLastSlot = 10001;
constexpr int kQuickSaveCount = 8;

// The registry value QuickNum: the index 0-7 of the newest quick save (a
// value from outside that range counts modulo 8).
int GetQuickNum();
// Engine file names (Shift-JIS, relative to the save folder) and OS paths.
std::string SlotFileName(int slot);
std::string NumberedSlotFileName(int slot);  // always the four-digit form
std::string QuickSaveFileName(int index);
std::string SaveOsPath(const std::string& file_name);

// Asks (when the setting QuicksaveFailsafe is on), writes the next quick
// save, and only once it is written advances QuickNum and shows
// "クイックセーブしました". 1 when saved.
int QuickSave();
// Asks (when QuickloadFailsafe is on) and requests the load of the newest
// quick save after checking all of it; "クイックセーブされていません" for a
// missing file, "ロードに失敗しました" for one that fails a check. 1 when the
// load is requested (run state 2).
int QuickLoad();
// The open dialog; a chosen file that passes the checks becomes the load:
// -1 requested, 0 cancelled or refused.
int LoadByDialog();
// The save dialog: 0 saved, -1 cancelled or not written.
int SaveByDialog();
// The request of a load from a file: checks all of it, then load path, run
// state 2, the just-loaded flag and both enable flags. False (nothing
// changed) when the file fails.
bool RequestLoadOf(const std::string& os_path);

// The slot file's comment ("" when missing or not a save), its last-write
// time as local "YY/MM/DD hh:mm:ss" ("" when missing, short or not a save),
// and the comment replaced in place keeping the file's time.
std::string ReadSlotComment(int slot);
std::string ReadSlotDate(int slot);
void WriteSlotComment(int slot, const char* text);
// save_slot_copy and save_slot_delete, on the four-digit names.
void CopySlot(int from, int to);
void DeleteSlot(int slot);
