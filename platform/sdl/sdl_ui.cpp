// The view of the menus and dialogs: drawn with Dear ImGui in the window that
// hosts them, after the picture, from the models of the menu loop and the
// dialog layer. Whatever the user does here is queued (menu operations,
// dialog actions) and applied after the frame, so no menu handler or dialog
// procedure runs while ImGui builds a frame. Texts come in Shift-JIS and go
// to ImGui as UTF-8; the atlas holds the characters shown so far from the
// Japanese face of the font layer.
#include "platform/sdl/sdl_ui.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "imgui.h"
#include "imgui_internal.h"
#include "imgui_impl_sdl.h"
#include "imgui_impl_sdlrenderer.h"
#include "platform/backend.h"
#include "platform/codec.h"
#include "platform/font.h"
#include "platform/sdl/sdl_link.h"
#include "platform/sdl/sdl_presenter.h"
#include "platform/ui_backend.h"
#include "platform/window_backend.h"

namespace {

constexpr float kFontPixels = 12.0f;  // the size of a Windows dialog and menu font
constexpr float kRowHeight = 20.0f;      // one item of an open menu
constexpr float kSeparatorHeight = 7.0f;
constexpr float kTitleHeight = 19.0f;    // a dialog's caption, as the window layer reckons it
constexpr int kTabStripHeight = 21;      // as the dialog layer's TCM_ADJUSTRECT reckons it
const ImU32 kLinkColour = IM_COL32(0, 0, 238, 255);

// A control's uploaded image with the image revision it was made from. TextureFor compares that
// revision with the control's to decide whether the upload is still current.
struct TTexture {
  SDL_Texture* texture = nullptr;
  uint32_t revision = 0;
};

// What the view keeps for one top-level window. An entry may exist before it has a context, since
// SdlUiSetCapture can create one just to hold its flag; HostFor fills in the rest at the first
// draw. DropHost and FilterEvent therefore test the context before they use it.
struct THost {
  HWND window = nullptr;
  SDL_Window* sdl = nullptr;
  SDL_Renderer* renderer = nullptr;
  ImGuiContext* context = nullptr;
  std::set<ImWchar> glyphs;       // what the atlas holds
  ImVector<ImWchar> ranges;       // kept alive while the atlas is built
  // Keyed by control handle. The textures belong to the renderer, so they have to be destroyed
  // while it still exists.
  std::map<HWND, TTexture> textures;
  std::map<HWND, std::string> edits;  // an edit field's text while it is being typed in (UTF-8)
  // Set through SdlUiSetCapture. It makes SdlUiDraw go through a whole frame even with no menu or
  // dialog to show, and copy the drawn picture into frame.
  bool capture = false;
  // The last picture read back, frame_w * frame_h pixels row by row as 0x00RRGGBB; empty until the
  // first read.
  std::vector<uint32_t> frame;
  int frame_w = 0, frame_h = 0;
};

// HostFor hands out pointers into this map, and they stay valid when another window's entry is
// added, as std::map does not move its elements.
std::map<HWND, THost> g_hosts;
bool g_installed = false;
// Set before the first attempt, so a failed lookup is not repeated on every atlas rebuild.
bool g_font_looked_up = false;
// The font file's bytes stay here for good, because each host's atlas is built from them without
// taking ownership.
std::vector<unsigned char> g_font_bytes;

// --- text --------------------------------------------------------------------------
std::string U8(const std::string& sjis) { return SjisToUtf8(sjis); }

// Decodes UTF-8 by hand and adds the characters to the set. The lead byte gives the length and the
// first bits, each following byte adds six more: E3 81 82 starts with 3, becomes 0xC1 and then
// 0x3042.
void CollectGlyphs(const std::string& utf8, std::set<ImWchar>* out) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8.c_str());
  while (*p) {
    uint32_t c;
    int n;
    if (*p < 0x80) { c = *p; n = 1; }
    else if ((*p & 0xE0) == 0xC0) { c = *p & 0x1F; n = 2; }
    else if ((*p & 0xF0) == 0xE0) { c = *p & 0x0F; n = 3; }
    else { c = *p & 0x07; n = 4; }
    int k = 1;
    // The test for a continuation byte also fails on the terminating zero, so a sequence cut short
    // at the end of the string is not read past it. k is at least 1, so the outer loop moves on
    // whatever the input.
    for (; k < n && (p[k] & 0xC0) == 0x80; ++k) c = (c << 6) | (p[k] & 0x3F);
    p += k;
    // Incomplete sequences are dropped. Control characters such as line breaks and tabs need no
    // glyph, and ImWchar is by default too narrow for anything above U+FFFF.
    if (k == n && c >= 0x20 && c <= 0xFFFF) out->insert(static_cast<ImWchar>(c));
  }
}

// The Japanese face: the font layer's IPAGothic (found through fontconfig,
// accepted only when it can draw Japanese), read once.
void LoadFontBytes() {
  if (g_font_looked_up) return;
  g_font_looked_up = true;
  LOGFONTA lf{};
  // A negative height asks for the character height rather than the cell height, which includes
  // the internal leading.
  lf.lfHeight = -static_cast<int32_t>(kFontPixels);
  lf.lfCharSet = SHIFTJIS_CHARSET;
  strcpy(lf.lfFaceName, "IPAGothic");
  HFONT font = CreateFontIndirectA(&lf);
  TFontFacts facts;
  const bool found = font && GetFontFacts(font, &facts) && !facts.box && !facts.file.empty();
  // The font object served only to learn the file's name; the bytes are read from the file itself.
  if (font) DeleteFont(font);
  // g_font_bytes then stays empty, and EnsureGlyphs falls back to ImGui's built-in font.
  if (!found) return;
  FILE* f = fopen(facts.file.c_str(), "rb");
  if (!f) return;
  unsigned char buf[65536];
  size_t got;
  // A face larger than any Japanese font file is not read.
  while ((got = fread(buf, 1, sizeof buf, f)) > 0 && g_font_bytes.size() < (64u << 20)) g_font_bytes.insert(g_font_bytes.end(), buf, buf + got);
  fclose(f);
}

// Rebuilds the atlas when the frame shows characters it lacks.
void EnsureGlyphs(THost& h, const std::set<ImWchar>& wanted) {
  // An empty set means a new context whose atlas has not been built, so the first call builds one
  // even if the frame shows no text at all.
  bool missing = h.glyphs.empty();
  for (ImWchar c : wanted) {
    if (!h.glyphs.count(c)) {
      missing = true;
      break;
    }
  }
  if (!missing) return;
  // Printable ASCII is put in at every build, so typing Latin text into a field does not cause a
  // rebuild for each new letter.
  for (ImWchar c = 0x20; c < 0x7F; ++c) h.glyphs.insert(c);
  // The set only grows while the context lives. Characters shown earlier stay in the atlas, so
  // going back to an earlier dialog costs nothing.
  h.glyphs.insert(wanted.begin(), wanted.end());
  ImGuiIO& io = ImGui::GetIO();
  io.Fonts->Clear();
  LoadFontBytes();
  if (!g_font_bytes.empty()) {
    // The builder turns the single characters into the zero-terminated list of first and last
    // pairs that the atlas expects. BuildRanges appends to its output, which is why h.ranges is
    // cleared first.
    ImFontGlyphRangesBuilder builder;
    for (ImWchar c : h.glyphs) builder.AddChar(c);
    h.ranges.clear();
    builder.BuildRanges(&h.ranges);
    ImFontConfig cfg;
    // Otherwise the atlas would free the buffer that belongs to g_font_bytes, which later rebuilds
    // and other hosts still read.
    cfg.FontDataOwnedByAtlas = false;
    // One sample per pixel in both directions keeps an atlas with many Japanese characters from
    // growing several times over.
    cfg.OversampleH = 1;
    cfg.OversampleV = 1;
    io.Fonts->AddFontFromMemoryTTF(g_font_bytes.data(), static_cast<int>(g_font_bytes.size()), kFontPixels, &cfg,
                                   h.ranges.Data);
  } else {
    io.Fonts->AddFontDefault();
  }
  io.Fonts->Build();
  // The old texture has the glyphs at their former places, so it is replaced by one made from the
  // new atlas. On the first build there is none to destroy, and the call does nothing.
  ImGui_ImplSDLRenderer_DestroyFontsTexture();
  ImGui_ImplSDLRenderer_CreateFontsTexture();
}

// --- hosts ---------------------------------------------------------------------------
void DropHost(THost& h, bool renderer_alive) {
  // Takes the ImGui side of a host down but leaves its map entry, with the capture flag and the
  // last frame. The caller either erases the entry or, in HostFor, sets it up anew. renderer_alive
  // says whether the renderer may still be called.
  if (!h.context) return;
  ImGuiContext* before = ImGui::GetCurrentContext();
  // The backend shutdowns act on the current context, so this host's has to be current whatever
  // the caller was using.
  ImGui::SetCurrentContext(h.context);
  if (renderer_alive) {
    for (auto& t : h.textures)
      if (t.second.texture) SDL_DestroyTexture(t.second.texture);
    // Both backends keep their state in the context's IO data, so they shut down before the
    // context is destroyed.
    ImGui_ImplSDLRenderer_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext(h.context);
  }
  // A renderer that went without notice took its textures along; the context
  // that pointed at them is left alone rather than freed into them.
  ImGuiContext* gone = h.context;
  h.textures.clear();
  h.context = nullptr;
  // If the caller had this very context current, putting it back would leave ImGui with a pointer
  // to a dropped context, so none is made current instead.
  ImGui::SetCurrentContext(before == gone ? nullptr : before);
}

// Finds or sets up the ImGui side of a window. Null comes back when there is no SDL window or
// renderer to draw with. When either has changed since the last call, the old context is dropped
// and a new one is tied to the present pair.
THost* HostFor(HWND window, SDL_Renderer* renderer) {
  SDL_Window* sdl = SdlWindowOf(window);
  if (!sdl || !renderer) return nullptr;
  THost& h = g_hosts[window];
  // The stored renderer or SDL window is not the one in use now, so nothing more is called on the
  // old one.
  if (h.context && (h.renderer != renderer || h.sdl != sdl)) DropHost(h, false);
  if (!h.context) {
    h.window = window;
    h.sdl = sdl;
    h.renderer = renderer;
    // The new context brings an atlas of its own; the empty set makes the next EnsureGlyphs build
    // it.
    h.glyphs.clear();
    // Read before CreateContext, which makes the new context current when none was. The restore at
    // the end then gives back what the caller really had, null included.
    ImGuiContext* before = ImGui::GetCurrentContext();
    h.context = ImGui::CreateContext();
    ImGui::SetCurrentContext(h.context);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // nothing is written beside the game
    io.LogFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;  // the window layer owns the pointer
    ImGui::StyleColorsLight();
    ImGuiStyle& style = ImGui::GetStyle();
    style.WindowRounding = 0;
    style.FrameRounding = 2;
    style.WindowPadding = ImVec2(0, 0);
    style.WindowMinSize = ImVec2(1, 1);  // the bar strip is lower than ImGui's smallest window
    style.FramePadding = ImVec2(4, 2);
    style.ItemSpacing = ImVec2(4, 2);
    ImGui_ImplSDL2_InitForSDLRenderer(sdl);
    ImGui_ImplSDLRenderer_Init(renderer);
    ImGui::SetCurrentContext(before);
  }
  return &h;
}

// The top-level window's client origin inside its SDL window.
int ClientTop(HWND host) { return SdlClientTop(host); }

// A window's rectangle in the host's SDL window coordinates.
ImVec2 HostPoint(HWND host, int screen_x, int screen_y) {
  // The host's client origin is subtracted and the strip above the client area added. With the
  // origin at screen (100, 80) and a strip of 20, the screen point (150, 130) becomes (50, 70).
  POINT o{0, 0};
  ClientToScreen(host, &o);
  return ImVec2(static_cast<float>(screen_x - o.x), static_cast<float>(screen_y - o.y + ClientTop(host)));
}

// The visible dialogs shown in this host, in the order of the dialog layer's list. Drawing and the
// mouse tests both use it, so a hidden dialog neither appears nor catches a press.
std::vector<HWND> HostedDialogs(HWND host) {
  std::vector<HWND> out;
  for (HWND d : DialogWindows()) {
    if (GetWindowLongA(d, GWL_STYLE) & WS_CHILD) continue;  // pages are drawn inside their dialog
    if (!IsWindowVisible(d) || DialogHostWindow(d) != host) continue;
    out.push_back(d);
  }
  return out;
}

// A window's text as Shift-JIS, cut at 4095 bytes; empty when there is none or the call fails.
// Callers pass it through U8 before ImGui sees it.
std::string Title(HWND w) {
  char buf[4096];
  int n = GetWindowTextA(w, buf, sizeof buf);
  return std::string(buf, static_cast<size_t>(n > 0 ? n : 0));
}

// Walks the whole menu tree, not just the open popups, so the atlas already has a submenu's
// characters when it opens. The depth limit ends the recursion should a menu contain itself.
void CollectMenuTexts(HMENU menu, std::set<ImWchar>* out, int depth) {
  const auto* items = MenuItems(menu);
  if (!items || depth > 8) return;
  for (const TMenuItem& it : *items) {
    if (it.removed) continue;
    CollectGlyphs(U8(it.text), out);
    if (it.popup) CollectMenuTexts(it.popup, out, depth + 1);
  }
}

// Gathers each text the dialog could show, including hidden controls, the items of closed combo
// boxes and list rows scrolled out of sight. Opening a list or scrolling then does not rebuild the
// atlas.
void CollectDialogTexts(HWND dialog, std::set<ImWchar>* out) {
  CollectGlyphs(U8(Title(dialog)), out);
  if (TDialog* d = DialogOf(dialog)) {
    for (HWND c : d->controls) {
      TControl* k = ControlOf(c);
      if (!k) continue;
      CollectGlyphs(U8(Title(c)), out);
      for (const auto& s : k->items) CollectGlyphs(U8(s), out);
      for (const auto& col : k->columns) CollectGlyphs(U8(col.text), out);
      for (const auto& row : k->rows)
        for (const auto& cell : row.cells) CollectGlyphs(U8(cell), out);
    }
  }
  // Pages count whether visible or not, so switching tabs finds its characters ready.
  for (HWND page : DialogWindows())
    if (GetParent(page) == dialog && (GetWindowLongA(page, GWL_STYLE) & WS_CHILD)) CollectDialogTexts(page, out);
}

// Returns the control's image as a texture, uploading it again only when the image revision has
// changed. Null means there is nothing to draw. That result is not remembered: without a texture
// the first test fails, and the next frame tries again. The blend flag keeps the image's alpha, as
// icons need.
SDL_Texture* TextureFor(THost& h, TControl* c, bool blend) {
  TTexture& t = h.textures[c->hwnd];
  if (t.texture && t.revision == c->image_revision) return t.texture;
  if (t.texture) SDL_DestroyTexture(t.texture);
  t.texture = nullptr;
  t.revision = c->image_revision;
  if (c->argb.empty() || c->image_w <= 0 || c->image_h <= 0) return nullptr;
  t.texture = SDL_CreateTexture(h.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, c->image_w, c->image_h);
  if (!t.texture) return nullptr;
  if (blend) {
    // The pitch is in bytes, four to a pixel. The upload reads image_h rows of that length, so
    // argb has to hold at least image_w * image_h entries.
    SDL_UpdateTexture(t.texture, nullptr, c->argb.data(), c->image_w * 4);
    SDL_SetTextureBlendMode(t.texture, SDL_BLENDMODE_BLEND);
  } else {
    // A picture is opaque whatever its fourth byte holds.
    std::vector<uint32_t> opaque(c->argb);
    for (uint32_t& p : opaque) p |= 0xFF000000u;
    SDL_UpdateTexture(t.texture, nullptr, opaque.data(), c->image_w * 4);
    SDL_SetTextureBlendMode(t.texture, SDL_BLENDMODE_NONE);
  }
  return t.texture;
}

// Drops the textures and typing buffers of controls that no longer exist. It destroys textures, so
// it has to run while the renderer lives and before the frame's draw lists refer to them.
void PruneTextures(THost& h) {
  for (auto it = h.textures.begin(); it != h.textures.end();) {
    if (!ControlOf(it->first)) {
      if (it->second.texture) SDL_DestroyTexture(it->second.texture);
      // erase returns the following element, so the iterator is advanced separately only when
      // nothing was removed.
      it = h.textures.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = h.edits.begin(); it != h.edits.end();) it = ControlOf(it->first) ? std::next(it) : h.edits.erase(it);
}

// --- dialogs ---------------------------------------------------------------------------
struct TDrawCtx {
  // Shared by all controls of one dialog, those on its pages included. The drawing fills in
  // hovered_id and text_active, and DrawDialog reads them once the controls are done.
  THost* host;
  HWND top;           // the dialog whose ImGui window this is
  ImVec2 origin;      // screen position of the client area's top-left in the ImGui window
  int hovered_id = 0; // the control under the mouse, for right clicks
  // Set while a multi-line field is being typed in. Enter is then a line break for the field and
  // not a key for the dialog.
  bool text_active = false;
};

void Post(HWND dialog, TDialogUserAction a) { DialogPostUserAction(dialog, a); }

TDialogUserAction Act(TDialogUserAction::Kind kind, int id, int value = 0) {
  TDialogUserAction a;
  a.kind = kind;
  a.id = id;
  a.value = value;
  return a;
}

// Draws straight into the window's draw list, so it creates no ImGui item; a caller that wants
// clicks adds one of its own. Lines are split at line breaks, wrapped at the width and then
// aligned one by one. The height is not limited.
void DrawText(const std::string& utf8, ImVec2 pos, float width, DWORD style, ImU32 colour, bool underline) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  float y = pos.y;
  size_t start = 0;
  // With <=, a text that is empty or ends in a line break gets a last round with an empty line;
  // substr accepts a start equal to the size.
  while (start <= utf8.size()) {
    size_t nl = utf8.find('\n', start);
    std::string line = utf8.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Long lines wrap at the control's width.
    const char* b = line.c_str();
    const char* e = b + line.size();
    ImFont* font = ImGui::GetFont();
    if (b == e) y += ImGui::GetTextLineHeight();  // an empty line
    while (b < e) {
      const char* cut = font->CalcWordWrapPositionA(1.0f, b, e, std::max(width, 1.0f));
      // When nothing fits in the width the wrap position is b itself. Stepping on regardless keeps
      // the loop from running forever.
      if (cut == b) cut = b + 1;
      ImVec2 size = ImGui::CalcTextSize(b, cut);
      float x = pos.x;
      if ((style & 0x3) == SS_CENTER) x += (width - size.x) / 2;
      if ((style & 0x3) == SS_RIGHT) x += width - size.x;
      dl->AddText(ImVec2(x, y), colour, b, cut);
      if (underline) dl->AddLine(ImVec2(x, y + size.y), ImVec2(x + size.x, y + size.y), colour);
      y += ImGui::GetTextLineHeight();
      // The spaces at a break are skipped, so a wrapped line does not begin with a gap that would
      // also upset its alignment.
      b = cut;
      while (b < e && *b == ' ') ++b;
    }
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
}

void DrawControls(TDrawCtx& ctx, HWND dialog, ImVec2 offset);

// Draws one control from its model at the place the window layer gives it, not where ImGui's
// layout would put it. What the user changes is only posted as an action; widgets work on copies,
// and the model changes when the dialog layer handles the action after the frame.
void DrawControl(TDrawCtx& ctx, TControl* c, ImVec2 offset) {
  RECT r{};
  GetWindowRect(c->hwnd, &r);
  POINT tl{r.left, r.top};
  // Taken relative to the top dialog even for a control on a page, so the page's own position is
  // already included and offset is not needed.
  ScreenToClient(ctx.top, &tl);
  (void)offset;
  ImVec2 pos(ctx.origin.x + static_cast<float>(tl.x), ctx.origin.y + static_cast<float>(tl.y));
  ImVec2 size(static_cast<float>(r.right - r.left), static_cast<float>(r.bottom - r.top));
  // The draw list takes positions in the whole SDL window, SetCursorPos takes them relative to the
  // ImGui window: pos serves the first, local the second.
  ImVec2 local(pos.x - ImGui::GetWindowPos().x, pos.y - ImGui::GetWindowPos().y);
  std::string text = U8(Title(c->hwnd));
  HWND dialog = c->dialog;
  // The handle as ID keeps controls with the same text apart.
  ImGui::PushID(c->hwnd);
  ImGui::BeginDisabled(!IsWindowEnabled(c->hwnd));
  ImGui::SetCursorPos(local);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImU32 text_colour = ImGui::GetColorU32(ImGuiCol_Text);
  // Whether the control leaves an ImGui item behind that stands for its whole area. Otherwise the
  // hover test at the end goes by the rectangle.
  bool item = true;
  switch (c->kind) {
    case TDialogItemKind::PushButton:
    case TDialogItemKind::DefPushButton:
      // ImGui does not show the part from ## on, but it counts for the ID, so a button without
      // text still has one.
      if (ImGui::Button((text + "##b").c_str(), size)) Post(dialog, Act(TDialogUserAction::Kind::Click, c->id));
      break;
    case TDialogItemKind::CheckBox:
    case TDialogItemKind::AutoCheckBox: {
      // ImGui flips only this copy. The tick follows c->check, so it changes on screen once the
      // click has been handled. Any state other than 0 is drawn ticked.
      bool v = c->check != 0;
      if (ImGui::Checkbox((text + "##c").c_str(), &v)) Post(dialog, Act(TDialogUserAction::Kind::Click, c->id));
      break;
    }
    case TDialogItemKind::RadioButton:
    case TDialogItemKind::AutoRadioButton:
      if (ImGui::RadioButton((text + "##r").c_str(), c->check != 0)) Post(dialog, Act(TDialogUserAction::Kind::Click, c->id));
      break;
    case TDialogItemKind::GroupBox: {
      // The frame starts half a text line down, so its top edge runs through the middle of the
      // caption.
      float half = ImGui::GetTextLineHeight() / 2;
      dl->AddRect(ImVec2(pos.x, pos.y + half), ImVec2(pos.x + size.x, pos.y + size.y),
                  ImGui::GetColorU32(ImGuiCol_Border));
      // The piece of the frame behind the caption is painted over first. A caption 30 wide covers
      // x + 8 to x + 38, and the line is cleared from x + 6 to x + 40.
      if (!text.empty()) {
        ImVec2 ts = ImGui::CalcTextSize(text.c_str());
        dl->AddRectFilled(ImVec2(pos.x + 6, pos.y), ImVec2(pos.x + 10 + ts.x, pos.y + ts.y),
                          ImGui::GetColorU32(ImGuiCol_WindowBg));
        dl->AddText(ImVec2(pos.x + 8, pos.y), text_colour, text.c_str());
      }
      item = false;
      break;
    }
    case TDialogItemKind::Text:
    case TDialogItemKind::Link: {
      // The model's flag decides and not the kind, so a Text control can be a link too.
      bool link = c->link;
      DrawText(text, pos, size.x, c->style, link ? kLinkColour : text_colour, link);
      // The drawn text is no item, so this button gives it an area to click and hover. ImGui does
      // not accept a size of zero, hence the minimum of 1.
      ImGui::InvisibleButton("##t", ImVec2(std::max(size.x, 1.0f), std::max(size.y, 1.0f)));
      // Reacts to the press, not the release. Text that is neither a link nor has SS_NOTIFY
      // ignores clicks, as a static control does.
      if ((link || (c->style & SS_NOTIFY)) && ImGui::IsItemClicked(0))
        Post(dialog, Act(TDialogUserAction::Kind::Click, c->id));
      break;
    }
    case TDialogItemKind::Icon:
    case TDialogItemKind::Picture: {
      bool icon = c->kind == TDialogItemKind::Icon;
      if (SDL_Texture* t = TextureFor(*ctx.host, c, icon)) {
        // The image keeps its own size from the control's top left corner; it is not stretched to
        // the control.
        ImVec2 s(static_cast<float>(c->image_w), static_cast<float>(c->image_h));
        dl->AddImage(reinterpret_cast<ImTextureID>(t), pos, ImVec2(pos.x + s.x, pos.y + s.y));
      }
      ImGui::InvisibleButton("##i", ImVec2(std::max(size.x, 1.0f), std::max(size.y, 1.0f)));
      if ((c->style & SS_NOTIFY) && ImGui::IsItemClicked(0)) Post(dialog, Act(TDialogUserAction::Kind::Click, c->id));
      break;
    }
    case TDialogItemKind::Edit: {
      // Holds what is being typed. The control's own text lags behind, because SetText is applied
      // only after the frame; feeding that back into the field would lose keystrokes.
      auto& buffer = ctx.host->edits[c->hwnd];
      // GetID hashes the label with the current ID stack, so this has to stand inside the PushID
      // above to match the field below.
      bool editing = ImGui::GetActiveID() == ImGui::GetID("##e");
      // While nobody types, the field follows the control's text, so changes made by the program
      // show up.
      if (!editing) buffer = text;
      // Room for the limit in Shift-JIS bytes written as UTF-8 (at most 3/2 as long).
      size_t room = std::min<size_t>(static_cast<size_t>(std::max(c->limit, 0)) * 3 / 2 + 4, 1u << 20);
      // A limit of 20 gives a room of 34 bytes, terminator included; a negative limit counts as 0.
      // The buffer is never smaller than the present text, so a text already beyond the limit is
      // not cut. Being filled with zeros, it is terminated after the copy.
      std::vector<char> buf(std::max(room, buffer.size() + 1), '\0');
      memcpy(buf.data(), buffer.c_str(), buffer.size());
      ImGuiInputTextFlags flags = (c->style & ES_READONLY) ? ImGuiInputTextFlags_ReadOnly : 0;
      if (c->style & ES_PASSWORD) flags |= ImGuiInputTextFlags_Password;
      bool changed;
      if (c->style & ES_MULTILINE) {
        changed = ImGui::InputTextMultiline("##e", buf.data(), buf.size(), size, flags);
      } else {
        ImGui::SetNextItemWidth(size.x);
        changed = ImGui::InputText("##e", buf.data(), buf.size(), flags);
      }
      if (ImGui::IsItemActive()) {
        ctx.text_active = (c->style & ES_MULTILINE) != 0;
        // The input method shows what is being composed, and its candidates,
        // at the field being typed in.
        const ImVec2 lo = ImGui::GetItemRectMin(), hi = ImGui::GetItemRectMax();
        SDL_Rect r{static_cast<int>(lo.x), static_cast<int>(lo.y), static_cast<int>(hi.x - lo.x),
                   static_cast<int>(hi.y - lo.y)};
        SDL_SetTextInputRect(&r);
      }
      if (changed) {
        // The buffer takes the typed text even when the conversion below fails. The control then
        // keeps the last text that converted, and the field shows that one again once it is left.
        buffer = buf.data();
        std::string sjis;
        // A character Shift-JIS cannot write is not taken.
        if (Utf8ToSjis(buffer, &sjis)) {
          TDialogUserAction a = Act(TDialogUserAction::Kind::SetText, c->id);
          a.text = sjis;
          Post(dialog, a);
        }
      }
      break;
    }
    case TDialogItemKind::ComboBox: {
      // With no selection, such as a cursel of -1, or one beyond the list, the closed box shows
      // nothing.
      std::string preview = c->cursel >= 0 && c->cursel < static_cast<int>(c->items.size())
                                ? U8(c->items[static_cast<size_t>(c->cursel)]) : "";
      ImGui::SetNextItemWidth(size.x);
      if (ImGui::BeginCombo("##cb", preview.c_str())) {
        for (int i = 0; i < static_cast<int>(c->items.size()); ++i) {
          // The index as ID keeps entries with the same text apart.
          ImGui::PushID(i);
          if (ImGui::Selectable(U8(c->items[static_cast<size_t>(i)]).c_str(), i == c->cursel) && i != c->cursel)
            Post(dialog, Act(TDialogUserAction::Kind::Select, c->id, i));
          ImGui::PopID();
        }
        ImGui::EndCombo();
      }
      break;
    }
    case TDialogItemKind::TrackBar: {
      // The slider moves this copy. TrackMove is posted while the dragged value differs from the
      // model, and TrackEnd follows when the slider is let go, even if the value did not change.
      int v = c->pos;
      bool moved;
      if (c->style & TBS_VERT) {
        moved = ImGui::VSliderInt("##tb", size, &v, c->min, c->max, "");
      } else {
        ImGui::SetNextItemWidth(size.x);
        moved = ImGui::SliderInt("##tb", &v, c->min, c->max, "");
      }
      if (moved && v != c->pos) Post(dialog, Act(TDialogUserAction::Kind::TrackMove, c->id, v));
      if (ImGui::IsItemDeactivated()) Post(dialog, Act(TDialogUserAction::Kind::TrackEnd, c->id));
      break;
    }
    case TDialogItemKind::TabControl: {
      // Only the frame and the tab labels are drawn here. The pages are child dialogs that
      // DrawControls draws after the controls.
      dl->AddRect(ImVec2(pos.x, pos.y + kTabStripHeight), ImVec2(pos.x + size.x, pos.y + size.y),
                  ImGui::GetColorU32(ImGuiCol_Border));
      float x = local.x;
      for (int i = 0; i < static_cast<int>(c->items.size()); ++i) {
        std::string t = U8(c->items[static_cast<size_t>(i)]);
        // A label 40 wide gets a tab 48 wide, and the next one starts 56 further on, which leaves
        // a gap of 8.
        float w = ImGui::CalcTextSize(t.c_str()).x + 16;
        ImGui::SetCursorPos(ImVec2(x, local.y + 2));
        ImGui::PushID(i);
        if (ImGui::Selectable(t.c_str(), i == c->cursel, 0, ImVec2(w - 8, kTabStripHeight - 4)) && i != c->cursel)
          Post(dialog, Act(TDialogUserAction::Kind::Select, c->id, i));
        ImGui::PopID();
        x += w;
      }
      // The last ImGui item is just the last tab, so hovering has to go by the whole rectangle.
      item = false;
      break;
    }
    case TDialogItemKind::ListView: {
      // ImGui tables need at least one column, so a list without columns still shows its rows'
      // first cells.
      int columns = std::max<int>(1, static_cast<int>(c->columns.size()));
      ImGuiTableFlags flags = ImGuiTableFlags_ScrollY | ImGuiTableFlags_BordersOuter | ImGuiTableFlags_RowBg;
      if (c->ex_style & LVS_EX_GRIDLINES) flags |= ImGuiTableFlags_BordersInner;
      // BeginTable returns false when the table is out of sight, and EndTable may be called only
      // after a true result.
      if (ImGui::BeginTable("##lv", columns, flags, size)) {
        for (int k = 0; k < columns; ++k) {
          const TListColumn* col = k < static_cast<int>(c->columns.size()) ? &c->columns[static_cast<size_t>(k)] : nullptr;
          ImGui::TableSetupColumn(col ? U8(col->text).c_str() : "", ImGuiTableColumnFlags_WidthFixed,
                                  col && col->width > 0 ? static_cast<float>(col->width) : 80.0f);
        }
        // Keeps the header row in place while the rows scroll; it has to be set before the first
        // row.
        ImGui::TableSetupScrollFreeze(0, 1);
        ImGui::TableHeadersRow();
        for (int i = 0; i < static_cast<int>(c->rows.size()); ++i) {
          const TListRow& row = c->rows[static_cast<size_t>(i)];
          ImGui::TableNextRow();
          ImGui::PushID(i);
          for (int k = 0; k < columns; ++k) {
            ImGui::TableSetColumnIndex(k);
            // A row may have fewer cells than the list has columns; the rest stay empty.
            std::string cell = k < static_cast<int>(row.cells.size()) ? U8(row.cells[static_cast<size_t>(k)]) : "";
            if (k == 0) {
              // The first cell's selectable spans all columns, so a click anywhere in the row
              // counts. The ## suffix gives a row with an empty first cell an ID.
              if (ImGui::Selectable((cell + "##row").c_str(), row.selected,
                                    ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowDoubleClick)) {
                // A double click posts Activate in place of Select. A single click on a row that
                // is already selected posts nothing.
                if (ImGui::IsMouseDoubleClicked(0)) {
                  Post(dialog, Act(TDialogUserAction::Kind::Activate, c->id, i));
                } else if (!row.selected) {
                  Post(dialog, Act(TDialogUserAction::Kind::Select, c->id, i));
                }
              }
            } else {
              ImGui::TextUnformatted(cell.c_str());
            }
          }
          ImGui::PopID();
        }
        ImGui::EndTable();
      }
      break;
    }
  }
  // Refers to the item submitted last, so it has to follow the drawing directly. Disabled controls
  // count too, so a right click on one still reports its ID.
  if (item && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ctx.hovered_id = c->id;
  // For controls that are only painted or consist of several items. Where controls overlap, the
  // one drawn last keeps the ID.
  if (!item && ImGui::IsMouseHoveringRect(pos, ImVec2(pos.x + size.x, pos.y + size.y))) ctx.hovered_id = c->id;
  ImGui::EndDisabled();
  ImGui::PopID();
}

// Draws the controls in the order of the dialog's list, then the pages over them by recursion. A
// page shares the context of the top dialog, but its controls post to the page itself through
// c->dialog.
void DrawControls(TDrawCtx& ctx, HWND dialog, ImVec2 offset) {
  TDialog* d = DialogOf(dialog);
  if (!d) return;
  // Disabling nests in ImGui: in a disabled dialog the controls and pages stay disabled even if
  // they are enabled themselves.
  ImGui::BeginDisabled(!IsWindowEnabled(dialog));
  for (HWND h : d->controls) {
    TControl* c = ControlOf(h);
    if (c && IsWindowVisible(h)) DrawControl(ctx, c, offset);
  }
  // The pages on this dialog (a tab's pages), each over its own area.
  for (HWND page : DialogWindows()) {
    if (GetParent(page) != dialog || !(GetWindowLongA(page, GWL_STYLE) & WS_CHILD) || !IsWindowVisible(page)) continue;
    DrawControls(ctx, page, offset);
  }
  ImGui::EndDisabled();
}

// Shows one dialog as an ImGui window, then turns clicks and keys that concern the dialog as a
// whole into actions. The window layer owns position and size, so both are set anew each frame and
// ImGui's own moving and resizing are switched off.
void DrawDialog(THost& h, HWND dialog) {
  RECT client{};
  GetClientRect(dialog, &client);
  POINT o{0, 0};
  ClientToScreen(dialog, &o);
  ImVec2 cpos = HostPoint(h.window, o.x, o.y);
  bool own_window = WindowBackendOf(dialog) != nullptr;  // a dialog with no owner fills its own window
  float title = own_window ? 0.0f : kTitleHeight;
  // The caption is added above the client area, so the controls stay where the window layer has
  // them. A client area of 200 by 100 at (50, 60) gives a window of 200 by 119 at (50, 41).
  ImVec2 wpos(cpos.x, cpos.y - title);
  ImVec2 wsize(static_cast<float>(client.right), static_cast<float>(client.bottom) + title);
  ImGui::SetNextWindowPos(wpos, ImGuiCond_Always);
  ImGui::SetNextWindowSize(wsize, ImGuiCond_Always);
  ImGuiWindowFlags flags = ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                           ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollbar |
                           ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoBringToFrontOnFocus;
  if (own_window) flags |= ImGuiWindowFlags_NoTitleBar;
  // ImGui takes the ID only from the part starting at ###, so a dialog that changes its caption
  // remains the same ImGui window.
  std::string label = U8(Title(dialog)) + "###dlg" + std::to_string(reinterpret_cast<uintptr_t>(dialog));
  bool open = true;
  bool enabled = IsWindowEnabled(dialog);
  // The close button exists only when a pointer is passed, so a disabled dialog, or one in its own
  // window, has none here. End is called whatever Begin returns.
  if (ImGui::Begin(label.c_str(), own_window || !enabled ? nullptr : &open, flags)) {
    TDrawCtx ctx{&h, dialog, cpos};
    DrawControls(ctx, dialog, ImVec2(0, 0));
    // Stands after DrawControls because that finds the control under the mouse; the ID is 0 when
    // there is none.
    if (enabled && ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows) && ImGui::IsMouseClicked(1))
      Post(dialog, Act(TDialogUserAction::Kind::RightClick, ctx.hovered_id));
    // While a popup such as a combo box's list is open, Escape and Enter belong to it and not to
    // the dialog.
    if (enabled && ImGui::IsWindowFocused(ImGuiFocusedFlags_ChildWindows) &&
        !ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel)) {
      if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false))
        Post(dialog, Act(TDialogUserAction::Kind::Key, 0, VK_ESCAPE));
      bool enter = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
                   ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), false);
      if (enter && !ctx.text_active) Post(dialog, Act(TDialogUserAction::Kind::Key, 0, VK_RETURN));
    }
  }
  ImGui::End();
  if (!open) Post(dialog, Act(TDialogUserAction::Kind::Close, 0));
}

// --- menus -------------------------------------------------------------------------------------
std::vector<const TMenuItem*> ShownItems(HMENU menu) {
  // Indexes into this list, which leaves removed items out, are what the places of the bar's
  // layout, the highlighted values and the queued operations count by. The pointers lead into the
  // menu's own items, so they hold only until the menu changes.
  std::vector<const TMenuItem*> out;
  if (const auto* items = MenuItems(menu))
    for (const TMenuItem& it : *items)
      if (!it.removed) out.push_back(&it);
  return out;
}

// The bar as the model lays it out (the face is fixed-pitch, so the layout
// the window layer reckons with is the one drawn).
TMenuBarLayout LayoutBar(HWND window, HMENU bar) {
  RECT c{};
  GetClientRect(window, &c);
  return MenuBarLayout(bar, c.right);
}

void DrawMenuText(ImDrawList* dl, const TMenuItem* it, ImVec2 pos, float right, bool highlighted) {
  // Also used for the bar, which passes 0 as right and so gets no shortcut; otherwise the shortcut
  // ends at right. A greyed or disabled item keeps its pale colour even when highlighted.
  std::string label, shortcut;
  char m;
  MenuSplitText(it->text, &label, &shortcut, &m);
  ImU32 colour = (it->greyed || it->disabled) ? ImGui::GetColorU32(ImGuiCol_TextDisabled)
                                               : (highlighted ? IM_COL32(255, 255, 255, 255) : ImGui::GetColorU32(ImGuiCol_Text));
  std::string l8 = U8(label);
  dl->AddText(pos, colour, l8.c_str());
  // The mnemonic's character is underlined, as Windows draws it.
  if (m) {
    size_t at = l8.find(m);
    if (at != std::string::npos) {
      float x0 = pos.x + ImGui::CalcTextSize(l8.c_str(), l8.c_str() + at).x;
      float x1 = pos.x + ImGui::CalcTextSize(l8.c_str(), l8.c_str() + at + 1).x;
      float y = pos.y + ImGui::GetTextLineHeight();
      dl->AddLine(ImVec2(x0, y), ImVec2(x1, y), colour);
    }
  }
  if (!shortcut.empty() && right > 0) {
    std::string s8 = U8(shortcut);
    dl->AddText(ImVec2(right - ImGui::CalcTextSize(s8.c_str()).x, pos.y), colour, s8.c_str());
  }
}

// The bar, drawn in the strip above the client area; during the menu loop
// its items take presses and hovering.
TMenuBarLayout DrawBar(HWND window, HMENU bar, bool loop, int ow) {
  // The strip starts at the SDL window's top left corner, above the client origin. Outside the
  // menu loop the bar is only painted and submits no items. The layout is returned so that
  // DrawPopups opens the first popup under the item as drawn.
  const float height = static_cast<float>(ClientTop(window));
  const float row_h = static_cast<float>(kMenuBarRowHeight);
  ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_Always);
  ImGui::SetNextWindowSize(ImVec2(static_cast<float>(ow), height), ImGuiCond_Always);
  ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                           ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoFocusOnAppearing |
                           ImGuiWindowFlags_NoNav;
  // Begin paints the background with WindowBg, so the bar's colour is passed in under that name.
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ImGui::GetColorU32(ImGuiCol_MenuBarBg));
  ImGui::Begin("##menubar", nullptr, flags);
  TMenuBarLayout l = LayoutBar(window, bar);
  auto shown = ShownItems(bar);
  const TMenuLoopState& st = MenuLoopState();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const bool enabled = IsWindowEnabled(window);
  for (size_t i = 0; i < shown.size() && i < l.items.size(); ++i) {
    const TMenuBarPlace& place = l.items[i];
    ImVec2 a(static_cast<float>(place.left), row_h * static_cast<float>(place.row));
    ImVec2 b(static_cast<float>(place.right), a.y + row_h);
    // Level 0 of the loop's state is the bar; the open popups follow from level 1.
    bool lit = loop && !st.levels.empty() && st.levels[0].highlighted == static_cast<int>(i);
    if (lit) dl->AddRectFilled(a, b, ImGui::GetColorU32(ImGuiCol_HeaderActive));
    float ty = a.y + (row_h - ImGui::GetTextLineHeight()) / 2;
    // A copy, so that greying the items of a disabled window does not touch the menu itself.
    TMenuItem shown_item = *shown[i];
    if (!enabled) shown_item.greyed = true;
    DrawMenuText(dl, &shown_item, ImVec2(a.x + kMenuBarItemPadding / 2, ty), 0, lit);
    if (!loop) continue;
    ImGui::SetCursorPos(a);
    ImGui::PushID(static_cast<int>(i));
    ImGui::InvisibleButton("##bar", ImVec2(b.x - a.x, row_h));
    bool hovered = ImGui::IsItemHovered();
    bool clicked = ImGui::IsItemClicked(0);
    ImGui::PopID();
    if (clicked) {
      // A press on the item whose popup is open closes it; on any other item it opens that one.
      bool open_here = lit && st.levels.size() > 1;
      MenuLoopQueueOp(open_here ? TMenuOp{TMenuOp::Kind::Cancel, 0, -1}
                                : TMenuOp{TMenuOp::Kind::Open, 0, static_cast<int>(i)});
    } else if (hovered && st.levels.size() > 1 && !lit) {
      // Once a popup is open, moving along the bar switches to the item under the mouse. Without
      // an open popup hovering does nothing, and an item already lit is not queued again every
      // frame.
      MenuLoopQueueOp(TMenuOp{TMenuOp::Kind::Open, 0, static_cast<int>(i)});
    }
  }
  ImGui::End();
  ImGui::PopStyleColor();
  return l;
}

void DrawCheck(ImDrawList* dl, ImVec2 at, ImU32 colour) {
  ImVec2 pts[3] = {ImVec2(at.x, at.y + 5), ImVec2(at.x + 3, at.y + 8), ImVec2(at.x + 9, at.y + 1)};
  dl->AddPolyline(pts, 3, colour, 0, 2.0f);
}

// The open popups of the menu loop, each beside the item that opened it.
bool DrawPopups(HWND window, const TMenuBarLayout& bar) {
  // Each round draws one level and works out where the next goes. The result feeds SdlUiDraw's
  // test for a press elsewhere.
  const TMenuLoopState& st = MenuLoopState();
  bool over_any = false;
  // Used when no bar item is highlighted: the left edge, just below the strip.
  ImVec2 next_pos(0, static_cast<float>(ClientTop(window)));
  // The first popup opens under its item's row.
  if (!st.levels.empty() && st.levels[0].highlighted >= 0 && st.levels[0].highlighted < static_cast<int>(bar.items.size())) {
    const TMenuBarPlace& p = bar.items[static_cast<size_t>(st.levels[0].highlighted)];
    next_pos = ImVec2(static_cast<float>(p.left), static_cast<float>((p.row + 1) * kMenuBarRowHeight));
  }
  for (size_t level = 1; level < st.levels.size(); ++level) {
    HMENU menu = st.levels[level].menu;
    auto shown = ShownItems(menu);
    // The height starts at 4 for two pixels above and below the items. Three items and a separator
    // make 4 + 60 + 7 = 71.
    float label_w = 40, short_w = 0, height = 4;
    for (const TMenuItem* it : shown) {
      std::string label, shortcut;
      char m;
      MenuSplitText(it->text, &label, &shortcut, &m);
      label_w = std::max(label_w, ImGui::CalcTextSize(U8(label).c_str()).x);
      if (!shortcut.empty()) short_w = std::max(short_w, ImGui::CalcTextSize(U8(shortcut).c_str()).x + 24);
      height += it->separator ? kSeparatorHeight : kRowHeight;
    }
    // Room for the check mark on the left and the submenu arrow on the right. With a label of 100
    // and a shortcut of 50, which counts as 74 with its gap, the width is 220: the label runs from
    // 22 to 122, the shortcut from 150 to 200.
    float width = 22 + label_w + short_w + 24;
    ImGui::SetNextWindowPos(next_pos, ImGuiCond_Always);
    ImGui::SetNextWindowSize(ImVec2(width, height), ImGuiCond_Always);
    std::string name = "##menu" + std::to_string(level);
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                             ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav;
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
    ImGui::Begin(name.c_str(), nullptr, flags);
    // The popup does not take the focus, which would otherwise raise it, so it is put in front by
    // hand. Deeper levels come later and end up on top.
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    ImDrawList* dl = ImGui::GetWindowDrawList();
    ImVec2 origin = ImGui::GetWindowPos();
    float y = 2;
    ImVec2 child_pos = next_pos;
    for (size_t i = 0; i < shown.size(); ++i) {
      const TMenuItem* it = shown[i];
      // A separator gets no button but still uses up an index, so the items after it keep matching
      // the model's numbers.
      if (it->separator) {
        float sy = origin.y + y + kSeparatorHeight / 2;
        dl->AddLine(ImVec2(origin.x + 4, sy), ImVec2(origin.x + width - 4, sy), ImGui::GetColorU32(ImGuiCol_Separator));
        y += kSeparatorHeight;
        continue;
      }
      bool lit = st.levels[level].highlighted == static_cast<int>(i);
      ImVec2 a(origin.x + 2, origin.y + y), b(origin.x + width - 2, origin.y + y + kRowHeight);
      if (lit) dl->AddRectFilled(a, b, ImGui::GetColorU32(ImGuiCol_HeaderActive));
      ImU32 colour = (it->greyed || it->disabled) ? ImGui::GetColorU32(ImGuiCol_TextDisabled)
                                                   : (lit ? IM_COL32(255, 255, 255, 255) : ImGui::GetColorU32(ImGuiCol_Text));
      float ty = a.y + (kRowHeight - ImGui::GetTextLineHeight()) / 2;
      if (it->checked) DrawCheck(dl, ImVec2(a.x + 5, ty + 2), colour);
      DrawMenuText(dl, it, ImVec2(a.x + 20, ty), b.x - 18, lit);
      if (it->popup) {
        float cy = a.y + kRowHeight / 2;
        dl->AddTriangleFilled(ImVec2(b.x - 12, cy - 4), ImVec2(b.x - 12, cy + 4), ImVec2(b.x - 7, cy), colour);
        // Two pixels higher than the item, the popup's own top margin, so the first item of the
        // submenu lines up with the one that opened it.
        if (lit) child_pos = ImVec2(b.x, a.y - 2);
      }
      // The cursor is relative to the popup, unlike the draw list positions above.
      ImGui::SetCursorPos(ImVec2(2, y));
      ImGui::PushID(static_cast<int>(i));
      ImGui::InvisibleButton("##item", ImVec2(width - 4, kRowHeight));
      bool hovered = ImGui::IsItemHovered();
      bool clicked = ImGui::IsItemClicked(0);
      ImGui::PopID();
      int lv = static_cast<int>(level);
      if (clicked) {
        MenuLoopQueueOp(TMenuOp{TMenuOp::Kind::Choose, lv, static_cast<int>(i)});
      } else if (hovered && !lit) {
        // Hovering opens a submenu or just moves the highlight. The lit item is left out, so a
        // resting mouse queues nothing further.
        MenuLoopQueueOp(TMenuOp{it->popup ? TMenuOp::Kind::Open : TMenuOp::Kind::Highlight, lv, static_cast<int>(i)});
      }
      y += kRowHeight;
    }
    // Asked before End, while this popup is still the current window.
    over_any |= ImGui::IsWindowHovered();
    ImGui::End();
    ImGui::PopStyleVar();
    next_pos = child_pos;
  }
  return over_any;
}

// The whole width of the strip counts, including the part without items.
bool InBar(HWND window, ImVec2 p) { return p.y >= 0 && p.y < static_cast<float>(ClientTop(window)); }

// Finds the SDL window an event belongs to. False for the other kinds, which FilterEvent then
// passes on untouched.
bool EventWindow(const SDL_Event& e, Uint32* id) {
  switch (e.type) {
    case SDL_MOUSEMOTION: *id = e.motion.windowID; return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: *id = e.button.windowID; return true;
    case SDL_MOUSEWHEEL: *id = e.wheel.windowID; return true;
    case SDL_KEYDOWN:
    case SDL_KEYUP: *id = e.key.windowID; return true;
    case SDL_TEXTINPUT: *id = e.text.windowID; return true;
    case SDL_WINDOWEVENT: *id = e.window.windowID; return true;
    default: return false;
  }
}

// Whether the point (SDL window coordinates) lies on a dialog shown in the host.
bool OverDialog(HWND host, int x, int y) {
  // Goes by the window rectangle, caption included. The right and bottom edges are excluded, so a
  // point between two adjoining dialogs belongs to only one.
  for (HWND d : HostedDialogs(host)) {
    RECT r{};
    GetWindowRect(d, &r);
    ImVec2 a = HostPoint(host, r.left, r.top), b = HostPoint(host, r.right, r.bottom);
    if (x >= a.x && x < b.x && y >= a.y && y < b.y) return true;
  }
  return false;
}

// Sees every SDL event first: a host's ImGui context gets it, and what
// belongs to an open menu or a dialog goes no further.
bool FilterEvent(const SDL_Event& e) {
  Uint32 id = 0;
  if (!EventWindow(e, &id)) return false;
  HWND window = WindowOfBackend(SDL_GetWindowFromID(id));
  auto it = g_hosts.find(window);
  // Without a context nothing has been drawn in this window yet, so the event goes on to the
  // window layer.
  if (!window || it == g_hosts.end() || !it->second.context) return false;
  THost& h = it->second;
  ImGuiContext* before = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(h.context);
  // ImGui gets the event even if it is then passed on, so its picture of the mouse and the keys
  // stays complete.
  ImGui_ImplSDL2_ProcessEvent(&e);
  const ImGuiIO& io = ImGui::GetIO();
  const bool loop = MenuLoopActive() && MenuLoopState().window == window;
  // A disabled host with a dialog on it: mouse and keys are then kept from the window wherever
  // they fall.
  const bool modal = !IsWindowEnabled(window) && !HostedDialogs(window).empty();
  bool consume = false;
  switch (e.type) {
    case SDL_MOUSEMOTION:
      consume = loop || modal || OverDialog(window, e.motion.x, e.motion.y);
      // ImGui shows the effect of an event only in the next frame, so one is asked for.
      if (loop || !HostedDialogs(window).empty()) UiInvalidateHost(window);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEWHEEL: {
      int x = e.type == SDL_MOUSEWHEEL ? 0 : e.button.x, y = e.type == SDL_MOUSEWHEEL ? 0 : e.button.y;
      // The wheel event is placed by asking SDL for the present mouse position.
      if (e.type == SDL_MOUSEWHEEL) SDL_GetMouseState(&x, &y);
      consume = loop || modal || OverDialog(window, x, y);
      if (consume) UiInvalidateHost(window);
      break;
    }
    case SDL_KEYDOWN:
    case SDL_TEXTINPUT:
      // In an open menu keys come to the loop as messages; a dialog that
      // has the keyboard takes them here.
      consume = !loop && (modal || io.WantCaptureKeyboard || io.WantTextInput);
      // In the menu loop the key goes on, but the change it makes still has to be drawn.
      if (consume || loop) UiInvalidateHost(window);
      break;
    // Releases and window events are never held back, so the window layer sees the end of a press
    // that began outside a dialog.
    default:
      break;
  }
  ImGui::SetCurrentContext(before);
  return consume;
}

}  // namespace

// --- links ------------------------------------------------------------------------------------
bool SdlVideoIsSeen() {
  // False for the drivers that draw where nobody can look, and before SDL's video has been
  // started.
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver && strcmp(driver, "offscreen") != 0 && strcmp(driver, "dummy") != 0;
}

bool UiScriptedUser() { return PlatformBackend() != TBackend::Sdl || !SdlVideoIsSeen(); }

void UiInvalidateHost(HWND host) {
  // Windows without a window of their own in the backend are ignored. This only marks the host for
  // repainting; the view is drawn with the next present.
  if (PlatformBackend() != TBackend::Sdl || !host || !WindowBackendOf(host)) return;
  InvalidateRect(host, nullptr, 0);
}

void SdlUiInstall() {
  // Installs the event filter and the overlay hook; further calls change nothing.
  if (g_installed) return;
  g_installed = true;
  g_sdl_event_filter = &FilterEvent;
  g_sdl_present_overlay = &SdlUiDraw;
}

// Draws one frame of the view over the finished picture: gather the texts, bring the atlas up to
// date, build the bar, the dialogs and the popups, render, and read the result back if asked. The
// caller's ImGui context is put back at the end.
void SdlUiDraw(SDL_Renderer* renderer, HWND window) {
  HMENU bar = WindowHasMenuBar(window) ? GetMenu(window) : nullptr;
  std::vector<HWND> dialogs = HostedDialogs(window);
  const bool loop = bar && MenuLoopActive() && MenuLoopState().window == window;
  // Looked up with find, so that a window with nothing to show does not get an entry.
  auto existing = g_hosts.find(window);
  const bool capture = existing != g_hosts.end() && existing->second.capture;
  if (!bar && dialogs.empty() && !capture) return;
  THost* h = HostFor(window, renderer);
  if (!h) return;
  ImGuiContext* before = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(h->context);
  std::set<ImWchar> glyphs;
  if (bar) CollectMenuTexts(bar, &glyphs, 0);
  for (HWND d : dialogs) CollectDialogTexts(d, &glyphs);
  // The fields being typed in may hold characters their controls do not have yet. The buffers are
  // those of the last frame, so a new character gets its glyph one frame after it is typed.
  for (auto& e : h->edits) CollectGlyphs(e.second, &glyphs);
  // Has to come before NewFrame, as ImGui locks the atlas until the frame is rendered.
  EnsureGlyphs(*h, glyphs);
  PruneTextures(*h);
  ImGui_ImplSDLRenderer_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  // The backend lets the mouse go when ImGui holds no button; a capture the
  // window layer set stays.
  if (GetCapture() == window) SDL_CaptureMouse(SDL_TRUE);
  ImGui::NewFrame();
  TMenuBarLayout layout;
  if (bar) {
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(renderer, &ow, &oh);
    layout = DrawBar(window, bar, loop, ow);
  }
  // The popups come after the dialogs and are raised, so an open menu lies over them.
  for (HWND d : dialogs) DrawDialog(*h, d);
  if (loop) {
    bool over = DrawPopups(window, layout);
    // A press anywhere else closes the menu.
    if (ImGui::IsMouseClicked(0) || ImGui::IsMouseClicked(1)) {
      // A press in the bar is left to DrawBar, which queues its own operation; a Cancel from here
      // would work against it.
      ImVec2 p = ImGui::GetIO().MousePos;
      if (!over && !InBar(window, p)) MenuLoopQueueOp(TMenuOp{TMenuOp::Kind::Cancel, 0, -1});
    }
  }
  ImGui::Render();
  ImGui_ImplSDLRenderer_RenderDrawData(ImGui::GetDrawData());
  // Read after the view is rendered, so that menus and dialogs are in the picture, and before the
  // frame is shown, after which the back buffer's content is no longer assured.
  if (h->capture) {
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(renderer, &ow, &oh);
    if (ow > 0 && oh > 0) {
      h->frame.assign(static_cast<size_t>(ow) * static_cast<size_t>(oh), 0);
      if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, h->frame.data(), ow * 4) == 0) {
        // Clears the alpha byte: 0xFF102030 is stored as 0x00102030.
        for (uint32_t& p : h->frame) p &= 0x00FFFFFF;
        h->frame_w = ow;
        h->frame_h = oh;
      }
    }
  }
  ImGui::SetCurrentContext(before);
}

// Has to be called while the window's renderer still exists, since the textures are destroyed
// through it. The capture flag and the last frame go as well.
void SdlUiForgetWindow(HWND window) {
  auto it = g_hosts.find(window);
  if (it == g_hosts.end()) return;
  DropHost(it->second, true);
  g_hosts.erase(it);
}

// The same for callers that know only the SDL window, so the renderer has to be alive here too. It
// returns right after the erase, which makes the iterator invalid.
void SdlUiForgetSdlWindow(SDL_Window* window) {
  for (auto it = g_hosts.begin(); it != g_hosts.end(); ++it) {
    if (it->second.sdl == window) {
      DropHost(it->second, true);
      g_hosts.erase(it);
      return;
    }
  }
}

// Creates the entry if the window has none, so capturing can be switched on before the first draw.
// Switching it off leaves the last frame readable.
void SdlUiSetCapture(HWND window, bool on) { g_hosts[window].capture = on; }

bool SdlUiReadFrame(HWND window, std::vector<uint32_t>* pixels, int* width, int* height) {
  auto it = g_hosts.find(window);
  // Until a frame has been captured the answer is false and the outputs are left as they were.
  if (it == g_hosts.end() || it->second.frame.empty()) return false;
  *pixels = it->second.frame;
  *width = it->second.frame_w;
  *height = it->second.frame_h;
  return true;
}
