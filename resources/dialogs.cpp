// The dialog templates of the program, by name, in dialog units (1.5 pixels
// each way). The control ids, kinds and captions are the ones the dialogs'
// procedures work with; the layout is ours. Texts are Shift-JIS (this folder
// is compiled for code page 932). Each dialog's procedure lives with the part
// of the program it belongs to; a page (WS_CHILD) is shown inside the tab
// control of CONFIG_ALL.
#include <vector>

#include "platform/dialog.h"
#include "resources/resources.h"

namespace {

using K = TDialogItemKind;
// Group boxes and icons carry this id too, so it repeats within one dialog and cannot single out
// an item.
constexpr int kStatic = -1;  // a text no procedure addresses
// A group runs until the next item that carries this style, in item order. That is why a check box
// placed after radio buttons gets it as well, as 1004 does in ExtraSetup and 1005 in
// SubScreenOption.
constexpr DWORD kGroup = 0x00020000;  // WS_GROUP: a group of radio buttons starts here

// The size of a CONFIG_ALL page: the tab control's display area.
constexpr int kPageW = 296, kPageH = 190;

// Nothing here checks that the items fit into cx by cy, so whoever adds a row has to enlarge the
// dialog and move its buttons too.
TDialogTemplate Make(const char* name, const char* caption, int cx, int cy, std::vector<TDialogItemTemplate> items,
                     DWORD style = 0) {
  TDialogTemplate t;
  t.name = name;
  t.caption = caption;
  t.cx = cx;
  t.cy = cy;
  t.style = style;
  t.items = std::move(items);
  return t;
}

// A page has no caption and a fixed size, so its rows must end above 190. SubVolumeConfig comes
// closest: its last box starts at 178 and ends at 188.
TDialogTemplate Page(const char* name, std::vector<TDialogItemTemplate> items) {
  return Make(name, "", kPageW, kPageH, std::move(items), WS_CHILD);
}

// Copies the items. `more` must not be the vector `to` points at, since a vector cannot insert a
// range of its own elements.
void Append(std::vector<TDialogItemTemplate>* to, const std::vector<TDialogItemTemplate>& more) {
  to->insert(to->end(), more.begin(), more.end());
}

// OK, "初期化" and Cancel along the bottom edge of a dialog `cx` x `cy`.
std::vector<TDialogItemTemplate> OkResetCancel(int cx, int cy, const char* cancel = "キャンセル") {
  // Positions count back from the right and bottom edges. For cx 230 the buttons start at 65, 120
  // and 175, so the last one ends at 225, five units from the edge; six units stay free below the
  // row.
  return {{K::DefPushButton, IDOK, "OK", cx - 165, cy - 20, 50, 14},
          {K::PushButton, 1000, "初期化", cx - 110, cy - 20, 50, 14},
          {K::PushButton, IDCANCEL, cancel, cx - 55, cy - 20, 50, 14}};
}

// Uses the two rightmost places of OkResetCancel, so OK moves to where the reset button would be:
// for cx 250 the buttons start at 140 and 195.
std::vector<TDialogItemTemplate> OkCancel(int cx, int cy) {
  return {{K::DefPushButton, IDOK, "OK", cx - 110, cy - 20, 50, 14},
          {K::PushButton, IDCANCEL, "キャンセル", cx - 55, cy - 20, 50, 14}};
}

// A labelled track bar with the words at its two ends.
std::vector<TDialogItemTemplate> Track(int id, const char* label, int y, const char* left, const char* right) {
  // `y` is the top of the bar and the end words sit ten units above it, so rows need room upwards.
  // With the spacing of 28 used by the callers, a bar at 18 ends at 33 and the next words start at
  // 36.
  return {{K::Text, kStatic, label, 8, y + 3, 56, 10},
          {K::Text, kStatic, left, 66, y - 10, 40, 10},
          {K::Text, kStatic, right, 176, y - 10, 40, 10, SS_RIGHT},
          {K::TrackBar, id, "", 64, y, 154, 15, TBS_AUTOTICKS}};
}

// Shared by the dialog and the page, so both keep the same ids for the same bars. The last bar
// ends at 89; a further row would run into the check boxes that the callers place from 96 or 100
// on.
std::vector<TDialogItemTemplate> SpeedTracks() {
  std::vector<TDialogItemTemplate> items;
  Append(&items, Track(1001, "画面効果", 18, "高速", "低速"));
  Append(&items, Track(1002, "文字表示", 46, "高速", "低速"));
  Append(&items, Track(1003, "オートモード", 74, "高速", "低速"));
  return items;
}

TDialogTemplate SpeedConfig() {
  auto items = SpeedTracks();
  items.push_back({K::AutoCheckBox, 1004, "CTRLキーのスキップ動作は既読のみ", 8, 96, 210, 10});
  Append(&items, OkResetCancel(230, 134));
  return Make("SPEEDCONFIG", "スピード設定", 230, 134, items);
}

// Has no buttons of its own, because CONFIG_ALL carries OK, reset and cancel for its pages.
TDialogTemplate SubSpeedConfig() {
  auto items = SpeedTracks();
  items.push_back({K::AutoCheckBox, 1004, "CTRLキーのスキップ動作は既読のみ", 8, 100, 260, 10});
  items.push_back({K::AutoCheckBox, 1005, "選択肢後もスキップを継続", 8, 114, 260, 10});
  // The ids do not follow the order on screen: 1008 asks before a quick save and 1006, below it,
  // before a quick load. Move id and caption together when reordering.
  items.push_back({K::AutoCheckBox, 1008, "クイックセーブ時に確認ダイアログを表示する", 8, 128, 260, 10});
  items.push_back({K::AutoCheckBox, 1006, "クイックロード時に確認ダイアログを表示する", 8, 142, 260, 10});
  return Page("SUB_SPEEDCONFIG", items);
}

std::vector<TDialogItemTemplate> VolumeControls() {
  std::vector<TDialogItemTemplate> items;
  // Ids count only within one dialog, and here they are not in row order: voice is 1002 and stands
  // above music, 1001. In SpeedTracks the same two numbers mean text speed and screen effects.
  Append(&items, Track(1002, "音声", 18, "最小", "最大"));
  Append(&items, Track(1001, "音楽", 46, "最小", "最大"));
  Append(&items, Track(1003, "効果音", 74, "最小", "最大"));
  Append(&items, {{K::AutoCheckBox, 1004, "男性の音声をＯＦＦ", 8, 96, 100, 10},
                  {K::AutoCheckBox, 1005, "女性の音声をＯＦＦ", 116, 96, 100, 10},
                  {K::AutoCheckBox, 1006, "音楽をＯＦＦ", 8, 110, 100, 10},
                  {K::AutoCheckBox, 1008, "効果音をOFF", 116, 110, 100, 10}});
  return items;
}

TDialogTemplate VolumeConfig() {
  auto items = VolumeControls();
  Append(&items, OkResetCancel(230, 148));
  return Make("VOLUMECONFIG", "サウンド設定", 230, 148, items);
}

TDialogTemplate SubVolumeConfig() {
  auto items = VolumeControls();
  // The words above this bar start at 126, which clears the check boxes ending at 120. The bar
  // itself ends at 151, just before the next box at 154.
  Append(&items, Track(1062, "音声中の音楽", 136, "最小", "最大"));
  Append(&items, {{K::AutoCheckBox, 1015, "次テキスト表示時に音声を停止する", 8, 154, 260, 10},
                  {K::AutoCheckBox, 1014, "人物の場所に合わせて音声をパンニング", 8, 166, 260, 10},
                  {K::AutoCheckBox, 1016, "音声再生中にBGM音量を下げる", 8, 178, 260, 10}});
  return Page("SUB_VOLUMECONFIG", items);
}

// The face list and the place where the chosen face is shown (pixels set by
// the procedure).
std::vector<TDialogItemTemplate> FontControls(int preview_y) {
  // The preview is 56 units high, so with preview_y 30 it ends at 86. SelFont's buttons start at
  // 90 and SubSelFont's check boxes at 96, which limits how far it can move down.
  return {{K::Text, kStatic, "フォント名", 8, 10, 50, 10},
          {K::ComboBox, 1009, "", 60, 8, 180, 14},
          {K::Picture, 1100, "", 8, preview_y, 240, 56}};
}

TDialogTemplate SelFont() {
  auto items = FontControls(30);
  Append(&items, OkCancel(250, 110));
  return Make("SELFONT", "フォント選択", 250, 110, items);
}

TDialogTemplate SubSelFont() {
  auto items = FontControls(30);
  Append(&items, {{K::AutoCheckBox, 1004, "アンチエイリアス", 8, 96, 90, 10},
                  {K::AutoCheckBox, 1005, "影付き", 104, 96, 90, 10},
                  {K::AutoCheckBox, 1006, "縁取り", 8, 110, 90, 10},
                  {K::AutoCheckBox, 1008, "太字", 104, 110, 90, 10}});
  return Page("SUB_SELFONT", items);
}

// Thirty boxes, one per character, under fifteen labels of two each; the
// labels show once the procedure gives them their text.
TDialogTemplate VoiceSetup() {
  // Row i takes boxes[2 * i] and boxes[2 * i + 1]. The ids have gaps (1007 and 1009 to 1012 are
  // left out), so they must be looked up here and not computed. Row 2, for example, gets label
  // 1057 and boxes 1013 and 1014 at y 34.
  const int boxes[30] = {1004, 1005, 1006, 1008, 1013, 1014, 1015, 1016, 1017, 1018, 1019, 1020, 1021, 1022, 1023,
                         1024, 1025, 1026, 1027, 1028, 1029, 1030, 1031, 1032, 1033, 1034, 1035, 1036, 1037, 1038};
  const int labels[15] = {1049, 1050, 1057, 1063, 1064, 1065, 1066, 1067, 1068, 1069, 1070, 1071, 1072, 1073, 1074};
  std::vector<TDialogItemTemplate> items;
  for (int i = 0; i < 15; ++i) {
    // The last row, i = 14, starts at 190 and its boxes end at 200, just above the OK button at
    // 204.
    int y = 8 + i * 13;
    items.push_back({K::Text, labels[i], "", 8, y + 1, 70, 10, 0, true});
    items.push_back({K::AutoCheckBox, boxes[2 * i], "", 82, y, 80, 10});
    items.push_back({K::AutoCheckBox, boxes[2 * i + 1], "", 166, y, 80, 10});
  }
  items.push_back({K::AutoCheckBox, 1039, "音声は全てOFF", 8, 206, 120, 10});
  items.push_back({K::DefPushButton, IDOK, "OK", 196, 204, 50, 14});
  return Make("VOICE_SETUP", "音声個別設定", 254, 226, items);
}

TDialogTemplate ExtraSetup() {
  struct TRadio {
    int id;
    const char* text;
  };
  std::vector<TDialogItemTemplate> items;
  // Adds a titled box and its radio buttons, laid out row by row. `items` is captured by
  // reference, so the order of the calls is the order of the items, on which the grouping of the
  // radio buttons depends.
  auto group = [&items](const char* title, int x, int y, int w, const std::vector<TRadio>& radios, int per_row) {
    // Rounds up, so a partly filled row still counts: 8 colours at 4 per row give (8 + 3) / 4 = 2
    // rows and a box 14 + 24 = 38 units high.
    int rows = (static_cast<int>(radios.size()) + per_row - 1) / per_row;
    items.push_back({K::GroupBox, kStatic, title, x, y, w, 14 + rows * 12});
    int cw = (w - 12) / per_row;
    for (size_t i = 0; i < radios.size(); ++i) {
      // For the colours a column is (330 - 12) / 4 = 79 wide, so button 5 falls in column 1, row
      // 1, at x 8 + 6 + 79 = 93 and y 6 + 12 + 12 = 30.
      int cx = x + 6 + static_cast<int>(i % static_cast<size_t>(per_row)) * cw;
      int cy = y + 12 + static_cast<int>(i / static_cast<size_t>(per_row)) * 12;
      // Only the first button starts a group. Without the mark, choosing a button in one box would
      // clear the choice in another.
      items.push_back({K::AutoRadioButton, radios[i].id, radios[i].text, cx, cy, cw - 2, 10, i == 0 ? kGroup : 0});
    }
  };
  group("ウィンドウの色", 8, 6, 330,
        {{1054, "緑"}, {1055, "青"}, {1075, "深青"}, {1076, "パープル"}, {1077, "プラム"}, {1078, "茶"}, {1079, "深緑"},
         {1089, "灰"}},
        4);
  group("クリック待ち", 8, 48, 330, {{1081, "クリックを待つ"}, {1082, "クリックを待たない"}}, 2);
  // The mark closes the radio group above, whose last button is 1082.
  items.push_back({K::AutoCheckBox, 1004, "♂ボイスをカット", 14, 78, 110, 10, kGroup});
  items.push_back({K::AutoCheckBox, 1005, "♀ボイスをカット", 160, 78, 110, 10});
  // This box and the next have the same three captions; only the ids, 1083 to 1085 and 1086 to
  // 1088, tell the choices apart.
  group("シーンの表示（通常）", 8, 94, 330, {{1083, "通常プレイ"}, {1084, "ダイジェスト・モード"}, {1085, "完全カット"}}, 3);
  group("シーンの表示（百合）", 8, 124, 330, {{1086, "通常プレイ"}, {1087, "ダイジェスト・モード"}, {1088, "完全カット"}}, 3);
  group("音声の継続", 8, 154, 330, {{1090, "音声を消去"}, {1091, "音声継続"}}, 2);
  Append(&items, OkCancel(346, 206));
  return Make("EXTRASETUP", "拡張設定", 346, 206, items);
}

// The tab control is 300 by 209 and the pages are 296 by 190, the rest being its border and row of
// tabs. Changing its size means changing kPageW and kPageH too. The buttons start at 216, below
// it.
TDialogTemplate ConfigAll() {
  std::vector<TDialogItemTemplate> items = {{K::TabControl, 1048, "", 0, 0, 300, 209}};
  Append(&items, OkResetCancel(300, 236, "ｷｬﾝｾﾙ"));
  return Make("CONFIG_ALL", "コンフィグレーション", 300, 236, items);
}

TDialogTemplate ScreenOption() {
  const char* fit = "全画面時に拡大する（中～低速にパフォーマンスは低下）";
  std::vector<TDialogItemTemplate> items = {
      {K::Text, kStatic, "全画面モード", 8, 8, 200, 10},
      {K::ComboBox, 1009, "", 8, 20, 264, 14},
      {K::AutoCheckBox, 1005, "常に手前に表示", 8, 42, 264, 10},
      {K::AutoCheckBox, 1006, fit, 8, 56, 264, 10},
  };
  Append(&items, OkCancel(280, 92));
  return Make("SCREENOPTION", "スクリーン詳細設定", 280, 92, items);
}

// The ids differ from ScreenOption: the enlarging box is 1008 here and 1006 there, while 1006 here
// saves the window position. Code that handles both has to tell them apart.
TDialogTemplate SubScreenOption() {
  const char* fit = "全画面時に拡大する（中～低速にパフォーマンスは低下）";
  return Page("SUB_SCREENOPTION", {
                                       {K::AutoRadioButton, 1054, "ウインドウモード", 8, 8, 120, 10, kGroup},
                                       {K::AutoRadioButton, 1055, "フルスクリーンモード", 136, 8, 120, 10},
                                       {K::Text, kStatic, "フルスクリーンモード時の画面設定", 8, 28, 240, 10},
                                       {K::ComboBox, 1009, "", 8, 40, 240, 14},
                                       {K::AutoCheckBox, 1005, "常に手前に表示", 8, 62, 240, 10, kGroup},
                                       {K::AutoCheckBox, 1008, fit, 8, 76, 280, 10},
                                       {K::AutoCheckBox, 1006, "終了時にウィンドウの位置を保存", 8, 90, 240, 10},
                                   });
}

// The icon, the about text (filled at run time) and the link under it.
std::vector<TDialogItemTemplate> AboutTop(int cx) {
  // The texts start at 48 and keep a margin of 8 at the right, hence cx - 56: 202 units for a
  // dialog 258 wide. The link ends at 72, and both callers go on from 80.
  return {{K::Icon, kStatic, "SYSTEM_ICON", 8, 8, 32, 32},
          {K::Text, 1007, "", 48, 6, cx - 56, 52},
          {K::Link, 1012, "", 48, 62, cx - 56, 10, SS_CENTER}};
}

TDialogTemplate About() {
  auto items = AboutTop(258);
  items.push_back({K::DefPushButton, IDOK, "OK", 200, 80, 50, 14});
  return Make("ABOUTDIALOG", "バージョン情報", 258, 100, items);
}

// Each of the first two rows pairs a message box switch with its own log switch: 1004 with 1013
// for voices, 1005 with 1014 for pictures. The buttons at 258 are the height less 20, so they move
// when the height changes.
TDialogTemplate AboutDebug() {
  constexpr int cx = 310;
  auto items = AboutTop(cx);
  Append(&items, {
      {K::AutoCheckBox, 1004, "音声抜けをDialogBoxにて表示", 8, 80, 170, 10},
      {K::AutoCheckBox, 1013, "ログに記録", 190, 80, 80, 10},
      {K::AutoCheckBox, 1005, "画像抜けをDialogBoxにて表示", 8, 92, 170, 10},
      {K::AutoCheckBox, 1014, "ログに記録", 190, 92, 80, 10},
      {K::AutoCheckBox, 1008, "音声再生の倍速化(16bit/Monoのみ)", 8, 104, 240, 10},
      {K::AutoCheckBox, 1006, "エラー行を自動で開く", 8, 116, 240, 10},
      {K::Text, kStatic,
       "変数ウオッチ : ステータスバーに変数を表示できます(@と#のみ)\nスペースで区切って入れて下さい 例)@flag_a #flag_a @pic_back$@PIC",
       8, 132, cx - 16, 30},
      {K::Edit, 1011, "", 8, 164, cx - 16, 14, ES_AUTOHSCROLL},
      {K::Text, kStatic, "エディタ設定", 8, 184, cx - 16, 10},
      {K::Edit, 1010, "", 8, 196, cx - 16, 14, ES_AUTOHSCROLL},
      {K::Text, kStatic,
       "ソースフォルダ、エディタの設定をすると、[F11]にて\n実行中のソース位置をエディタで開くことが出来ます。\nエディタ設定の%fn%はファイル名に%line%はライン数に\n変換されます。",
       8, 214, cx - 16, 38},
      {K::DefPushButton, IDOK, "OK", cx - 110, 258, 50, 14},
      {K::PushButton, IDCANCEL, "キャンセル", cx - 55, 258, 50, 14},
  });
  return Make("ABOUTDIALOG_DEBUG", "バージョン情報", cx, 278, items);
}

TDialogTemplate UserSupport() {
  return Make("USERSUPPORT", "ユーザーサポート", 258, 140,
              {{K::Icon, kStatic, "SYSTEM_ICON", 8, 8, 32, 32},
               {K::Text, 1007, "より新しいサポート情報は\n下記のホームページにてご確認ください。", 48, 8, 200, 20},
               {K::Link, 1012, "", 48, 32, 200, 10, SS_CENTER},
               {K::Text, 1060, "", 8, 48, 242, 64},
               {K::DefPushButton, IDOK, "OK", 200, 120, 50, 14}});
}

// Ten numbered pages of slots (and the automatic and quick saves) in a list on
// a tab control; the chosen slot's chapter, comment and date beside its
// thumbnail, which is drawn where the placeholder 1051 lies (10, 202 pixels).
TDialogTemplate LoadSave() {
  // The list lies inside the tab control, 17 units below its top, to leave the tabs visible. The
  // placeholder's 107 by 80 units come to about 160 by 120 pixels. The edit fields are read-only,
  // as they only show the chosen slot.
  return Make("LOADSAVE", "データのロード", 413, 232,
              {{K::TabControl, 1048, "", 5, 5, 403, 125},
               {K::ListView, 1010, "", 8, 22, 397, 105},
               {K::Picture, 1051, "", 7, 135, 107, 80},
               {K::Text, 1052, "", 125, 136, 280, 10},
               {K::Text, kStatic, "章題", 125, 152, 40, 10},
               {K::Edit, 1057, "", 165, 150, 240, 12, ES_READONLY},
               {K::Text, kStatic, "コメント", 125, 166, 40, 10},
               {K::Edit, 1050, "", 165, 164, 240, 24, ES_READONLY | ES_MULTILINE},
               {K::Text, kStatic, "日時", 125, 194, 40, 10},
               {K::Edit, 1049, "", 165, 192, 240, 12, ES_READONLY},
               {K::DefPushButton, IDOK, "ロード", 300, 212, 50, 14},
               {K::PushButton, IDCANCEL, "キャンセル", 355, 212, 50, 14}});
}

// The text input of the message-box built-ins, as its template is given.
TDialogTemplate EnterString() {
  return Make("ENTER_STRING", "", 295, 69,
              {{K::Text, 1049, "", 7, 5, 281, 20},
               {K::Edit, 1011, "", 7, 30, 281, 14, ES_AUTOHSCROLL},
               {K::DefPushButton, IDOK, "OK", 238, 50, 50, 14}});
}

// The box shown while the packs are read at a development start.
TDialogTemplate NameCache() {
  // Has no button, so the template gives the user nothing to close it with.
  return Make("NAMECACHE", "起動中", 180, 40,
              {{K::Text, 1000, "ファイル名キャッシュを作成しています。\nしばらくお待ちください。", 10, 8, 160, 24, SS_CENTER}});
}

}  // namespace

// A new template has to be added to this list to be registered. The templates live in a temporary
// list that ends with the loop, so a pointer or reference to one would not outlast this call.
void RegisterDialogTemplates() {
  for (const TDialogTemplate& t :
       {ConfigAll(), SpeedConfig(), SubSpeedConfig(), VolumeConfig(), SubVolumeConfig(), SelFont(), SubSelFont(),
        VoiceSetup(), ExtraSetup(), ScreenOption(), SubScreenOption(), About(), AboutDebug(), UserSupport(), LoadSave(),
        EnterString(), NameCache()})
    DialogRegisterTemplate(t);
}
