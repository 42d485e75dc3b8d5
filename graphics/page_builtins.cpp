// The page built-ins: blank pages and pages from image files (with or
// without an alpha page), draw modes, attaching alpha pages, releasing
// pages, sizes and existence of pages and images, drawing an image straight
// into a page, the key of scrambled images, and packing colour values. Their
// table, kPageBuiltins, is one of the dispatcher's families
// (vm/builtin_tables.cpp).
#include <algorithm>
#include <cstring>

#include "graphics/bmp.h"
#include "graphics/image.h"
#include "graphics/kernel.h"
#include "graphics/page.h"
#include "graphics/page_dirty.h"
#include "graphics/rct.h"
#include "graphics/sprite.h"
#include "vm/dispatch.h"
#include "vm/run_control.h"
#include "vm/script_error.h"
#include "vm/value.h"

namespace {

TPage* PageArg(const TArgs& a, int k) { return PageFromHandle(a.Int(k)); }
// The page of argument k, or null after reporting `message`.
TPage* PageOr(const TArgs& a, int k, const char* message) {
  TPage* page = PageArg(a, k);
  if (!page) ScriptError("%s", message);
  return page;
}
int32_t Handle(const TPage* page) { return page ? page->id : 0; }

// An image name as the built-ins hold it: at most 259 bytes.
struct TName {
  char text[kImgNameMax];
};
TName NameArg(const TArgs& a, int k) {
  TName n;
  const char* s = a.Str(k);
  const size_t len = std::min(strlen(s), sizeof n.text - 1);
  memcpy(n.text, s, len);
  n.text[len] = '\0';
  return n;
}

// The alpha image of a name: its base part (no folder, no extension) with
// "_" appended.
TName AlphaName(const char* name) {
  TName n;
  char ext[kImgNameMax];
  ImgSplitName(name, n.text, ext);
  const size_t len = strlen(n.text);
  if (len + 1 < sizeof n.text) {
    n.text[len] = '_';
    n.text[len + 1] = '\0';
  }
  return n;
}

// The file behind an alpha image name, or false.
bool ResolveAlpha(const char* name, char file[kImgNameMax]) {
  TName alpha = AlphaName(name);
  return ImgResolveName(alpha.text, file) == 0;
}

// An alpha image serves only as an 8-bit page of the page's size.
bool FitsAsAlpha(const TPage* alpha, const TPage* page) {
  return alpha && alpha->is8Bit && alpha->width == page->width && alpha->height == page->height;
}

// --- creation ----------------------------------------------------------------

TPage* CreateBlank(TArgs& a, const char* message) {
  int32_t w = a.Int(1), h = a.Int(2);
  if (w < 1 || h < 1) {
    ScriptError("%s", message);
    w = std::max(w, 1);
    h = std::max(h, 1);
  }
  const bool is32 = a.argc < 3 || a.Int(3) != 0;
  return is32 ? PageCreate32Clear(w, h, 0) : PageCreate8Clear(w, h, 0);
}

int BiPageCreate(TArgs& a) { return Handle(CreateBlank(a, "page_create : 大きさが０以下のページは作成できません")); }

int BiPageCreateWithAlfa(TArgs& a) {
  TPage* page = CreateBlank(a, "page_create_withalfa : 大きさが０以下のページは作成できません");
  if (!page) return 0;
  TPage* alpha = PageCreate8Clear(page->width, page->height, 0);
  if (!alpha) {
    PageFree(page, 0);
    return 0;
  }
  PageAttachAlpha(page, alpha, 1);
  return page->id;
}

// The page of an image file, or, for a name that does not resolve, a 1 x 1
// stand-in after the report (8-bit for an alpha image name). *loaded says
// which it is. Null when the image cannot be decoded.
TPage* CreateFromFile(const char* name, const char* builtin, bool* loaded) {
  char file[kImgNameMax];
  *loaded = false;
  if (ImgResolveName(name, file) != 0) {
    ScriptError("%s : ファイル[%s]が存在しません", builtin, file);
    return IsAlphaImageName(name) ? PageCreate8Clear(1, 1, 0) : PageCreate32Clear(1, 1, 0);
  }
  TPage* page = ImgLoad(file);
  *loaded = page != nullptr;
  return page;
}

int BiPageCreateFile(TArgs& a) {
  const TName name = NameArg(a, 1);
  bool loaded;
  return Handle(CreateFromFile(name.text, "page_create_file", &loaded));
}

// The alpha image is taken only when it can serve as the page's alpha page
// (8-bit, the page's size); otherwise, as without one, the page gets an
// opaque alpha page.
int BiPageCreateFileWithAlfa(TArgs& a) {
  const TName name = NameArg(a, 1);
  bool loaded;
  TPage* page = CreateFromFile(name.text, "page_create_file_withalfa", &loaded);
  if (!page || !loaded) return Handle(page);
  char file[kImgNameMax];
  TPage* alpha = ResolveAlpha(name.text, file) ? ImgLoad(file) : nullptr;
  if (alpha && !FitsAsAlpha(alpha, page)) {
    PageFree(alpha, 0);
    alpha = nullptr;
  }
  if (!alpha) alpha = PageCreate8Clear(page->width, page->height, 0);
  if (alpha) PageAttachAlpha(page, alpha, 1);
  return page->id;
}

// --- draw mode, alpha pages, release --------------------------------------------

int BiPageDrawMode(TArgs& a) {
  TPage* page = PageOr(a, 1, "page_drawmode : ページが存在しません");
  if (!page) return 0;
  if (page->is8Bit) {
    ScriptError("page_drawmode : ８ビットページは変更できません");
    return 0;
  }
  const int32_t mode = a.Int(2);
  if (page->drawMode != mode) {
    page->drawMode = mode;
    const TPageRect all{0, 0, page->width, page->height};
    PageMarkDirty(page, &all);
  }
  return 0;
}

int BiPageSetAntiData(TArgs& a) {
  TPage* page = PageOr(a, 1, "set_antidata : 設定の親ページが存在しません");
  if (!page) return 0;
  TPage* alpha = nullptr;
  if (a.Int(2) != 0) {
    alpha = PageArg(a, 2);
    if (!alpha) {
      ScriptError("set_antidata : αページが存在しません");
      return 0;
    }
    if (!alpha->is8Bit) {
      ScriptError("page_set_antidata : αデータのページは８ビットで無いといけません");
      return 0;
    }
    if (alpha->width != page->width || alpha->height != page->height) {
      ScriptError("page_set_antidata : ページの大きさをそろえる必要が有ります。");
      return 0;
    }
  }
  // Attaching the alpha page the page already owns changes nothing: freeing
  // it first would attach a page that no longer exists.
  if (alpha && alpha == page->alphaPage) return 0;
  if (page->ownsAlpha) {
    TPage* old = page->alphaPage;
    PageAttachAlpha(page, nullptr, 0);
    if (old) PageFree(old, 0);
  }
  PageAttachAlpha(page, alpha, 0);
  return 0;
}

int BiPageRelease(TArgs& a) {
  TPage* page = PageOr(a, 1, "page_release : ページが存在しません");
  if (!page) return 0;
  if (PageUsedBySprite(page)) {
    ScriptError("page_release : 指定されたページはスプライトに参照されています\n先にスプライトを解放してください");
    return 0;
  }
  if (page->ownsAlpha && page->alphaPage) PageFree(page->alphaPage, 0);
  PageFree(page, 0);
  return 0;
}

// --- questions ---------------------------------------------------------------------

int BiPageExist(TArgs& a) { return PageMissing(a.Int(1)) ? 0 : 1; }

int BiPageLenX(TArgs& a) {
  TPage* page = PageOr(a, 1, "page_len_x : ページが存在しません");
  if (!page) return 0;
  return page->width;
}

int BiPageLenY(TArgs& a) {
  TPage* page = PageOr(a, 1, "page_len_y : ページが存在しません");
  if (!page) return 0;
  return page->height;
}

int BiPicExist(TArgs& a) {
  const TName name = NameArg(a, 1);
  char file[kImgNameMax];
  return ImgResolveName(name.text, file) == 0 ? 1 : 0;
}

// A missing picture answers 1. In development mode it is reported first and
// looked for once more, so that a file put in place before Retry is found;
// the report is not repeated until the file appears, which would hold the
// script in the box for good.
int PicSize(TArgs& a, int (*size)(const char*)) {
  const TName name = NameArg(a, 1);
  char file[kImgNameMax];
  if (ImgResolveName(name.text, file) != 0) {
    if (GetReleaseMode() == 1) return 1;
    ScriptError("pic_len_x : ファイル[%s]が存在しません", file);
    ImgForgetResolvedName();
    if (ImgResolveName(name.text, file) != 0) return 1;
  }
  return size(file);
}

int BiPicLenX(TArgs& a) { return PicSize(a, &ImgWidth); }
int BiPicLenY(TArgs& a) { return PicSize(a, &ImgHeight); }

// --- drawing an image into a page ----------------------------------------------------

int BiPicUnpack(TArgs& a) {
  TPage* page = PageOr(a, 1, "pic_unpack : ページが存在しません");
  if (!page) return 0;
  const TName name = NameArg(a, 2);
  char file[kImgNameMax];
  if (ImgResolveName(name.text, file) != 0) {
    ScriptError("pic_unpack : ファイル[%s]が存在しません", file);
    return 0;
  }
  if (page->is8Bit && ImgIsTrueColor(file)) {
    ScriptError("pic_unpack : ファイル[%s]を8bitページに転送しています", file);
    return 0;
  }
  TPageRect d{a.argc >= 4 ? a.Int(3) : 0, a.argc >= 4 ? a.Int(4) : 0, 0, 0};
  // With an alpha image two images are loaded, and the second load may
  // evict the cache's page of the first: the image is then taken as a page
  // of its own, and only the alpha image from the cache.
  char alphaFile[kImgNameMax];
  const bool hasAlpha = ResolveAlpha(name.text, alphaFile);
  TPage* src = hasAlpha ? ImgLoad(file) : ImgLoadShared(file);
  if (!src) return 0;
  TPage* alpha = hasAlpha ? ImgLoadShared(alphaFile) : nullptr;
  // The blend through an alpha page draws onto 32-bit pages only: an 8-bit
  // page gets the plain copy.
  const bool blend = FitsAsAlpha(alpha, src) && !page->is8Bit;
  TPageRect s{0, 0, src->width, src->height};
  if (!PageClipCopy(src, &s, page, &d)) {
    if (blend) {
      PageAlphaBlendThrough(src, alpha, &s, page, &d, 0);
    } else {
      PageCopyRect(src, &s, page, &d);
    }
    PageMarkDirty(page, &d);
  }
  PageFree(src, 0);
  if (alpha) PageFree(alpha, 0);
  return 0;
}

int BiPicKey(TArgs& a) {
  SetImageKey(a.Str(1));
  return 0;
}

// --- colours -------------------------------------------------------------------------

uint32_t Channel(int32_t v) { return static_cast<uint32_t>(std::clamp(v, 0, 255)); }

int BiRgb(TArgs& a) {
  return static_cast<int32_t>(Channel(a.Int(1)) | Channel(a.Int(2)) << 8 | Channel(a.Int(3)) << 16);
}

int BiRgba(TArgs& a) {
  return static_cast<int32_t>(Channel(a.Int(1)) | Channel(a.Int(2)) << 8 | Channel(a.Int(3)) << 16 |
                              Channel(a.Int(4)) << 24);
}

const TBuiltinDef kPageRows[] = {
    {"page_create", 0x83d81f59, TBuiltinKind::Int, BiPageCreate},
    {"page_create_withalfa", 0xf94b3586, TBuiltinKind::Int, BiPageCreateWithAlfa},
    {"page_create_file", 0xdad96289, TBuiltinKind::Int, BiPageCreateFile},
    {"page_create_file_withalfa", 0x57efa275, TBuiltinKind::Int, BiPageCreateFileWithAlfa},
    {"page_drawmode", 0x5e4e3063, TBuiltinKind::Int, BiPageDrawMode},
    {"page_set_antidata", 0xf9705332, TBuiltinKind::Int, BiPageSetAntiData},
    {"page_release", 0xc50dfd06, TBuiltinKind::Int, BiPageRelease},
    {"page_exist", 0x8d84b83f, TBuiltinKind::Int, BiPageExist},
    {"page_len_x", 0xf8fd08f6, TBuiltinKind::Int, BiPageLenX},
    {"page_len_y", 0x65f2e980, TBuiltinKind::Int, BiPageLenY},
    {"pic_exist", 0xd3c06820, TBuiltinKind::Int, BiPicExist},
    {"pic_len_x", 0x539b07bc, TBuiltinKind::Int, BiPicLenX},
    {"pic_len_y", 0xce94e6ca, TBuiltinKind::Int, BiPicLenY},
    {"pic_unpack", 0x5eb974f7, TBuiltinKind::Int, BiPicUnpack},
    {"pic_key", 0x7a7b6ed4, TBuiltinKind::Int, BiPicKey},
    {"rgb", 0x924ee3eb, TBuiltinKind::Int, BiRgb},
    {"rgba", 0x54ef8174, TBuiltinKind::Int, BiRgba},
};

}  // namespace

extern const TBuiltinTable kPageBuiltins = {"pages", kPageRows, sizeof kPageRows / sizeof kPageRows[0]};
