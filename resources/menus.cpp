// The main window's menus by template name: OVRANI_MAIN and its edition
// variants. Each is written as rows (items, separators, popups and their
// ends) and built fresh whenever a window loads it; the start-up keys then
// remove or grey items of the loaded copy. Texts are Shift-JIS (this folder
// is compiled for code page 932); "&" marks the key of an item, a tab starts
// the shortcut shown at the right.
#include <vector>

#include "platform/menu.h"
#include "resources/resources.h"

namespace {

struct TRow {
  enum Kind { Item, Separator, Popup, End } kind;
  UINT id;
  const char* text;
  UINT flags;
};

constexpr TRow Item(UINT id, const char* text, UINT flags = 0) { return TRow{TRow::Item, id, text, flags}; }
constexpr TRow Sep() { return TRow{TRow::Separator, 0, nullptr, 0}; }
constexpr TRow Popup(const char* text, UINT flags = 0) { return TRow{TRow::Popup, 0, text, flags}; }
constexpr TRow End() { return TRow{TRow::End, 0, nullptr, 0}; }

// Builds the rows from `*at` up to the End of this level (or the last row).
void Fill(HMENU menu, const std::vector<TRow>& rows, size_t* at) {
  while (*at < rows.size()) {
    const TRow& r = rows[(*at)++];
    switch (r.kind) {
      case TRow::Item: AppendMenuA(menu, MF_STRING | r.flags, r.id, r.text); break;
      case TRow::Separator: AppendMenuA(menu, MF_SEPARATOR, 0, nullptr); break;
      case TRow::Popup: {
        HMENU popup = CreatePopupMenu();
        Fill(popup, rows, at);
        AppendMenuA(menu, MF_POPUP | r.flags, reinterpret_cast<uintptr_t>(popup), r.text);
        break;
      }
      case TRow::End: return;
    }
  }
}

HMENU Build(const std::vector<TRow>& rows) {
  HMENU bar = CreateMenu();
  size_t at = 0;
  Fill(bar, rows, &at);
  return bar;
}

// The pieces the menus share.
const TRow kSave = Item(40009, "セーブ(&S)\tF2");
const TRow kSaveAs = Item(40011, "名前を付けてセーブ(&A)\tAlt+F2");
const TRow kLoad = Item(40010, "ロード(&O)\tF3");
const TRow kLoadByName = Item(40012, "名前で指定してロード(&L)\tAlt+F3");
const TRow kCapture = Item(40007, "画面の保存(&T)...\tF5");
const TRow kJoystick = Item(40039, "ジョイスティック使用(&J)");
const TRow kSpeed = Item(40005, "スピード設定(&P)...");
const TRow kSound = Item(40006, "サウンド設定(&V)...");
const TRow kVoices = Item(40038, "音声個別設定(&C)...");
const TRow kFont = Item(40035, "フォント設定(&F)...");
const TRow kTitle = Item(40017, "タイトルへ戻る(&B)");
const TRow kExit = Item(40001, "終了(&X)\tAlt+F4");
const TRow kFull = Item(40002, "フルスクリーン(&F)\tF4");
const TRow kWindow = Item(40003, "ウインドウ(&W)\tAlt+Enter");
const TRow kWide = Item(40049, "ワイドモード(&M)");
const TRow kScreenOptions = Item(40034, "スクリーン詳細設定(&O)...");
const TRow kAuto = Item(40014, "オートプレイ(F6)");
const TRow kReadSkip = Item(40013, "既読スキップ(F7)");
const TRow kForcedSkip = Item(40008, "強制スキップ(F8)");
const TRow kConfig = Item(40030, "設定(F9)");
const TRow kNoMovies = Item(40040, "ムービー禁止(&D)");
const TRow kHelp = Item(40028, "ヘルプ(&H)");
const TRow kAbout = Item(40004, "バージョン情報(&A)...");
const TRow kErrorLog = Item(40037, "エラーログを開く(&E)");
// Captions of ours for the commands the other editions add.
const TRow kPrevChoice = Item(40047, "前の選択肢に戻る(&R)");
const TRow kNextChoice = Item(40048, "次の選択肢に進む(&N)");
const TRow kQuickSave = Item(40045, "クイックセーブ(&Q)");
const TRow kQuickLoad = Item(40046, "クイックロード(&K)");
const TRow kExtra = Item(40050, "拡張設定(&E)...");
const TRow kSupport = Item(40041, "ユーザーサポート(&U)...");

std::vector<TRow> MoviePopup() {
  return {Popup("ムービー設定(&S)"), Item(40053, "DirectShowで再生(&S)"), Item(40052, "MCIで再生(&M)"), kNoMovies,
          End()};
}

std::vector<TRow> HelpPopup(std::vector<TRow> items) {
  std::vector<TRow> rows = {Popup("ヘルプ(&H)", MF_RIGHTJUSTIFY)};
  rows.insert(rows.end(), items.begin(), items.end());
  rows.push_back(End());
  return rows;
}

std::vector<TRow> Join(std::initializer_list<std::vector<TRow>> parts) {
  std::vector<TRow> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The file and screen menus of the full editions.
std::vector<TRow> FileAndScreen() {
  return Join({
      {Popup("ファイル/設定(&F)"), kSave, kSaveAs, kLoad, kLoadByName, Sep(), kCapture, kJoystick, Sep(), kSpeed, kSound,
       kVoices, kFont, Sep(), kTitle, kExit, End()},
      {Popup("画面設定(&S)"), kFull, kWindow, kWide},
      MoviePopup(),
      {kScreenOptions, End()},
  });
}

HMENU Main() {
  return Build(Join({
      FileAndScreen(),
      {kAuto, kReadSkip, kForcedSkip, kPrevChoice},
      HelpPopup({kHelp, kAbout, kErrorLog}),
  }));
}

// The edition laid out item by item as the menu of its game.
HMENU Tomu() {
  return Build(Join({
      FileAndScreen(),
      {kAuto, kReadSkip, kForcedSkip, kConfig},
      {Popup("麻雀設定(&O)"), Popup("麻雀ゲームスピード(S)"), Item(40023, "ゆっくり(&0)"), Item(40024, "普通(&1)"),
       Item(40025, "せっかち(&2)"), Item(40026, "瞬時(&3)"), End(), Popup("フリーモード難易度(&L)"), Item(40018, "普通(&0)"),
       Item(40019, "ピリ辛(&1)"), Item(40020, "大辛(&2)"), Item(40021, "激辛(&3)"), Item(40022, "新宿歌舞伎町(&4)"), End(),
       End()},
      HelpPopup({kHelp, kAbout, kErrorLog}),
  }));
}

// Its keys are moved (save F4, load F5, full screen F2, configuration F3,
// help F1), and help is the game's own screen.
HMENU Riv() {
  return Build(Join({
      {Popup("ファイル/設定(&F)"), Item(40009, "セーブ(&S)\tF4"), Item(40010, "ロード(&O)\tF5"), Sep(),
       Item(40007, "画面の保存(&T)..."), kJoystick, Sep(), kTitle, kExit, End()},
      {Popup("画面設定(&S)"), Item(40002, "フルスクリーン(&F)\tF2"), kWindow, kWide},
      MoviePopup(),
      {kScreenOptions, kFont, End()},
      {Item(40030, "設定(F3)"), kAuto, kReadSkip},
      HelpPopup({Item(40042, "ヘルプ(&H)\tF1"), kAbout, kSupport, kErrorLog}),
  }));
}

HMENU Pex() {
  return Build(Join({
      {Popup("ファイル(&F)"), kSave, kLoad, End()},
      {kAuto, kConfig},
      {Popup("システム(&Y)"), kCapture, kJoystick, kNoMovies, Sep(), kTitle, kExit, End()},
      {kQuickSave, kQuickLoad, kReadSkip, kForcedSkip, kPrevChoice, kNextChoice},
      HelpPopup({kHelp, kAbout, kErrorLog}),
  }));
}

// Save and load are offered twice: in the file menu and on the bar.
HMENU SevenKesta() {
  return Build(Join({
      {Popup("ファイル/設定(&F)"), kSave, kLoad, Sep(), kCapture, kJoystick},
      MoviePopup(),
      {Sep(), kTitle, kExit, End()},
      {kQuickSave, kQuickLoad, Item(40009, "セーブ(F2)"), Item(40010, "ロード(F3)"), kAuto, kReadSkip, kForcedSkip,
       kConfig},
      HelpPopup({kHelp, kAbout, kErrorLog}),
  }));
}

HMENU NoConfig() {
  return Build(Join({
      {Popup("ファイル/設定(&F)"), kSave, kSaveAs, kLoad, kLoadByName, Sep(), kCapture, kJoystick, Sep(), kTitle, kExit,
       End()},
      {Popup("画面設定(&S)"), kFull, kWindow, kWide},
      MoviePopup(),
      {kScreenOptions, kFont, End()},
      {kAuto, kReadSkip, kForcedSkip, kConfig, kPrevChoice},
      HelpPopup({kHelp, kAbout, kErrorLog}),
  }));
}

HMENU ExtraMenu() {
  return Build(Join({
      {Popup("ファイル/設定(&F)"), kSave, kSaveAs, kLoad, kLoadByName, Sep(), kCapture, kJoystick, kNoMovies, Sep(),
       kSpeed, kSound, kVoices, kFont, kExtra, Sep(), kTitle, kExit, End()},
      {Popup("画面設定(&S)"), kFull, kWindow, kWide, kScreenOptions, End()},
      {kAuto, kReadSkip, kForcedSkip, kPrevChoice},
      HelpPopup({kHelp, kAbout, kErrorLog}),
  }));
}

}  // namespace

void RegisterMenuTemplates() {
  MenuRegisterTemplate("OVRANI_MAIN", &Main);
  MenuRegisterTemplate("OVRANI_MAIN_TOMU", &Tomu);
  MenuRegisterTemplate("OVRANI_MAIN_RIV", &Riv);
  MenuRegisterTemplate("OVRANI_MAIN_PEX", &Pex);
  MenuRegisterTemplate("OVRANI_MAIN_7KESTA", &SevenKesta);
  MenuRegisterTemplate("OVRANI_MAIN_NOCONFIG", &NoConfig);
  MenuRegisterTemplate("OVRANI_MAIN_EXTRAMENU", &ExtraMenu);
}
