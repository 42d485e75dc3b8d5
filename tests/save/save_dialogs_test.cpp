// The load and save dialogs: the proposed file name and its full-width
// forms, the file dialog's folder, limits and refusals, the file browser
// confined to the game's and the user's folders, and the slot dialog's
// pages, rows, choices and preview over saves made by the save code.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "files/registry.h"
#include "files/save_folder.h"
#include "graphics/page.h"
#include "platform/clock.h"
#include "platform/dialog.h"
#include "platform/file_dialog.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "resources/resources.h"
#include "save/save_dialogs.h"
#include "save/thumbnail.h"
#include "save_fixture.h"

namespace {

// Drives the dialogs without a person: a test queues scripted answers or user actions, calls the
// dialog function, then checks its return value, the recorded boxes and dialogs, and whatever its
// lambdas copied out of the open window. Actions must be queued before the call, which comes back
// only once the dialog has closed. SaveSlotWith turns the loaded GAME object into real slot files,
// so the dialogs read what the save code wrote. The queues, the clock and the remembered folder
// outlive a single dialog, so the fixture resets them around each test.
class SaveDialogTest : public SaveTest {
 protected:
  void SetUp() override {
    SaveTest::SetUp();
    RegisterResources();
    Reset();
    // A saved frame is written as an object name and an offset into its code, so a save needs a
    // loaded object for the main frame to stand in.
    PutObject("GAME", ".lines 5\n.entry main\n.func \"$main@GLOBAL\" main\nmain:\n    nop.191\n    ret\n");
    object_ = LoadScriptObject("GAME");
    // With no folder remembered, the first file dialog of a test opens in savedata.
    ClearSaveDialogFolder();
    HeadlessClearFileDialogs();
    HeadlessClearDialogs();
    mkdir(Os("savedata").c_str(), 0755);
  }
  void TearDown() override {
    WallClockUseReal();
    HeadlessClearFileDialogs();
    HeadlessClearDialogs();
    PageFreeAll();
    SaveTest::TearDown();
  }
  // A save of the game standing in GAME with this comment (and a 4 x 2
  // thumbnail of one colour when asked) in slot `slot`.
  void SaveSlotWith(int slot, const char* comment, bool thumbnail = false) {
    // The frame, the comment and the two switches are set before TakeSaveSnapshot, because the
    // file is written from the snapshot and not from the running game.
    Main()->frames[0].ip = object_->code;
    SetCurrentThread(Main());
    SetSaveComment(comment);
    SaveState().save_enabled = SaveState().save_menu_enabled = 1;
    TakeSaveSnapshot();
    if (thumbnail) {
      // Twice the thumbnail's size each way, so each of the 4 x 2 thumbnail pixels comes from a 2
      // x 2 cell.
      TPage* src = PageCreate32Clear(8, 4, 0);
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
          uint8_t* p = PageRow(src, y) + 4 * x;
          // Bytes are in blue, green, red, alpha order: 0x30, 0x20, 0x10 read back as 0x102030 in
          // the preview check. One flat colour keeps that value unchanged by the reduction.
          p[0] = 0x30, p[1] = 0x20, p[2] = 0x10, p[3] = 0xFF;
        }
      CaptureSaveThumbnail(src, 4, 2);
      PageFree(src, 1);
    } else {
      // A null page drops a thumbnail left by an earlier call, so this save carries none.
      CaptureSaveThumbnail(nullptr, 0, 0);
    }
    // Index 8 is the separator right after the eight letters of "savedata"; it becomes a slash for
    // the host's file system. A failed ASSERT ends this helper only, not the test that called it.
    ASSERT_TRUE(WriteSaveFile(Os(SlotFileName(slot).replace(8, 1, "/"))));
  }
  std::vector<std::string> BoxTexts() {
    std::vector<std::string> t;
    for (const THeadlessBox& b : HeadlessBoxes()) t.push_back(b.text);
    return t;
  }
  // Reads one cell of the slot list. LVM_GETITEMTEXTA takes the row in wParam and the column from
  // iSubItem, where column 0 is the item's own text. The buffer starts empty, so a cell without
  // text gives "".
  static std::string Cell(HWND dialog, int row, int column) {
    char text[600] = "";
    LVITEMA item{};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    SendDlgItemMessageA(dialog, 1010, LVM_GETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return text;
  }
  static std::string Text(HWND dialog, int id) {
    char text[600] = "";
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
  }
  static bool OkEnabled(HWND dialog) { return IsWindowEnabled(GetDlgItem(dialog, IDOK)) != 0; }
  TScriptObject* object_ = nullptr;
};

// The proposed name, typed from the text's own example: 5 March 2016, 09:07.
TEST_F(SaveDialogTest, TheDefaultNameCarriesTheCommentAndTheLocalDate) {
  // A zone offset of 0 makes local time equal UTC, so the expected text does not depend on the
  // machine's time zone.
  WallClockFixZone(0);
  WallClockFixInstant(1457168820);  // 2016-03-05 09:07:00 UTC
  char name[kSaveDialogPathSize];
  MakeDefaultSaveName(name, "第一章");
  EXPECT_STREQ(name, "第一章（16年03月05日 09時07分）.sav");
  // Only the text before "㊥" is kept; the characters a file name cannot hold
  // become their full-width forms.
  MakeDefaultSaveName(name, "a/b?c㊥the rest");
  FullWidthFileName(name, sizeof name);
  EXPECT_STREQ(name, "a／b？c（16年03月05日 09時07分）.sav");
}

TEST_F(SaveDialogTest, EachCharacterAFileNameCannotHoldHasItsFullWidthForm) {
  // The backslash maps to the full-width yen sign and the apostrophe to a closing double quotation
  // mark, so not every pair is a character and its own wide twin. A full stop is left alone.
  const struct {
    const char* in;
    const char* out;
  } kCases[] = {{"\\", "￥"}, {"/", "／"}, {":", "："}, {",", "，"}, {";", "；"}, {"*", "＊"},
                {"?", "？"},  {"'", "”"},  {"<", "＜"}, {">", "＞"}, {"|", "｜"},
                // A two-byte character whose second byte is 0x5C stays whole.
                {"ソ", "ソ"}, {"a.b", "a.b"}};
  for (const auto& c : kCases) {
    // The text is converted in place, so the buffer needs room for one byte growing to two.
    char text[16];
    snprintf(text, sizeof text, "%s", c.in);
    FullWidthFileName(text, sizeof text);
    EXPECT_STREQ(text, c.out) << c.in;
  }
  // A text that grows past its buffer is cut at a character boundary.
  char small[6] = "a<b>";
  // Converted in full, "a<b>" needs 1 + 2 + 1 + 2 bytes and a NUL, 7 in a buffer of 6. A cut by
  // bytes alone would keep the first half of the last character; the right result stops after 4
  // bytes.
  FullWidthFileName(small, sizeof small);
  EXPECT_STREQ(small, "a＜b");
}

TEST_F(SaveDialogTest, TheFileDialogRemembersTheChosenFolderAndRefusesWhatItMust) {
  char out[kSaveDialogPathSize];
  const std::string base = GetSaveBaseFolder();
  mkdir(Os("games").c_str(), 0755);
  mkdir(Os("games/saves").c_str(), 0755);
  HeadlessQueueFileDialogAnswers({{TFileDialogAnswer::Chosen, base + "\\games\\saves\\one.sav"}});
  // The second argument is 1 for saving and 0 for loading. The result is 0 when a path was chosen
  // and 1 for a cancel, a failure or a refusal.
  ASSERT_EQ(RunSaveFileDialog(out, 1, "第一章"), 0);
  EXPECT_EQ(std::string(out), base + "\\games\\saves\\one.sav");
  ASSERT_EQ(HeadlessFileDialogs().size(), 1u);
  const TFileDialog& first = HeadlessFileDialogs()[0];
  EXPECT_EQ(first.folder, base + "\\savedata");
  EXPECT_EQ(first.title, "データに名前を指定してセーブ");
  EXPECT_EQ(first.filterName, "ゲームデータ (*.sav)");
  EXPECT_EQ(first.filterPattern, "*.sav");
  EXPECT_EQ(first.defaultExtension, "sav");
  EXPECT_NE(first.flags & kFileDialogOverwritePrompt, 0u);
  // Only the start is compared, since the clock is not fixed here and the rest of the name holds
  // the current date. rfind with position 0 is a "starts with" test.
  EXPECT_EQ(first.file.rfind("第一章（", 0), 0u);
  // The next dialog opens where the file was chosen; loading proposes no name.
  HeadlessQueueFileDialogAnswers({{TFileDialogAnswer::Cancelled, ""}});
  EXPECT_EQ(RunSaveFileDialog(out, 0, "第一章"), 1);
  ASSERT_EQ(HeadlessFileDialogs().size(), 2u);
  EXPECT_EQ(HeadlessFileDialogs()[1].folder, base + "\\games\\saves");
  EXPECT_EQ(HeadlessFileDialogs()[1].file, "");
  EXPECT_EQ(HeadlessFileDialogs()[1].title, "データの名前を指定してロード");
  // Neither a choice nor a cancel shows a message box.
  EXPECT_TRUE(HeadlessBoxes().empty());

  // A failure, a path of 192 bytes or more and a path outside the game's and
  // the user's folders are reported; none of them moves the folder.
  HeadlessQueueFileDialogAnswers({{TFileDialogAnswer::Failed, ""},
                                  {TFileDialogAnswer::Chosen, base + "\\" + std::string(200, 'x') + ".sav"},
                                  {TFileDialogAnswer::Chosen, "/etc/passwd"}});
  // Each call uses up one queued answer, in order. The 200 letters alone exceed the limit,
  // whatever the length of base.
  EXPECT_EQ(RunSaveFileDialog(out, 1, ""), 1);
  EXPECT_EQ(RunSaveFileDialog(out, 1, ""), 1);
  EXPECT_EQ(RunSaveFileDialog(out, 0, ""), 1);
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"エラーです", "ファイル名が長すぎます", "エラーです"}));
  EXPECT_EQ(std::string(GetSaveDialogFolder()), base + "\\games\\saves");
}

TEST_F(SaveDialogTest, SaveAndLoadByDialogGoThroughTheFileDialog) {
  LinkSaveDialogs();
  // This also leaves a snapshot behind, and SaveByDialog below writes named.sav from it without a
  // new save point.
  SaveSlotWith(1, "一");
  const std::string base = GetSaveBaseFolder();
  HeadlessQueueFileDialogAnswers({{TFileDialogAnswer::Chosen, base + "\\savedata\\named.sav"}});
  EXPECT_EQ(SaveByDialog(), 0);
  EXPECT_TRUE(CheckSaveFile(Os("savedata/named.sav")));
  HeadlessQueueFileDialogAnswers({{TFileDialogAnswer::Chosen, base + "\\savedata\\named.sav"}});
  // An accepted load gives -1, while a file that cannot be opened gives 0.
  EXPECT_EQ(LoadByDialog(), -1);
  // A file that does not exist cannot be opened.
  SetRunState(kRunOn);
  // The path lies inside an allowed folder, so it is the missing file that makes this load fail.
  HeadlessQueueFileDialogAnswers({{TFileDialogAnswer::Chosen, base + "\\savedata\\none.sav"}});
  EXPECT_EQ(LoadByDialog(), 0);
}

// The browser, driven by the scripted user: it lists the folder's saves and
// sub-folders, never leads out of its places, and a cancel changes nothing.
TEST_F(SaveDialogTest, TheFileBrowserStaysInsideItsPlaces) {
  SaveSlotWith(2, "二");
  mkdir(Os("savedata/sub").c_str(), 0755);
  WriteOs("savedata/notes.txt", "x");
  // A link to the file system's root, placed inside an allowed folder. Following it would lead
  // out, so it must be absent from the listing.
  ASSERT_EQ(symlink("/", Os("savedata/root").c_str()), 0);
  std::vector<std::string> listed;
  std::string folder_shown;
  // With no file dialog answer queued, the call below opens the browser window itself, and these
  // actions work on it.
  HeadlessQueueDialogActions({
      DialogUserCall(
          [&](HWND d) {
            // The window is gone once the call returns, so its texts are copied into locals while
            // it is open.
            folder_shown = Text(d, kFileDialogFolder);
            const int n = static_cast<int>(SendDlgItemMessageA(d, kFileDialogList, LVM_GETITEMCOUNT, 0, 0));
            for (int i = 0; i < n; ++i) {
              char text[300] = "";
              LVITEMA item{};
              item.pszText = text;
              item.cchTextMax = sizeof text;
              SendDlgItemMessageA(d, kFileDialogList, LVM_GETITEMTEXTA, static_cast<WPARAM>(i),
                                  reinterpret_cast<LPARAM>(&item));
              listed.push_back(text);
            }
          },
          kFileDialogTemplate),
      // A name that climbs out is refused, and the dialog stays open.
      DialogUserText(kFileDialogName, "..\\..\\evil", kFileDialogTemplate),
      DialogUserClick(IDOK, kFileDialogTemplate),
      DialogUserText(kFileDialogName, "ovrani_0002", kFileDialogTemplate),
      DialogUserClick(IDOK, kFileDialogTemplate),
  });
  char out[kSaveDialogPathSize];
  ASSERT_EQ(RunSaveFileDialog(out, 0, ""), 0);
  // The folder is shown without the path of the game's folder in front. Since savedata lies one
  // level below that, the listing starts with "..".
  EXPECT_EQ(folder_shown, "\\savedata");
  // No ".." at the top of a place, no link out of it, no file of another type.
  EXPECT_EQ(listed, (std::vector<std::string>{"..", "sub\\", "ovrani_0002.sav"}));
  std::string os;
  ASSERT_TRUE(SjisToOsPath(out, &os));
  // The name was typed without an extension and comes back with .sav. OsRealPath resolves links in
  // the test folder's own path, so both sides spell it the same way.
  EXPECT_EQ(os, OsRealPath(Os("savedata")) + "/ovrani_0002.sav");
  ASSERT_FALSE(HeadlessBoxes().empty());
  EXPECT_NE(HeadlessBoxes()[0].text.find("ファイル名が正しくありません"), std::string::npos);

  // Cancelled: nothing chosen, the remembered folder as it was.
  const std::string before = GetSaveDialogFolder();
  HeadlessQueueDialogActions({DialogUserClick(IDCANCEL, kFileDialogTemplate)});
  EXPECT_EQ(RunSaveFileDialog(out, 1, "x"), 1);
  EXPECT_EQ(std::string(GetSaveDialogFolder()), before);
}

TEST_F(SaveDialogTest, SlotRowsMapToTheirSlots) {
  const struct {
    int base, row, slot;
  } kCases[] = {{101, 0, 101}, {101, 9, 110}, {301, 3, 304}, {1001, 9, 1010},
                {1101, 0, 10001}, {1101, 1, 1102}, {1101, 2, 10003}, {1101, 9, 10010}};
  // On ordinary pages the slot is base + row, so 301 and 3 give 304. On the page at 1101 it is
  // 10001 + row, except for row 1, which gives 1102 and is the blank row of the list.
  for (const auto& c : kCases) EXPECT_EQ(LoadSaveDialogSlot(c.base, c.row), c.slot) << c.base << " " << c.row;
}

TEST_F(SaveDialogTest, TheSlotDialogListsItsPageAndLoadsOnlyWhatHoldsASave) {
  // Slot 304 is row 3 of the page that starts at 301. The "∵" splits the comment over columns 1
  // and 2.
  SaveSlotWith(304, "第三章∵森の中", true);
  // The length is given because the text holds a NUL: 15 + 1 + 5 = 21 bytes. The right opening
  // text with nothing valid behind it makes the row "damaged"; without that text the row looks
  // empty.
  WriteOs("savedata/ovrani_0305.sav", std::string("OvraniSavV1.105\0short", 21));  // damaged
  WriteOs("savedata/ovrani_0306.sav", "not a save at all");                        // foreign
  std::vector<std::string> row3, row4, row5, fields;
  // Each flag starts as the opposite of what is expected, so a lambda that never ran fails the
  // test.
  bool ok_on_damaged = true, ok_on_empty = true, ok_on_save = false;
  int preview_w = 0, preview_h = 0;
  std::vector<uint32_t> preview;
  // Rows 4, 6 and 3 are slots 305 (damaged), 307 (no file) and 304 (a good save). The button is
  // read after a wait, so an update that is not immediate still counts.
  HeadlessQueueDialogActions({
      DialogUserSelect(1048, 2, "LOADSAVE"),  // Page 3
      DialogUserSelect(1010, 4, "LOADSAVE"),
      DialogUserWait(40, "LOADSAVE"),
      DialogUserCall([&](HWND d) { ok_on_damaged = OkEnabled(d); }, "LOADSAVE"),
      DialogUserSelect(1010, 6, "LOADSAVE"),
      DialogUserWait(40, "LOADSAVE"),
      DialogUserCall([&](HWND d) { ok_on_empty = OkEnabled(d); }, "LOADSAVE"),
      DialogUserSelect(1010, 3, "LOADSAVE"),
      DialogUserWait(40, "LOADSAVE"),
      DialogUserCall(
          [&](HWND d) {
            for (int c = 0; c < 5; ++c) {
              row3.push_back(Cell(d, 3, c));
              row4.push_back(Cell(d, 4, c));
              row5.push_back(Cell(d, 5, c));
            }
            fields = {Text(d, 1057), Text(d, 1050), Text(d, 1049), Text(d, 1052), Text(d, IDOK)};
            ok_on_save = OkEnabled(d);
            preview = DialogItemPixels(GetDlgItem(d, 1051), &preview_w, &preview_h);
          },
          "LOADSAVE"),
      DialogUserClick(IDOK, "LOADSAVE"),
  });
  EXPECT_EQ(RunLoadSaveDialog(1, 304), 304);
  ASSERT_EQ(row3.size(), 5u);
  // The label counts rows over all pages and is not the slot number: two full pages of ten, then
  // row 3, give 24.
  EXPECT_EQ(row3[0], " 24");
  EXPECT_EQ(row3[1], "第三章");
  EXPECT_EQ(row3[2], "森の中");
  EXPECT_EQ(row3[3], ReadSlotDate(304));
  EXPECT_FALSE(row3[3].empty());
  EXPECT_EQ(row3[4], "NEW");
  EXPECT_EQ(row4[0], " 25");
  EXPECT_EQ(row4[2], "（破損しています）");
  EXPECT_EQ(row4[3], "");
  // A foreign file shows only the row number, just like a slot with no file.
  EXPECT_EQ(row5, (std::vector<std::string>{" 26", "", "", "", ""}));
  EXPECT_FALSE(ok_on_damaged);
  EXPECT_FALSE(ok_on_empty);
  EXPECT_TRUE(ok_on_save);
  EXPECT_EQ(fields, (std::vector<std::string>{"第三章", "森の中", ReadSlotDate(304), "ロードするデータを選択してください",
                                              "ロード"}));
  ASSERT_EQ(preview_w, 4);
  ASSERT_EQ(preview_h, 2);
  // The mask leaves the top byte out of the comparison.
  EXPECT_EQ(preview[0] & 0xFFFFFFu, 0x102030u);
  // The page shown is kept for the next dialog.
  EXPECT_EQ(ProgramRegReadInt("LOADSAVEDLG_NumBase", 0), 301);
}

TEST_F(SaveDialogTest, SavingTakesAnEmptySlotAndARightClickCancels) {
  bool ok = false;
  std::string title;
  HeadlessQueueDialogActions({
      DialogUserSelect(1010, 6, "LOADSAVE"),
      DialogUserWait(40, "LOADSAVE"),
      DialogUserCall([&](HWND d) { ok = OkEnabled(d); }, "LOADSAVE"),
      DialogUserActivate(1010, 6, "LOADSAVE"),
  });
  // Page 1 starts at 101, so row 6 is slot 107. Activating the row accepts it without a click on
  // OK.
  EXPECT_EQ(RunLoadSaveDialog(0, -1), 107);
  EXPECT_TRUE(ok);
  HeadlessQueueDialogActions({DialogUserSelect(1010, 2, "LOADSAVE"), DialogUserRightClick(0, "LOADSAVE")});
  EXPECT_EQ(RunLoadSaveDialog(0, -1), -1);
  // The same right click, now on the list: a child window receives its own mouse messages, so this
  // is a separate path to the cancel.
  HeadlessQueueDialogActions({DialogUserSelect(1010, 2, "LOADSAVE"), DialogUserRightClick(1010, "LOADSAVE")});
  EXPECT_EQ(RunLoadSaveDialog(0, -1), -1);
}

TEST_F(SaveDialogTest, TheAutoQuickPageIsOfferedOnlyWhenLoading) {
  // This slot shows up in row 0 of the page at 1101, labelled "Auto". Its comment has no "∵", so
  // the whole text stands in column 2.
  SaveSlotWith(kLastSlot, "自動");
  int tabs_loading = 0, tabs_saving = 0, tab_saving = -1;
  std::string auto_row, auto_new, blank_row;
  HeadlessQueueDialogActions({
      DialogUserSelect(1048, 10, "LOADSAVE"),
      DialogUserCall(
          [&](HWND d) {
            tabs_loading = static_cast<int>(SendDlgItemMessageA(d, 1048, TCM_GETITEMCOUNT, 0, 0));
            auto_row = Cell(d, 0, 0) + "|" + Cell(d, 0, 2);
            auto_new = Cell(d, 0, 4);
            blank_row = Cell(d, 1, 0) + Cell(d, 1, 2) + "|" + Cell(d, 2, 0);
          },
          "LOADSAVE"),
      DialogUserClick(IDCANCEL, "LOADSAVE"),
  });
  EXPECT_EQ(RunLoadSaveDialog(1, -1), -1);
  EXPECT_EQ(tabs_loading, 11);
  EXPECT_EQ(auto_row, "Auto|自動");
  EXPECT_EQ(auto_new, "NEW");
  EXPECT_EQ(blank_row, "|Q 01");
  // The page is remembered even though the dialog was cancelled.
  EXPECT_EQ(ProgramRegReadInt("LOADSAVEDLG_NumBase", 0), 1101);
  // Saving after that opens on page 1.
  HeadlessQueueDialogActions({
      DialogUserCall(
          [&](HWND d) {
            tabs_saving = static_cast<int>(SendDlgItemMessageA(d, 1048, TCM_GETITEMCOUNT, 0, 0));
            tab_saving = static_cast<int>(SendDlgItemMessageA(d, 1048, TCM_GETCURSEL, 0, 0));
          },
          "LOADSAVE"),
      DialogUserClick(IDCANCEL, "LOADSAVE"),
  });
  EXPECT_EQ(RunLoadSaveDialog(0, -1), -1);
  EXPECT_EQ(tabs_saving, 10);
  // The remembered 1101 has no tab when saving, so the first tab is selected instead.
  EXPECT_EQ(tab_saving, 0);
}

}  // namespace
