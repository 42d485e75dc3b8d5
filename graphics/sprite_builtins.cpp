/*
 * Implements the sprite commands that scripts call: a table of names and functions, each function
 * reading its arguments from TArgs, looking the sprite up by handle and changing its fields.
 * Little is drawn here. Moves, fades, frame tables, rotation and scale are only set up with a
 * state and a start time, and the frame loop advances them later; sprite_paste is the exception
 * and draws at once. Changes that alter what is visible mark cells dirty or clear the transform's
 * stamp so that the next frame picks them up. A missing sprite or page is reported through
 * ScriptError and the call then ends with a harmless result.
 */
#include "graphics/sprite_builtins.h"

#include <cstring>
#include <string>

#include "files/env.h"
#include "files/sjis.h"
#include "graphics/image.h"
#include "graphics/page_dirty.h"
#include "graphics/screen.h"
#include "graphics/sprite.h"
#include "vm/dispatch.h"
#include "vm/run_control.h"
#include "vm/script_error.h"
#include "vm/thread.h"
#include "vm/value.h"

namespace {

// Optional sources for the client size. A null member means that the value comes from the
// environment settings instead.
TSpriteBuiltinLinks g_links;

// The sprite of argument k, or null after reporting `message`.
TSprite* SpriteArg(const TArgs& a, int k, const char* message) {
  // ScriptError can return, so callers must test for null and leave; the message names the script
  // command that failed.
  TSprite* s = SpriteFromHandle(a.Int(k));
  if (!s) ScriptError("%s", message);
  return s;
}

TPage* PageArg(const TArgs& a, int k) { return PageFromHandle(a.Int(k)); }

// A plain sprite's source rectangle on its source page, marked whatever the
// step's marked flag says.
void MarkSourceRect(TSprite* s) {
  // The source pointer is null once the page has been freed under the sprite, and there is then
  // nothing to mark.
  if (!s->source) return;
  const TPageRect r{s->sourceX, s->sourceY, s->width, s->height};
  PageMarkDirty(s->source, &r);
}

// Start times and wake times in this file are all taken from the frame time, so commands run
// within one frame time start in step with each other.
int32_t NowMs() { return GetFrameTime(); }

// --- screen ---------------------------------------------------------------

int BiGetClientHeight(TArgs&) { return g_links.client_height ? g_links.client_height() : GetEnvClientHeight(); }
int BiGetClientWidth(TArgs&) { return g_links.client_width ? g_links.client_width() : GetEnvClientWidth(); }

// While the lock is held PageMarkDirty marks nothing, so a change made under it leaves no dirty
// cells behind. A script that needs such a change shown has to mark it after unlocking, for
// instance with invalidate_rect.
int BiGrpLock(TArgs&) {
  SpriteLock();
  return 0;
}

int BiGrpUnlock(TArgs&) {
  SpriteUnlock();
  return 0;
}

int BiInvalidateRect(TArgs& a) {
  TPage* page = PageArg(a, 1);
  if (!page) {
    ScriptError("invalidate_rect : ページが存在しません");
    return 0;
  }
  // The rectangle counts only when all four of its values are given. With a page and one to three
  // values the call falls back to the whole page.
  const TPageRect r = a.argc < 5 ? TPageRect{0, 0, page->width, page->height}
                                 : TPageRect{a.Int(2), a.Int(3), a.Int(4), a.Int(5)};
  PageMarkDirty(page, &r);
  return 0;
}

// --- creation ---------------------------------------------------------------

// The argument counts the creating built-ins accept: 1 (the whole page),
// 5 (a source rectangle) and 6 (and a target). Others are reported and read
// as the nearest: 2 to 4 as 1, 7 or more as 6.
int CreateCount(const TArgs& a, const char* message) {
  // CreateGeometry relies on getting exactly 1, 5 or 6 from here: it reads arguments 2 to 5 for
  // any count but 1, and argument 6 only for 6.
  const int n = a.argc;
  if (n == 1 || n == 5 || n == 6) return n;
  ScriptError("%s", message);
  return n >= 7 ? 6 : (n >= 5 ? 5 : 1);
}

// The source rectangle and target of a creation with `count` arguments;
// false when the target page is missing (reported).
bool CreateGeometry(const TArgs& a, int count, const TPage* page, TPageRect* r, TPage** target) {
  *r = count == 1 ? TPageRect{0, 0, page->width, page->height} : TPageRect{a.Int(2), a.Int(3), a.Int(4), a.Int(5)};
  *target = GetScreenPage();
  // With fewer than six arguments the sprite is drawn onto the screen page.
  if (count == 6) {
    *target = PageArg(a, 6);
    if (!*target) {
      ScriptError("sprite_create : 転送先ページが存在しません");
      return false;
    }
  }
  // A size below 1 is reported but does not stop the creation; each side is raised to 1 on its
  // own, so 0 x 40 becomes 1 x 40.
  if (r->w < 1 || r->h < 1) {
    ScriptError("sprite_create : 大きさが０以下のスプライトは作成できません");
    if (r->w < 1) r->w = 1;
    if (r->h < 1) r->h = 1;
  }
  return true;
}

// Null means that nothing was created: the source or target page is missing, or SpriteCreate ran
// out of memory. The page stays the script's own, since autoRelease is not set here.
TSprite* CreateFromPage(TArgs& a) {
  TPage* page = PageArg(a, 1);
  if (!page) {
    ScriptError("sprite_create : ページが存在しません");
    return nullptr;
  }
  const int count = CreateCount(
      a, "sprite_create : パラメータは１個か５個か６個(_no, _x, _y, _xl, _y, _topage)のどれかにして下さい");
  TPageRect r;
  TPage* target;
  if (!CreateGeometry(a, count, page, &r, &target)) return nullptr;
  return SpriteCreate(page, r.x, r.y, r.w, r.h, target);
}

int BiSpriteCreate(TArgs& a) {
  TSprite* s = CreateFromPage(a);
  // Handles are positive, so 0 tells the script that no sprite was made.
  return s ? s->id : 0;
}

int BiSpriteCreateEx(TArgs& a) {
  TSprite* s = CreateFromPage(a);
  if (!s) return 0;
  // From here on the sprite's x and y are its centre, no longer its top-left corner.
  SpriteSetModify(s);
  return s->id;
}

// `text` cut to at most 259 bytes on a character boundary.
std::string CutName(const char* text) {
  size_t n = 0;
  while (text[n] != '\0') {
    // A lead byte takes its trail byte along, so a two-byte character is never split. A lead byte
    // right before the terminator counts as one byte; otherwise the loop would step over the end
    // of the string.
    const size_t step = IsSjisLeadByte(static_cast<unsigned char>(text[n])) && text[n + 1] != '\0' ? 2 : 1;
    // The limit leaves room for the terminator. With 258 bytes taken and a two-byte character
    // next, 260 exceeds 259, so the name ends at 258 bytes.
    if (n + step > kImgNameMax - 1) break;
    n += step;
  }
  return std::string(text, n);
}

// The page of an image name: the file it resolves to, loaded. A missing
// file is reported and looked up again for as long as the user lets the
// script go on; in release mode a 1 x 1 cleared page stands in (8-bit for
// an alpha image name, one ending in "_").
TPage* LoadNamed(const std::string& name, char file[kImgNameMax]) {
  // Zero from ImgResolveName means found, with the path written to `file`.
  while (ImgResolveName(name.c_str(), file) != 0) {
    if (GetReleaseMode() == 1) {
      // The added dot lets one search cover names with and without an extension: both "face_" and
      // "face_.bmp" then contain "_.".
      return (name + ".").find("_.") != std::string::npos ? PageCreate8Clear(1, 1, 0) : PageCreate32Clear(1, 1, 0);
    }
    ScriptError("sprite_create_file : ファイル[%s]が存在しません", name.c_str());
  }
  return ImgLoad(file);
}

// The alpha image of a loaded image, attached as its own alpha page when it
// exists. False (reported) when it is not 8-bit or not of the image's size.
bool AttachAlphaImage(TPage* page, const char* file) {
  char base[kImgNameMax], ext[kImgNameMax], alphaFile[kImgNameMax];
  ImgSplitName(file, base, ext);
  // The alpha image is looked for under the base name plus an underscore: "face.bmp" leads to
  // "face_", with the extension left to ImgResolveName. The cut keeps the longer name within the
  // length limit.
  std::string alphaName = CutName((std::string(base) + "_").c_str());
  // No alpha image is the normal case for an opaque picture and counts as success, as does one
  // that fails to load just below.
  if (ImgResolveName(alphaName.c_str(), alphaFile) != 0) return true;
  TPage* alpha = ImgLoad(alphaFile);
  if (!alpha) return true;
  if (!alpha->is8Bit) {
    ScriptError("sprite_create_file : ファイル[%s]は8ビットでは有りません", alphaFile);
    // Only the alpha image is freed on a failure; the picture itself still belongs to the caller,
    // which frees it when this answers false.
    PageFree(alpha, 1);
    return false;
  }
  if (alpha->width != page->width || alpha->height != page->height) {
    ScriptError("sprite_create_file : ページの大きさをそろえる必要が有ります。");
    PageFree(alpha, 1);
    return false;
  }
  PageAttachAlpha(page, alpha, 1);
  return true;
}

void FreeWithAlpha(TPage* page) {
  // The alpha pointer is read first because the page that holds it is gone after the first call.
  TPage* alpha = page->alphaPage;
  PageFree(page, 1);
  PageFree(alpha, 1);
}

TSprite* CreateFromFile(TArgs& a) {
  const std::string name = CutName(a.Str(1));
  const int count = CreateCount(
      a, "sprite_create_file : パラメータは１個か５個か６個(_file, _x, _y, _xl, _yl, _topage)のどれかにして下さい");
  // The target is checked before anything is loaded, so a failure leaves
  // no page behind.
  if (count == 6 && !PageArg(a, 6)) {
    ScriptError("sprite_create : 転送先ページが存在しません");
    return nullptr;
  }
  char file[kImgNameMax];
  // An empty name marks a page that came from no file; the alpha search further down is skipped
  // while it stays empty.
  file[0] = '\0';
  TPage* page = LoadNamed(name, file);
  if (!page) return nullptr;
  TPageRect r;
  TPage* target;
  // The geometry is checked first, so a bad target never leads to an alpha search. Whichever step
  // fails, the page loaded above has no sprite to own it yet and must be freed here.
  if (!CreateGeometry(a, count, page, &r, &target) || (file[0] != '\0' && !AttachAlphaImage(page, file))) {
    FreeWithAlpha(page);
    return nullptr;
  }
  TSprite* s = SpriteCreate(page, r.x, r.y, r.w, r.h, target);
  if (!s) {
    FreeWithAlpha(page);
    return nullptr;
  }
  // The page was loaded for this sprite, so releasing the sprite takes the page and its alpha page
  // along.
  s->autoRelease = 1;
  return s;
}

int BiSpriteCreateFile(TArgs& a) {
  TSprite* s = CreateFromFile(a);
  return s ? s->id : 0;
}

int BiSpriteCreateFileEx(TArgs& a) {
  TSprite* s = CreateFromFile(a);
  if (!s) return 0;
  TPage* page = s->source;
  if (page && !page->alphaPage) {
    // Rotation needs to know where the image is: a cleared alpha page is
    // opaque everywhere.
    if (TPage* alpha = PageCreate8Clear(page->width, page->height, 0)) PageAttachAlpha(page, alpha, 1);
  }
  SpriteSetModify(s);
  return s->id;
}

// --- release and queries -------------------------------------------------------

int BiSpriteRelease(TArgs& a) {
  TSprite* s = SpriteArg(a, 1, "sprite_release : スプライトが存在しません");
  if (!s) return 0;
  // Has to come before SpriteFree: the area is worked out from the sprite's fields, and without
  // the mark its picture would stay on the target.
  SpriteMarkArea(s);
  // Both values are copied out now because the sprite may no longer exist after SpriteFree.
  TPage* source = s->source;
  const bool autoRelease = s->autoRelease != 0;
  SpriteFree(s);
  // A source page that another sprite still shows (or this one, when it is
  // kept and stayed) is not freed under it; nor is an alpha page that
  // another page uses or a sprite shows.
  if (!autoRelease || !source || PageUsedBySprite(source)) return 0;
  TPage* alpha = source->alphaPage;
  // One user means that only this source refers to the alpha page. The alpha page goes first,
  // while the source that names it still exists.
  if (alpha && alpha->alphaUsers <= 1 && !PageUsedBySprite(alpha)) PageFree(alpha, 0);
  PageFree(source, 0);
  return 0;
}

int BiSpritePageAutoRelease(TArgs& a) {
  TSprite* s = SpriteArg(a, 1, "sprite_page_auto_release : スプライトが存在しません");
  if (s) s->autoRelease = 1;
  return 0;
}

// Asks without reporting, so a script can test a handle that may be stale without raising an
// error.
int BiSpriteIsExist(TArgs& a) { return SpriteMissing(a.Int(1)) ? 0 : 1; }

int BiSpriteGetPage(TArgs& a) {
  TSprite* s = SpriteArg(a, 1, "ps_sprite_get_page: スプライトが存在しません");
  return s && s->source ? s->source->id : 0;
}

int BiSpriteLenX(TArgs& a) {
  TSprite* s = SpriteArg(a, 1, "sprite_len_x : スプライトが存在しません");
  return s ? s->width : 0;
}

int BiSpriteLenY(TArgs& a) {
  TSprite* s = SpriteArg(a, 1, "sprite_len_x : スプライトが存在しません");
  return s ? s->height : 0;
}

// A pending instant move counts as done.
int BiSpriteGetPosX(TArgs& a) {
  TSprite* s = SpriteArg(a, 1, "sprite_get_pos_x : スプライトが存在しません");
  if (!s) return 0;
  // With a duration of 0 the step may not have run yet, so the answer is start plus delta: a start
  // of 100 and a delta of 50 give 150 even while x still holds 100. The sum is unsigned so that it
  // wraps instead of overflowing.
  return s->move.duration != 0 ? s->x : static_cast<int32_t>(static_cast<uint32_t>(s->move.startX) + s->move.deltaX);
}

int BiSpriteGetPosY(TArgs& a) {
  TSprite* s = SpriteArg(a, 1, "sprite_get_pos_y : スプライトが存在しません");
  if (!s) return 0;
  return s->move.duration != 0 ? s->y : static_cast<int32_t>(static_cast<uint32_t>(s->move.startY) + s->move.deltaY);
}

int BiIsSpriteMove(TArgs& a) {
  TSprite* s = SpriteArg(a, 1, "is_sprite_move : スプライトが存在しません");
  // The answer is the whole duration of the move, not the time left. An instant move that is still
  // pending answers 0, the same as no move.
  return s && s->move.state == 1 ? s->move.duration : 0;
}

int BiSpriteClip(TArgs& a) {
  TSprite* s = SpriteArg(a, 1, "sprite_clip: スプライトが存在しません");
  if (!s) return 0;
  // The old rectangle too: what the sprite no longer shows must be redrawn.
  SpriteMarkArea(s);
  s->sourceX = a.Int(2);
  s->sourceY = a.Int(3);
  s->width = a.Int(4);
  s->height = a.Int(5);
  if (s->width < 1 || s->height < 1) ScriptError("sprite_create : 大きさが０以下のスプライトは作成できません");
  // A modify sprite shows its transformed page, so the new rectangle appears only after that page
  // is rendered again; 0 asks for this.
  s->transform.stamp = 0;
  SpriteMarkArea(s);
  return 0;
}

// --- moves ------------------------------------------------------------------

int BiSpriteMove(TArgs& a) {
  TSprite* s = SpriteArg(a, 1, "sprite_move : スプライトが存在しません");
  if (!s) return 0;
  TSpriteMove& m = s->move;
  int32_t sx = s->x, sy = s->y;
  // Lets moves issued in a row build on each other. With x at 100, an instant move to 300 still
  // pending and then a timed move to 500, the new move starts at 300 with a delta of 200.
  if (m.state != 0 && m.duration == 0) {
    // Where the pending instant move will put the sprite.
    sx = static_cast<int32_t>(static_cast<uint32_t>(m.startX) + m.deltaX);
    sy = static_cast<int32_t>(static_cast<uint32_t>(m.startY) + m.deltaY);
  }
  SpriteMarkArea(s);
  // The move is kept as start plus delta, both wrapping. A sprite not yet placed has x = 100000,
  // so a first move to 40 stores -99960, and the sum comes back to 40.
  m.deltaX = static_cast<int32_t>(static_cast<uint32_t>(a.Int(2)) - static_cast<uint32_t>(sx));
  m.deltaY = static_cast<int32_t>(static_cast<uint32_t>(a.Int(3)) - static_cast<uint32_t>(sy));
  if (a.argc >= 4) {
    // One argument carries both duration and easing. 0x400001F4 splits into a duration of 0x1F4 =
    // 500 ms and the easing bit 0x40000000, a slow start in x.
    const uint32_t w = static_cast<uint32_t>(a.Int(4));
    m.duration = static_cast<int32_t>(w & kSpriteDurationMask);
    m.easing = w & kSpriteEasingMask;
  } else {
    m.duration = 0;
    m.easing = 0;
  }
  m.state = 1;
  m.startTime = NowMs();
  m.startX = sx;
  m.startY = sy;
  return 0;
}

// The wait kind: while the watched state is 1 the call runs again next
// frame, except on the main thread while the update lock is held (nothing
// would ever advance).
template <typename A>
int WaitWhileRunning(TArgs& a, const char* message, A TSprite::*anim) {
  TSprite* s = SpriteArg(a, 1, message);
  // A missing sprite, once reported, ends the wait, so a script cannot hang on a handle that is
  // gone.
  if (s && (s->*anim).state == 1 && !(g_cur_thread && g_cur_thread->id == 0 && SpriteIsLocked())) {
    // Returning 1 means not finished: the call is repeated once the wake time has come. No result
    // may be pushed on this path.
    g_cur_frame->wait_until = WakeTimeAfter(NowMs(), 1);
    return 1;
  }
  // Clears the wake time left by earlier rounds, then pushes the one result of the call, since a
  // wait built-in supplies its own.
  if (g_cur_frame) g_cur_frame->wait_until = 0;
  PushInt(0);
  return 0;
}

int BiSpriteMoveWait(TArgs& a) {
  return WaitWhileRunning(a, "sprite_move_wait : スプライトが存在しません", &TSprite::move);
}
// A looping table changes from state 1 to 2 when it wraps, so this waits for the first pass only
// and does not block forever on an endless animation.
int BiSpriteAnimateWait(TArgs& a) {
  return WaitWhileRunning(a, "sprite_animate_wait : スプライトが存在しません", &TSprite::frame);
}
int BiSpriteAlfaWait(TArgs& a) {
  return WaitWhileRunning(a, "sprite_alfa_wait : スプライトが存在しません", &TSprite::alpha);
}

int BiSpritePaste(TArgs& a) {
  TSprite* s = SpriteArg(a, 1, "sprite_paste : スプライトが存在しません");
  if (!s) return 0;
  TPage* page = PageArg(a, 2);
  if (!page) {
    ScriptError("sprite_paste : 出力先ページが存在しません");
    return 0;
  }
  // Brings the position up to date first, so that a sprite_move just before the paste already
  // counts.
  SpriteMoveStep(s);
  // A stamp of 0 means that the transformed page is stale or not yet made. A full step renders it,
  // because the paste copies from that page.
  if (s->transform.modify && s->transform.stamp == 0) SpriteStep(s);
  if (s->hideDepth != 0 || s->transparency == 255) return 0;
  TPage* src;
  TPageRect sr;
  int64_t dx, dy;
  if (!s->transform.modify) {
    src = s->source;
    sr = TPageRect{s->sourceX, s->sourceY, s->width, s->height};
    dx = a.argc >= 4 ? a.Int(3) : s->x;
    dy = a.argc >= 4 ? a.Int(4) : s->y;
  } else {
    src = s->transform.page;
    sr = TPageRect{0, 0, s->transform.width, s->transform.height};
    // The given position is the centre of a modify sprite. For a width of 101 and x = 200, the
    // left edge is 200 - 50 = 150. The 64-bit type keeps the subtraction from overflowing.
    dx = a.argc >= 4 ? static_cast<int64_t>(a.Int(3)) - s->transform.width / 2 : s->transform.x;
    dy = a.argc >= 4 ? static_cast<int64_t>(a.Int(4)) - s->transform.height / 2 : s->transform.y;
  }
  // The source may have been freed, or the transformed page may never have been rendered.
  if (!src) return 0;
  // Clipping changes both sides together: a 50 wide piece at x = -10 becomes 40 wide, read from 10
  // further right and drawn at 0. Afterwards the position lies within the page, so the casts to 32
  // bits below lose nothing.
  if (!SpriteClipPiece(src, &sr, &dx, &dy, TPageRect{0, 0, page->width, page->height})) return 0;
  const TPageRect dr{static_cast<int32_t>(dx), static_cast<int32_t>(dy), sr.w, sr.h};
  SpriteBlit(src, &sr, page, &dr, s->transparency);
  // Only the clipped part is marked, which lets sprites that show this page redraw just that part.
  PageMarkDirty(page, &dr);
  return 0;
}

// --- hiding and drawing order ---------------------------------------------------

int BiSpritePush(TArgs& a) {
  if (a.argc < 1) {
    // Without an argument every sprite goes one level deeper. Levels add up, so a sprite pushed
    // twice needs two pops before it shows again.
    for (TSprite* s = SpriteListHead(); s; s = s->next) --s->hideDepth;
    return 0;
  }
  // Nothing is marked: the sprite vanishes when its cells are next redrawn.
  if (TSprite* s = SpriteArg(a, 1, "sprite_push: スプライトが存在しません")) --s->hideDepth;
  return 0;
}

void Pop(TSprite* s) {
  // The depth stops at 0, so surplus pops do not build up credit against a later push.
  if (s->hideDepth < 0) ++s->hideDepth;
  // Only the pop that brings the sprite back to 0 has something new to show: from -2 to -1 it
  // stays hidden and nothing is marked. Popping a sprite that was already shown marks it again.
  if (s->hideDepth == 0) MarkSourceRect(s);
}

int BiSpritePop(TArgs& a) {
  if (a.argc < 1) {
    for (TSprite* s = SpriteListHead(); s; s = s->next) Pop(s);
    return 0;
  }
  if (TSprite* s = SpriteArg(a, 1, "sprite_pop: スプライトが存在しません")) Pop(s);
  return 0;
}

// a above (toward the head) or below b: `walk` first walks from b over the
// rest of b's group in that direction.
int Priority(TArgs& a, bool above, bool walk, const char* first, const char* second) {
  TSprite* s = SpriteArg(a, 1, first);
  if (!s) return 0;
  TSprite* other = nullptr;
  if (a.argc >= 2) {
    other = SpriteArg(a, 2, second);
    if (!other) return 0;
    // A sprite cannot be placed relative to itself; the list is left as it is.
    if (other == s) return 0;
  }
  // With no second sprite it goes to the very top or bottom, and its group stays unchanged.
  if (!other) {
    if (above) SpriteLinkAbove(s, nullptr);
    else SpriteLinkBelow(s, nullptr);
  } else {
    // Taken out first, so the walk does not meet it.
    SpriteLinkAbove(s, nullptr);
    TSprite* at = other;
    // Decides whether the sprite lands outside the group or right beside b. Say the list from the
    // head is D C B A, with B and C in one group: raising A above B gives D A C B with the walk
    // and D C A B without it. On the way up the loop also stops at s, which now stands at the head
    // and may have the same leader.
    if (walk) {
      if (above) {
        while (at->prev && at->prev != s && at->prev->groupLeader == at->groupLeader) at = at->prev;
      } else {
        while (at->next && at->next->groupLeader == at->groupLeader) at = at->next;
      }
    }
    if (above) SpriteLinkAbove(s, at);
    else SpriteLinkBelow(s, at);
    // The sprite joins b's group, so later walks treat it as a member, also when it was placed
    // without a walk.
    s->groupLeader = other->groupLeader;
  }
  SpriteMarkArea(s);
  return 0;
}

int BiSpritePriorityHigh(TArgs& a) {
  return Priority(a, true, true, "sprite_priority_high : 第１パラメータのスプライトが存在しません",
                  "sprite_priority_high : 第２パラメータのスプライトが存在しません");
}
int BiSpritePriorityHighSingle(TArgs& a) {
  return Priority(a, true, false, "sprite_priority_high_single : 第１パラメータのスプライトが存在しません",
                  "sprite_priority_high_single : 第２パラメータのスプライトが存在しません");
}
int BiSpritePriorityLow(TArgs& a) {
  return Priority(a, false, true, "sprite_priority_low : 第１パラメータのスプライトが存在しません",
                  "sprite_priority_low : 第２パラメータのスプライトが存在しません");
}
int BiSpritePriorityLowSingle(TArgs& a) {
  return Priority(a, false, false, "sprite_priority_low_single : 第１パラメータのスプライトが存在しません",
                  "sprite_priority_low_single : 第２パラメータのスプライトが存在しません");
}

// --- frame tables --------------------------------------------------------------

// The table values after the sprite: pairs of (value, time) and perhaps one
// trailing single value.
struct TTableArgs {
  int pairs;
  int single;
  int entries() const { return pairs + single; }
};
// Argument 1 is the sprite and is not counted. Six arguments leave five values: two pairs and one
// single, three entries in all.
TTableArgs TableArgs(const TArgs& a) {
  const int n = a.argc > 1 ? a.argc - 1 : 0;
  return TTableArgs{n / 2, n % 2};
}

// Entry i of the table arguments: its value argument and its time (-1 for
// the trailing single).
int ValueArg(int i) { return 2 + 2 * i; }
// The negative time given to a trailing single value makes it the entry at which the animation
// stops.
int32_t TimeArg(const TArgs& a, const TTableArgs& t, int i) { return i < t.pairs ? a.Int(3 + 2 * i) : -1; }

// The start time that keeps tables of one period in phase: the frame time
// rounded down to a multiple of the sum of the pairs' times.
int32_t SyncStart(const TArgs& a, const TTableArgs& t) {
  // Summed in 64 bits so that many long times cannot overflow. A sum of 0 is replaced by 1 to keep
  // the division below valid. With times 200 and 300 and a frame time of 1730, the start is 1730 /
  // 500 * 500 = 1500.
  int64_t period = 0;
  for (int i = 0; i < t.pairs; ++i) period += TimeArg(a, t, i);
  if (period == 0) period = 1;
  return static_cast<int32_t>(static_cast<int64_t>(NowMs()) / period * period);
}

// Puts the animation before its first entry: index -1 with a step time of 0 leaves nothing to wait
// for, so the first entry is due from `start` on. The table and count must be filled in before the
// call.
void StartFrames(TSprite* s, int32_t start) {
  TSpriteFrameAnim& f = s->frame;
  f.state = 1;
  f.index = -1;
  f.stepTime = 0;
  f.startTime = start;
  f.shownCell = INT32_MIN;
  if (f.count == 1) MarkSourceRect(s);
}

int DefineFrames(TArgs& a, bool sync) {
  TSprite* s = SpriteArg(a, 1, "sprite_animate_define : スプライトが存在しません");
  if (!s) return 0;
  TSpriteFrameAnim& f = s->frame;
  const TTableArgs t = TableArgs(a);
  // Calling with the sprite alone stops the animation and empties the table, so a later
  // sprite_animate_add starts from the beginning.
  if (t.entries() == 0) {
    f.state = f.count = f.index = 0;
    return 0;
  }
  // Checked before anything is written, so a table that is too long leaves the running animation
  // untouched. The largest accepted table is 63 pairs plus a single, 64 entries.
  if (t.pairs > kSpriteFrameMaxPairs) {
    ScriptError("sprite_animate_define : アニメデータが多すぎです！");
    return 0;
  }
  for (int i = 0; i < t.entries(); ++i) f.table[i] = TSpriteFrameEntry{a.Int(ValueArg(i)), TimeArg(a, t, i)};
  f.count = t.entries();
  StartFrames(s, sync ? SyncStart(a, t) : NowMs());
  return 0;
}

int BiSpriteAnimateDefine(TArgs& a) { return DefineFrames(a, false); }
int BiSpriteAnimateDefineSync(TArgs& a) { return DefineFrames(a, true); }

int BiSpriteAnimateAdd(TArgs& a) {
  TSprite* s = SpriteArg(a, 1, "sprite_animate_add : スプライトが存在しません");
  if (!s) return 0;
  TSpriteFrameAnim& f = s->frame;
  const TTableArgs t = TableArgs(a);
  if (t.entries() == 0) return 0;
  // The pairs may bring the count to 63 and a closing single to 64. With 60 entries present, three
  // pairs and a single still fit, while four pairs are refused and the table stays as it was.
  if (f.count + t.pairs > kSpriteFrameMaxPairs || f.count + t.entries() > kSpriteFrameMaxUsed) {
    ScriptError("sprite_animate_add : アニメデータが多すぎです！");
    return 0;
  }
  // Read before the count grows. Only an empty table is started; one that already has entries
  // keeps its state and position and simply becomes longer.
  const bool wasEmpty = f.count == 0;
  for (int i = 0; i < t.entries(); ++i) f.table[f.count + i] = TSpriteFrameEntry{a.Int(ValueArg(i)), TimeArg(a, t, i)};
  f.count += t.entries();
  if (wasEmpty) StartFrames(s, NowMs());
  return 0;
}

int BiSpriteSetSmoothAnimation(TArgs& a) {
  TSprite* s = SpriteArg(a, 1, "ps_sprite_set_smooth_animation: スプライトが存在しません");
  // A repeated call does nothing; it would otherwise replace the work page and lose the earlier
  // one.
  if (!s || s->smooth.on) return 0;
  s->smooth.on = 1;
  s->smooth.pending = 1;
  TPage* work = PageCreate32Clear(s->width, s->height, 0);
  if (work && s->source && s->source->alphaPage) {
    TPage* alpha = PageCreate8(s->width, s->height, 0);
    if (alpha) {
      // In an alpha page 0 is opaque, so the work page starts at the opposite end. The stride
      // times the height covers the row padding too.
      memset(alpha->pixels, 255, static_cast<size_t>(alpha->stride) * alpha->height);
      PageAttachAlpha(work, alpha, 1);
    }
  }
  s->smooth.work = work;
  return 0;
}

// --- transparency ---------------------------------------------------------------

// Stores the table arguments into a value table of 31 entries plus the
// closing one {last value, -1}; further arguments are ignored. Answers the
// number stored.
template <typename Entry, typename Read>
int StoreValues(const TArgs& a, Entry* table, Read read) {
  const TTableArgs t = TableArgs(a);
  int n = t.entries();
  // Cutting to 31 leaves the last of the 32 slots free for the closing entry written below.
  if (n > kSpriteValueMaxUsed) n = kSpriteValueMaxUsed;
  for (int i = 0; i < n; ++i) {
    table[i].value = read(ValueArg(i));
    table[i].time = TimeArg(a, t, i);
  }
  // The closing entry repeats the last value and is not part of the returned count. With no values
  // nothing is written, and the old table stays for the caller to deal with.
  if (n > 0) table[n] = Entry{table[n - 1].value, -1};
  return n;
}

// Shared by the transparency and the scale animations. Callers set the count and the start value
// first; index -1 and step time 0 then stand for "before the first entry", as in StartFrames.
template <typename Anim>
void StartValues(Anim& an, int32_t start) {
  an.state = 1;
  an.index = -1;
  an.stepTime = 0;
  an.startTime = start;
}

int DefineAlpha(TArgs& a, bool sync) {
  TSprite* s = SpriteArg(a, 1, "sprite_alfa_define : スプライトが存在しません");
  if (!s) return 0;
  TSpriteAlphaAnim& an = s->alpha;
  const int n = StoreValues(a, an.table, [&a](int k) { return a.Int(k); });
  if (n == 0) {
    an.state = an.count = an.index = 0;  // no values: the animation stops
    return 0;
  }
  an.count = n;
  // The first entry fades from what is shown now, so redefining a fade halfway through does not
  // make the sprite jump.
  an.startValue = s->transparency;
  StartValues(an, sync ? SyncStart(a, TableArgs(a)) : NowMs());
  return 0;
}

int BiSpriteAlfaDefine(TArgs& a) { return DefineAlpha(a, false); }
int BiSpriteAlfaDefineSync(TArgs& a) { return DefineAlpha(a, true); }

int BiSpriteAlfaSet(TArgs& a) {
  TSprite* s = SpriteArg(a, 1, "sprite_alfa_set : スプライトが存在しません");
  if (!s) return 0;
  TSpriteAlphaAnim& an = s->alpha;
  const int32_t value = a.Int(2), time = a.argc >= 3 ? a.Int(3) : 0;
  an.table[0] = TSpriteAlphaEntry{value, time};
  an.table[1] = TSpriteAlphaEntry{value, -1};
  // Here the count includes the closing entry, unlike after sprite_alfa_define, where StoreValues
  // leaves it out.
  an.count = 2;
  // Without a time the value applies at once and any running fade is stopped, as it would
  // otherwise overwrite the value in a later step. The area is marked because no animation step
  // will do it.
  if (time == 0) {
    s->transparency = value;
    an.state = 0;
    SpriteMarkArea(s);
    return 0;
  }
  an.startValue = s->transparency;
  StartValues(an, NowMs());
  return 0;
}

int BiSpriteTlSet(TArgs& a) {
  TSprite* s = SpriteArg(a, 1, "sprite_tl_set : スプライトが存在しません");
  if (!s) return 0;
  TSpriteAlphaAnim& an = s->alpha;
  const int32_t value = a.Int(2);
  // Only the table and the position in it are replaced. State, start time and start value stay as
  // they are, so unlike sprite_alfa_set this does not set a stopped animation running.
  an.table[0] = TSpriteAlphaEntry{value, -1};
  an.table[1] = TSpriteAlphaEntry{value, -1};
  an.count = 1;
  an.index = -1;
  an.stepTime = 0;
  return 0;
}

// --- rotation and scale ---------------------------------------------------------

int BiSpriteRotate(TArgs& a) {
  TSprite* s = SpriteArg(a, 1, "sprite_rotate : スプライトが存在しません");
  if (!s) return 0;
  // Rotation needs the transformed page, so a plain sprite is turned into a modify sprite even for
  // an angle of 0.
  SpriteSetModify(s);
  TSpriteRotate& r = s->rotate;
  const float angle = a.Float(2);
  const int32_t time = a.argc >= 3 ? a.Int(3) : 0;
  r.to = angle;
  // Starts from the current angle, so a new rotation given in the middle of a turn continues from
  // there.
  r.from = r.angle;
  r.startTime = NowMs();
  r.duration = time;
  r.state = a.argc >= 4 && a.Int(4) != 0 ? 2 : 1;
  // A time of 0 wins over the continuous flag: the angle is set at once and no rotation runs. The
  // image is rendered again only if the angle really differs, which spares scripts that set the
  // same angle every frame.
  if (time == 0) {
    r.state = 0;
    if (r.angle != angle) s->transform.stamp = 0;
    r.angle = r.from = angle;
  }
  return 0;
}

TSpriteScaleAnim& ScaleOf(TSprite* s, bool y) { return y ? s->yScale : s->xScale; }

int DefineScale(TArgs& a, bool y, const char* message) {
  TSprite* s = SpriteArg(a, 1, message);
  if (!s) return 0;
  // Comes before the values are looked at, so even a call without any makes the sprite a modify
  // sprite.
  SpriteSetModify(s);
  TSpriteScaleAnim& an = ScaleOf(s, y);
  const int n = StoreValues(a, an.table, [&a](int k) { return a.Float(k); });
  if (n == 0) {
    an.state = an.count = an.index = 0;  // no values: the animation stops
    return 0;
  }
  an.count = n;
  an.startValue = an.current;
  // Drops the easing left by an earlier table's entry; the new entries still carry their own
  // easing bits in their time values.
  an.easing = 0;
  StartValues(an, NowMs());
  return 0;
}

int SetScale(TArgs& a, bool y, const char* message) {
  TSprite* s = SpriteArg(a, 1, message);
  if (!s) return 0;
  SpriteSetModify(s);
  TSpriteScaleAnim& an = ScaleOf(s, y);
  const float scale = a.Float(2);
  const int32_t time = a.argc >= 3 ? a.Int(3) : 0;
  an.table[0] = TSpriteScaleEntry{scale, time};
  an.table[1] = TSpriteScaleEntry{scale, -1};
  an.count = 2;
  if (time == 0) {
    an.state = 0;
    // An unchanged scale keeps the rendered image, since clearing the stamp would cost a full
    // render. The animation has been stopped either way.
    if (an.current != scale) {
      an.current = scale;
      s->transform.stamp = 0;
    }
    return 0;
  }
  an.startValue = an.current;
  StartValues(an, NowMs());
  return 0;
}

int GetScale(TArgs& a, bool y, const char* message) {
  TSprite* s = SpriteArg(a, 1, message);
  // This kind pushes its own result, because a float cannot go through the int return value. A
  // missing sprite is reported and then reads as 1.0, unscaled.
  PushFloat(s ? ScaleOf(s, y).current : 1.0f);
  return 0;
}

int BiSpriteXmodifyDefine(TArgs& a) { return DefineScale(a, false, "sprite_xmodify_define : スプライトが存在しません"); }
int BiSpriteXmodifySet(TArgs& a) { return SetScale(a, false, "sprite_xmodify_set : スプライトが存在しません"); }
int BiSpriteXmodifyGet(TArgs& a) { return GetScale(a, false, "ps_sprite_xmodify_get%: スプライトが存在しません"); }
int BiSpriteYmodifyDefine(TArgs& a) { return DefineScale(a, true, "sprite_ymodify_define : スプライトが存在しません"); }
int BiSpriteYmodifySet(TArgs& a) { return SetScale(a, true, "sprite_ymodify_set : スプライトが存在しません"); }
int BiSpriteYmodifyGet(TArgs& a) { return GetScale(a, true, "ps_sprite_ymodify_get%: スプライトが存在しません"); }

// The kind has to match how the function delivers its result: Int functions return it, Wait
// functions return 1 to be run again or push a result and return 0, and Standard functions push it
// themselves.
constexpr TBuiltinKind kInt = TBuiltinKind::Int;
constexpr TBuiltinKind kWait = TBuiltinKind::Wait;
constexpr TBuiltinKind kStd = TBuiltinKind::Standard;

const TBuiltinDef kSpriteRows[] = {
    {"get_client_height", 0x2bd1709d, kInt, BiGetClientHeight},
    {"get_client_width", 0x7e0b8320, kInt, BiGetClientWidth},
    {"grp_lock", 0xcf2b1e50, kInt, BiGrpLock},
    {"grp_unlock", 0x6de6cdfc, kInt, BiGrpUnlock},
    {"invalidate_rect", 0xdfd5599e, kInt, BiInvalidateRect},
    {"sprite_create", 0xef4581dc, kInt, BiSpriteCreate},
    {"sprite_create_ex", 0xf6a05538, kInt, BiSpriteCreateEx},
    {"sprite_create_file", 0xc2c3c4f4, kInt, BiSpriteCreateFile},
    {"sprite_create_file_ex", 0xcd71fe7a, kInt, BiSpriteCreateFileEx},
    {"sprite_release", 0x58b31737, kInt, BiSpriteRelease},
    {"sprite_page_auto_release", 0x8838fd56, kInt, BiSpritePageAutoRelease},
    {"sprite_is_exist", 0xdcc706ef, kInt, BiSpriteIsExist},
    {"sprite_get_page", 0x265e07d7, kInt, BiSpriteGetPage},
    {"sprite_len_x", 0x63f660a2, kInt, BiSpriteLenX},
    {"sprite_len_y", 0xfef981d4, kInt, BiSpriteLenY},
    {"sprite_get_pos_x", 0x6b4a7873, kInt, BiSpriteGetPosX},
    {"sprite_get_pos_y", 0xf6459905, kInt, BiSpriteGetPosY},
    {"is_sprite_move", 0x68ef2987, kInt, BiIsSpriteMove},
    {"sprite_clip", 0x7b0e970d, kInt, BiSpriteClip},
    {"sprite_move", 0xe119d5ba, kInt, BiSpriteMove},
    {"sprite_move_wait", 0x40258a56, kWait, BiSpriteMoveWait},
    {"sprite_paste", 0x4ab0caef, kInt, BiSpritePaste},
    {"sprite_push", 0x721fa5b7, kInt, BiSpritePush},
    {"sprite_pop", 0x63c341b1, kInt, BiSpritePop},
    {"sprite_priority_high", 0x4a02d664, kInt, BiSpritePriorityHigh},
    {"sprite_priority_high_single", 0x5548ef5e, kInt, BiSpritePriorityHighSingle},
    {"sprite_priority_low", 0x69073588, kInt, BiSpritePriorityLow},
    {"sprite_priority_low_single", 0x7bffc5b1, kInt, BiSpritePriorityLowSingle},
    {"sprite_animate_define", 0xc29b30e3, kInt, BiSpriteAnimateDefine},
    {"sprite_animate_define_sync", 0x52819912, kInt, BiSpriteAnimateDefineSync},
    {"sprite_animate_add", 0xdfdba8e4, kInt, BiSpriteAnimateAdd},
    {"sprite_animate_wait", 0x103edac0, kWait, BiSpriteAnimateWait},
    {"sprite_set_smooth_animation", 0x3f34d519, kInt, BiSpriteSetSmoothAnimation},
    {"sprite_alfa_define", 0xf80bc9b6, kInt, BiSpriteAlfaDefine},
    {"sprite_alfa_define_sync", 0xa30a7d75, kInt, BiSpriteAlfaDefineSync},
    {"sprite_alfa_set", 0xff7c52e6, kInt, BiSpriteAlfaSet},
    {"sprite_tl_set", 0xedca8992, kInt, BiSpriteTlSet},
    {"sprite_alfa_wait", 0xd7771b72, kWait, BiSpriteAlfaWait},
    {"sprite_rotate", 0x661afb43, kInt, BiSpriteRotate},
    {"sprite_xmodify_define", 0x01b4517c, kInt, BiSpriteXmodifyDefine},
    {"sprite_xmodify_set", 0x3b1d5537, kInt, BiSpriteXmodifySet},
    {"sprite_xmodify_get%", 0xe76f8a65, kStd, BiSpriteXmodifyGet},
    {"sprite_ymodify_define", 0x6f384a3d, kInt, BiSpriteYmodifyDefine},
    {"sprite_ymodify_set", 0xba383010, kInt, BiSpriteYmodifySet},
    {"sprite_ymodify_get%", 0x42e41a6b, kStd, BiSpriteYmodifyGet},
};

}  // namespace

// Replaces the whole set, so a member left null switches that value back to the environment
// settings.
void SetSpriteBuiltinLinks(const TSpriteBuiltinLinks& links) { g_links = links; }

// A const object at namespace scope is private to its source file in C++ unless declared extern.
// The row count comes from the array, so a new row needs no other change here.
extern const TBuiltinTable kSpriteBuiltins = {"sprites", kSpriteRows, sizeof kSpriteRows / sizeof kSpriteRows[0]};
