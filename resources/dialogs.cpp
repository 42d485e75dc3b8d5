// The dialog templates of the program, by name, in dialog units. The texts
// are Shift-JIS (this folder is compiled for code page 932). Each dialog's
// procedure lives with the part of the program it belongs to.
#include "platform/dialog.h"
#include "resources/resources.h"

namespace {

using K = TDialogItemKind;

// The box shown while the packs are read at a development start.
TDialogTemplate NameCache() {
  TDialogTemplate t;
  t.name = "NAMECACHE";
  t.caption = "起動中";
  t.cx = 180;
  t.cy = 40;
  t.items = {
      {K::Text, 1000, "ファイル名キャッシュを作成しています。\nしばらくお待ちください。", 10, 8, 160, 24, SS_CENTER},
  };
  return t;
}

}  // namespace

void RegisterDialogTemplates() {
  for (const TDialogTemplate& t : {NameCache()}) DialogRegisterTemplate(t);
}
