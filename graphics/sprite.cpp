// The sprite engine's lists, dirty marking, composition and frame pacing. The
// animation steps are in sprite_step.cpp.
#include "graphics/sprite.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "files/env.h"
#include "files/msgbox.h"
#include "graphics/kernel.h"
#include "graphics/page_dirty.h"
#include "graphics/screen.h"
#include "platform/clock.h"
#include "vm/run_control.h"

namespace {

// Two doubly linked lists share this state: sprites, walked from tail to head when drawing, and
// one node per target page that holds its grid of dirty cells. PageMarkDirty fills the grids and
// SpriteCompose empties them.
struct TSpriteState {
  TSprite* head = nullptr;  // newest, drawn last
  TSprite* tail = nullptr;
  int count = 0;
  TSpriteTarget* nodeHead = nullptr;
  TSpriteTarget* nodeTail = nullptr;
  int nodeCount = 0;
  // A nesting counter, not a flag: while it is not 0, PageMarkDirty drops marks, FrameIsDue
  // answers 0 and SpriteUpdateFrame steps sprites without composing any page.
  int32_t lock = 0;
  uint32_t stamp = 0;  // timeGetTime of the last due frame
  int32_t maxFps = -1;  // -1: not read yet
};

TSpriteState g;

std::unordered_map<int32_t, TSprite*>& Handles() {
  static std::unordered_map<int32_t, TSprite*> handles;
  return handles;
}

// The pages of the marking path being walked: a page already on it is not
// entered again, so two pages that show each other cannot mark forever. A
// page reached by two different paths is still marked by both (with their
// own rectangles).
std::vector<const TPage*>& MarkPath() {
  static std::vector<const TPage*> path;
  return path;
}

// Positions are summed in 64 bits and clamped here, so a far-off sprite gives a rectangle at the
// limit of the range rather than one wrapped round to the other side.
int32_t Sat(int64_t v) { return v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v)); }

TPageRect Offset(const TPageRect& r, int64_t dx, int64_t dy) { return TPageRect{Sat(r.x + dx), Sat(r.y + dy), r.w, r.h}; }

// g.count is left alone because SpriteLinkAbove and SpriteLinkBelow also unlink a sprite just to
// move it. UnlinkNode differs: it lowers nodeCount itself.
void Unlink(TSprite* s) {
  if (s->prev) s->prev->next = s->next;
  else g.head = s->next;
  if (s->next) s->next->prev = s->prev;
  else g.tail = s->prev;
  s->prev = s->next = nullptr;
}

// Links s between `above` (head side) and `below` (tail side), neighbours.
void LinkBetween(TSprite* s, TSprite* above, TSprite* below) {
  s->prev = above;
  s->next = below;
  if (above) above->next = s;
  else g.head = s;
  if (below) below->prev = s;
  else g.tail = s;
}

void UnlinkNode(TSpriteTarget* n) {
  if (n->prev) n->prev->next = n->next;
  else g.nodeHead = n->next;
  if (n->next) n->next->prev = n->prev;
  else g.nodeTail = n->prev;
  n->prev = n->next = nullptr;
  --g.nodeCount;
}

void FreeNode(TSpriteTarget* n) {
  UnlinkNode(n);
  free(n->cells);
  free(n);
}

// The node's grid for its page's size and the current cell size, every cell
// set to `value`. False when memory runs out (the grid is then empty).
bool BuildGrid(TSpriteTarget* n, uint8_t value) {
  // The old grid is freed first, so this serves both a new zeroed node and a rebuild after the
  // page or the cell size changed.
  free(n->cells);
  n->cells = nullptr;
  n->cellW = SpriteCellWidth();
  n->cellH = SpriteCellHeight();
  const int32_t w = n->page ? n->page->width : 0, h = n->page ? n->page->height : 0;
  // Rounded up so that a partial cell at the right or bottom edge gets its own column or row: a
  // page 810 wide with cells of 50 has 859 / 50 = 17 columns, the last covering 10 pixels.
  n->columns = (w + n->cellW - 1) / n->cellW;
  n->rows = (h + n->cellH - 1) / n->cellH;
  const size_t cells = static_cast<size_t>(n->columns) * static_cast<size_t>(n->rows);
  n->cells = static_cast<uint8_t*>(MemAlloc(cells));
  if (!n->cells) {
    // With no columns and no rows the loops in SpriteTargetMarkCells and SpriteCompose run zero
    // times, so the null cells pointer is never followed.
    n->columns = n->rows = 0;
    return false;
  }
  memset(n->cells, value, cells);
  return true;
}

// The node is counted but not linked; the caller must put it into the list at once, since
// UnlinkNode takes missing neighbours to mean the node is the list's head or tail. A failed grid
// still yields a usable node that draws nothing.
TSpriteTarget* NewNode(TPage* page, int32_t count) {
  TSpriteTarget* n = static_cast<TSpriteTarget*>(MemAlloc(sizeof(TSpriteTarget)));
  if (!n) return nullptr;
  memset(n, 0, sizeof *n);
  n->page = page;
  n->count = count;
  BuildGrid(n, 0);
  ++g.nodeCount;
  return n;
}

// Nodes that no sprite targets and that are not kept.
void DropUnusedNodes() {
  for (TSpriteTarget* n = g.nodeHead; n;) {
    // Read before FreeNode releases the node that holds it.
    TSpriteTarget* next = n->next;
    if (n->count == 0 && !n->kept) FreeNode(n);
    n = next;
  }
}

}  // namespace

// --- cells -----------------------------------------------------------------

int32_t SpriteCellWidth() {
  // The client width is split into 16 columns, rounding up: 800 gives 815 / 16 = 50. The lower
  // bound of 1 keeps the divisions by the cell size valid when the client width is 0.
  const int32_t w = GetEnvClientWidth();
  const int32_t cw = static_cast<int32_t>((static_cast<int64_t>(w) + 15) / 16);
  return cw < 1 ? 1 : cw;
}

int32_t SpriteCellHeight() {
  const int32_t h = GetEnvClientHeight();
  // Rounds up over 9 rows: 600 gives 608 / 9 = 67, and 9 * 67 = 603 covers the height, so the last
  // row is a little shorter than the rest.
  const int32_t ch = static_cast<int32_t>((static_cast<int64_t>(h) + 8) / 9);
  return ch < 1 ? 1 : ch;
}

// --- sprites -----------------------------------------------------------------

TSprite* SpriteCreate(TPage* source, int32_t sx, int32_t sy, int32_t w, int32_t h, TPage* target) {
  // A new sprite starts at the head, so it is drawn on top, unplaced and leading a group of its
  // own. The record is zeroed first, so whatever is not set below starts as 0 or null. Answers
  // null when memory runs out.
  TSprite* s = static_cast<TSprite*>(MemAlloc(sizeof(TSprite)));
  if (!s) return nullptr;
  memset(s, 0, sizeof *s);
  s->source = source;
  s->sourceX = s->baseSourceX = sx;
  s->sourceY = s->baseSourceY = sy;
  s->width = w;
  s->height = h;
  s->target = target;
  s->x = s->y = kSpriteNotPlaced;
  s->move.startX = s->move.startY = kSpriteNotPlaced;
  s->groupLeader = s;
  s->xScale.current = s->yScale.current = 1.0f;
  s->frame.startTime = s->alpha.startTime = GetFrameTime();
  s->frame.shownCell = INT32_MIN;
  s->id = PageNewHandle();
  Handles()[s->id] = s;
  LinkBetween(s, nullptr, g.head);
  ++g.count;
  if (target) {
    // A node's count is the number of sprites drawing into its page, plus any count its creator
    // passed in. The first sprite for a page creates the node with a count of 1.
    if (TSpriteTarget* n = SpriteFindTarget(target)) {
      ++n->count;
    } else {
      SpriteTargetCreate(target, 1);
    }
  }
  return s;
}

void SpriteFree(TSprite* s) {
  // Kept sprites survive any call to this, so a caller that must really free one has to clear kept
  // first.
  if (!s || s->kept) return;
  Unlink(s);
  --g.count;
  Handles().erase(s->id);
  // Only the count drops here. The node stays until DropUnusedNodes, so a page whose last sprite
  // has just gone can still be composed once more without that sprite.
  if (TSpriteTarget* n = s->target ? SpriteFindTarget(s->target) : nullptr) --n->count;
  // The group of a freed leader stays one group, led by one of its members,
  // so no sprite keeps the freed record as its leader.
  TSprite* leader = nullptr;
  // The first member found becomes the leader of itself and of the members after it. With members
  // B and C led by A, freeing A leaves both B and C pointing at B.
  for (TSprite* o = g.head; o; o = o->next) {
    if (o->groupLeader != s) continue;
    if (!leader) leader = o;
    o->groupLeader = leader;
  }
  TPage* transformed = s->transform.page;
  TPage* work = s->smooth.work;
  s->transform.page = s->smooth.work = nullptr;
  SpriteFreeOwnedPage(transformed);
  SpriteFreeOwnedPage(work);
  free(s);
}

void SpriteFreeOwnedPage(TPage* page) {
  if (!page) return;
  // Fetched before the page is freed, because the pointer lives in the page's own record.
  TPage* alpha = page->alphaPage;
  // Owned pages go even when start-up made every page kept.
  PageFree(page, 1);
  PageFree(alpha, 1);
}

TSprite* SpriteFromHandle(int32_t handle) {
  if (handle <= 0) return nullptr;
  auto& handles = Handles();
  auto it = handles.find(handle);
  return it == handles.end() ? nullptr : it->second;
}

int SpriteMissing(int32_t handle) { return SpriteFromHandle(handle) ? 0 : 1; }
TSprite* SpriteListHead() { return g.head; }
TSprite* SpriteListTail() { return g.tail; }

// Looks at sources only; a page that is merely a target or a rendered image of a sprite does not
// count as used.
int PageUsedBySprite(const TPage* page) {
  if (!page) return 0;
  for (TSprite* s = g.head; s; s = s->next)
    if (s->source == page) return 1;
  return 0;
}

// Clears each reference the sprites hold to a page that is going away. A sprite that loses its
// target stays in the list but is no longer composed, and SpriteFree then has no node count to
// lower.
void SpritePageFreed(const TPage* page) {
  for (TSprite* s = g.head; s; s = s->next) {
    if (s->source == page) s->source = nullptr;
    if (s->target == page) s->target = nullptr;
    if (s->transform.page == page) {
      s->transform.page = nullptr;
      s->transform.stamp = 0;
    }
    if (s->smooth.work == page) s->smooth.work = nullptr;
  }
  for (TSpriteTarget* n = g.nodeHead; n; n = n->next) {
    if (n->page == page) {
      FreeNode(n);
      // The loop must stop here, since its step would read next from the node just freed.
      break;
    }
  }
}

void SpriteSetModify(TSprite* s) {
  // Switching happens once; later calls must not mark the plain rectangle again, because x and y
  // then mean the centre of the image rather than its top-left corner.
  if (s->transform.modify) return;
  // The plain image lies where the modify sprite will not draw.
  if (s->target) {
    const TPageRect r{s->x, s->y, s->width, s->height};
    PageMarkDirty(s->target, &r);
  }
  s->transform.modify = 1;
  // A stamp of 0 asks for the transformed image to be rendered anew.
  s->transform.stamp = 0;
}

void SpriteMarkSource(TSprite* s) {
  // The flag makes repeated calls cheap: once set, this does nothing more until it is cleared.
  // SpriteMarkArea has no such guard and marks on every call.
  if (s->marked) return;
  if (s->source) {
    // Marking the source rather than the target lets PageMarkDirty carry the rectangle to every
    // sprite that shows those pixels, this one included.
    const TPageRect r{s->sourceX, s->sourceY, s->width, s->height};
    PageMarkDirty(s->source, &r);
  }
  s->marked = 1;
}

void SpriteMarkTransformed(TSprite* s) {
  if (!s->transform.page) return;
  const TPageRect r{0, 0, s->transform.width, s->transform.height};
  PageMarkDirty(s->transform.page, &r);
}

// Marks whichever image the sprite is drawn from: the rendered page for a modify sprite, else its
// rectangle of the source. A modify sprite with nothing rendered yet marks nothing.
void SpriteMarkArea(TSprite* s) {
  if (s->transform.modify) {
    SpriteMarkTransformed(s);
  } else if (s->source) {
    const TPageRect r{s->sourceX, s->sourceY, s->width, s->height};
    PageMarkDirty(s->source, &r);
  }
}

// Puts s directly in front of other, or in front of everything when other is null. A sprite cannot
// be its own neighbour, hence the early return.
void SpriteLinkAbove(TSprite* s, TSprite* other) {
  if (s == other) return;
  Unlink(s);
  // other->prev is read only after Unlink: had s been that neighbour, an earlier read would link s
  // to itself.
  if (!other) LinkBetween(s, nullptr, g.head);
  else LinkBetween(s, other->prev, other);
}

void SpriteLinkBelow(TSprite* s, TSprite* other) {
  if (s == other) return;
  Unlink(s);
  if (!other) LinkBetween(s, g.tail, nullptr);
  else LinkBetween(s, other, other->next);
}

// --- target nodes ----------------------------------------------------------

TSpriteTarget* SpriteFindTarget(const TPage* page) {
  if (!page) return nullptr;
  for (TSpriteTarget* n = g.nodeHead; n; n = n->next)
    if (n->page == page) return n;
  return nullptr;
}

// New nodes go to the head while SpriteTargetCreateScreen appends at the tail. Neither looks for
// an existing node, so callers check with SpriteFindTarget first.
TSpriteTarget* SpriteTargetCreate(TPage* page, int32_t count) {
  TSpriteTarget* n = NewNode(page, count);
  if (!n) return nullptr;
  n->next = g.nodeHead;
  if (g.nodeHead) g.nodeHead->prev = n;
  else g.nodeTail = n;
  g.nodeHead = n;
  return n;
}

TSpriteTarget* SpriteTargetCreateScreen(int32_t count) {
  TPage* screen = GetScreenPage();
  if (!screen) return nullptr;
  TSpriteTarget* n = NewNode(screen, count);
  if (!n) return nullptr;
  n->prev = g.nodeTail;
  if (g.nodeTail) g.nodeTail->next = n;
  else g.nodeHead = n;
  g.nodeTail = n;
  return n;
}

void SpriteTargetMarkCells(TSpriteTarget* n, const TPageRect* r) {
  // Set even if the rectangle misses the page; SpriteCompose then scans the grid, finds nothing
  // and clears the flag.
  n->dirty = 1;
  // Divisions truncate toward zero, as the grid's own arithmetic does.
  const int64_t x = r->x, y = r->y;
  int64_t c0 = x / n->cellW, r0 = y / n->cellH;
  // The last cell is inclusive, hence the -1: with cells of 50, x = 0 and w = 50 end at 49 / 50 =
  // column 0, while x = 40 and w = 20 end at 59 / 50 = column 1. An empty range after clamping
  // marks no cell.
  int64_t c1 = (x + r->w - 1) / n->cellW, r1 = (y + r->h - 1) / n->cellH;
  if (c0 < 0) c0 = 0;
  if (r0 < 0) r0 = 0;
  if (c1 > n->columns - 1) c1 = n->columns - 1;
  if (r1 > n->rows - 1) r1 = n->rows - 1;
  for (int64_t row = r0; row <= r1; ++row) {
    uint8_t* line = n->cells + row * n->columns;
    for (int64_t c = c0; c <= c1; ++c) line[c] = 1;
  }
}

TSpriteTarget* SpriteTargetListHead() { return g.nodeHead; }

void SpriteScreenRunEnded() {
  TSpriteTarget* n = SpriteFindTarget(GetScreenPage());
  // Gives back the count that SpriteReleaseAll passes when it creates the screen's node, after
  // which DropUnusedNodes may free the node once no sprite targets it.
  if (n && !n->kept) --n->count;
}

// --- dirty marking -----------------------------------------------------------

void PageMarkDirty(TPage* page, const TPageRect* rect) {
  // Marks made under the lock are discarded, not queued, so a change made then has to be marked
  // again after unlocking.
  if (!page || !rect || g.lock != 0) return;
  std::vector<const TPage*>& path = MarkPath();
  for (const TPage* p : path)
    if (p == page) return;
  // The page's own cells are marked first, then the change is followed through every sprite that
  // shows this page into its target, and so on by recursion. The walk ends at the screen page, at
  // a page no sprite shows, or at one already on the path.
  if (TSpriteTarget* n = SpriteFindTarget(page)) SpriteTargetMarkCells(n, rect);
  if (page == GetScreenPage()) return;
  path.push_back(page);
  const TPageRect& r = *rect;
  for (TSprite* s = g.head; s; s = s->next) {
    TPage* target = s->target;
    if (!target || target == page) continue;
    const bool showsSource = s->source && (s->source == page || s->source->alphaPage == page);
    if (!s->transform.modify) {
      if (showsSource) {
        // Moves the rectangle from source to target coordinates: for a sprite at x = 100 showing
        // its source from sourceX = 40, a change at 50 lands at 110. It is not cut to the sprite's
        // own size, so more than the visible part may be marked.
        const TPageRect m = Offset(r, static_cast<int64_t>(s->x) - s->sourceX, static_cast<int64_t>(s->y) - s->sourceY);
        PageMarkDirty(target, &m);
      }
      continue;
    }
    // The rendered image is already in its final shape, so a change in it needs only a shift by
    // its top-left corner in the target.
    if (s->transform.page && s->transform.page == page) {
      const TPageRect m = Offset(r, s->transform.x, s->transform.y);
      PageMarkDirty(target, &m);
    }
    if (showsSource) {
      // Where a changed source lands after rotation is not worth working
      // out: the whole target is redrawn and the image rendered again.
      const TPageRect all{0, 0, 9999, 9999};
      PageMarkDirty(target, &all);
      s->transform.stamp = 0;
    }
  }
  // Each push needs its pop on the way out; a page left on the path would be refused by every
  // later marking.
  path.pop_back();
}

// --- the lock and the frame pacing ----------------------------------------------

int SpriteIsLocked() { return g.lock; }
void SpriteLock() { ++g.lock; }
void SpriteUnlock() { --g.lock; }

int FrameIsDue(int force) {
  // The lock wins even over force.
  if (g.lock != 0) return 0;
  if (g.maxFps < 0) {
    int fps = GetEnvMaxFps();
    // Read once and then cached, so a later change of the setting has no effect here until the
    // state is reset. The clamp to 1..80 also keeps the division below from being by zero.
    g.maxFps = fps < 1 ? 1 : (fps > 80 ? 80 : fps);
  }
  const uint32_t now = timeGetTime();
  if (!force) {
    int64_t d = ClockDiff(now, g.stamp);
    if (d < 0) d = -d;
    // Whole milliseconds: at 60 frames the interval is 1000 / 60 = 16, at the cap of 80 it is 12.
    // The absolute difference lets a clock that has stepped back by at least an interval count as
    // due instead of stalling drawing.
    if (d < 1000 / g.maxFps) return 0;
  }
  // A forced frame restarts the interval too, so an ordinary one does not follow right behind it.
  g.stamp = now;
  return 1;
}

void FrameRestamp() {
  if (GetEnvUseDirect3D()) g.stamp = timeGetTime();
}

// --- composition ---------------------------------------------------------------

bool SpriteClipPiece(const TPage* src, TPageRect* sr, int64_t* dx, int64_t* dy, const TPageRect& area) {
  // Clips against the source first and the area second, always moving both origins together so
  // each pixel keeps its place. A piece with sx = -3, w = 10 and dx = 20 becomes sx = 0, w = 7 and
  // dx = 23. The outputs are written only on success.
  int64_t sx = sr->x, sy = sr->y, w = sr->w, h = sr->h, x = *dx, y = *dy;
  // Into the source page, the destination moving with the source origin.
  if (sx < 0) { x -= sx; w += sx; sx = 0; }
  if (sy < 0) { y -= sy; h += sy; sy = 0; }
  if (sx + w > src->width) w = src->width - sx;
  if (sy + h > src->height) h = src->height - sy;
  // Into the area.
  if (x < area.x) { sx += area.x - x; w -= area.x - x; x = area.x; }
  if (y < area.y) { sy += area.y - y; h -= area.y - y; y = area.y; }
  if (x + w > static_cast<int64_t>(area.x) + area.w) w = static_cast<int64_t>(area.x) + area.w - x;
  if (y + h > static_cast<int64_t>(area.y) + area.h) h = static_cast<int64_t>(area.y) + area.h - y;
  // Rejecting an empty piece also covers sprites far outside the area, whose w or h has gone
  // negative; what passes lies within the page and the area, so it fits 32 bits.
  if (w < 1 || h < 1) return false;
  *sr = TPageRect{static_cast<int32_t>(sx), static_cast<int32_t>(sy), static_cast<int32_t>(w), static_cast<int32_t>(h)};
  *dx = x;
  *dy = y;
  return true;
}

// Chooses the image in order of preference: the smoothing page or the plain source for an ordinary
// sprite, the rendered page for a modify sprite, and until that exists the source centred on x, y.
// False means there is nothing to draw.
bool SpriteDrawSource(const TSprite* s, TPage** src, TPageRect* sr, int64_t* dx, int64_t* dy) {
  if (!s->transform.modify) {
    if (s->smooth.on && s->smooth.work) {
      *src = s->smooth.work;
      *sr = TPageRect{0, 0, s->width, s->height};
    } else {
      *src = s->source;
      *sr = TPageRect{s->sourceX, s->sourceY, s->width, s->height};
    }
    *dx = s->x;
    *dy = s->y;
  } else if (s->transform.page) {
    *src = s->transform.page;
    *sr = TPageRect{0, 0, s->transform.width, s->transform.height};
    *dx = s->transform.x;
    *dy = s->transform.y;
  } else {
    *src = s->source;
    *sr = TPageRect{0, 0, s->width, s->height};
    *dx = static_cast<int64_t>(s->x) - s->width / 2;
    *dy = static_cast<int64_t>(s->y) - s->height / 2;
  }
  return *src != nullptr;
}

void SpriteBlit(TPage* src, const TPageRect* sr, TPage* dst, const TPageRect* dr, int32_t t) {
  // The draw mode takes precedence over an alpha page. Only the position of dr is used for the
  // area below; the size comes from sr, so nothing is stretched.
  switch (src->drawMode) {
    case 1: PageAddBlend(src, sr, dst, dr, t); return;
    case 3: PageMultiplyBlend(src, sr, dst, dr, t); return;
    case 4: PageLightenBlend(src, sr, dst, dr, t); return;
    default: break;
  }
  if (src->alphaPage) {
    PageAlphaBlend(src, sr, dst, dr, t);
    return;
  }
  const TPageRect area{dr->x, dr->y, sr->w, sr->h};
  // A transparency of 0 is opaque and allows a straight copy. Either way the target's alpha page
  // is brought along over the same area, or it would still describe the pixels just covered.
  if (t != 0) {
    PageLevelBlend(src, sr, dst, dr, t);
    if (dst->alphaPage) PageFillRectBlend(dst->alphaPage, &area, 0, t);
  } else {
    PageCopyRect(src, sr, dst, dr);
    if (dst->alphaPage) PageFillRect(dst->alphaPage, &area, 0);
  }
}

namespace {

// Every sprite of the page drawn into one area of it, oldest first so the
// newest ends on top.
void ComposeArea(TPage* page, const TPageRect& area) {
  for (TSprite* s = g.tail; s; s = s->prev) {
    // The area is not cleared beforehand: pixels no sprite covers keep what they had. A
    // transparency of 255 is fully invisible, so the sprite is skipped.
    if (s->target != page || s->hideDepth != 0 || s->transparency == 255) continue;
    TPage* src;
    TPageRect sr;
    int64_t dx, dy;
    if (!SpriteDrawSource(s, &src, &sr, &dx, &dy)) continue;
    if (!SpriteClipPiece(src, &sr, &dx, &dy, area)) continue;
    const TPageRect dr{static_cast<int32_t>(dx), static_cast<int32_t>(dy), sr.w, sr.h};
    SpriteBlit(src, &sr, page, &dr, s->transparency);
  }
  ScreenInvalidateRect(&area);
}

}  // namespace

void SpriteCompose(TSpriteTarget* n) {
  if (!n->dirty) return;
  n->dirty = 0;
  TPage* page = n->page;
  const int32_t cols = n->columns;
  uint8_t* cells = n->cells;
  // Every pixel is drawn from the same sprites in the same order whatever
  // area it is drawn with, so neighbouring dirty cells are drawn as one
  // rectangle: a run along a row, grown downward while the rows below have
  // the whole run dirty. Long rows keep the pixel loops streaming; each cell
  // is still drawn exactly once.
  for (int32_t row = 0; row < n->rows; ++row) {
    uint8_t* line = cells + static_cast<size_t>(row) * cols;
    for (int32_t c0 = 0; c0 < cols; ++c0) {
      if (!line[c0]) continue;
      int32_t c1 = c0;
      while (c1 + 1 < cols && line[c1 + 1]) ++c1;
      // Cleared as soon as the run is taken, so neither this scan nor the rows below can take
      // these cells again.
      memset(line + c0, 0, static_cast<size_t>(c1 - c0 + 1));
      int32_t r1 = row;
      for (;;) {
        if (r1 + 1 >= n->rows) break;
        uint8_t* below = cells + static_cast<size_t>(r1 + 1) * cols;
        bool whole = true;
        for (int32_t c = c0; c <= c1 && whole; ++c) whole = below[c] != 0;
        if (!whole) break;
        memset(below + c0, 0, static_cast<size_t>(c1 - c0 + 1));
        ++r1;
      }
      const int32_t x = c0 * n->cellW, y = row * n->cellH;
      // Cells at the edge may reach past the page: with rows of 67 on a page 600 high, the ninth
      // starts at 536 and would end at 603, so it is cut to 600.
      const int32_t x1 = std::min((c1 + 1) * n->cellW, page->width), y1 = std::min((r1 + 1) * n->cellH, page->height);
      ComposeArea(page, TPageRect{x, y, x1 - x, y1 - y});
      // The loop's own increment then moves to the cell after the run.
      c0 = c1;
    }
  }
}

void SpriteUpdateFrame() {
  TPage* screen = GetScreenPage();
  // Sprites on other pages step and those pages are composed before any screen sprite is stepped,
  // so the screen shows this frame's contents of the pages its sprites draw from. Steps run even
  // under the lock; only composing waits.
  for (TSprite* s = g.head; s; s = s->next)
    if (!screen || s->target != screen) SpriteStep(s);
  if (g.lock == 0) {
    for (TSpriteTarget* n = g.nodeHead; n; n = n->next)
      if (n->page != screen) SpriteCompose(n);
  }
  if (screen) {
    for (TSprite* s = g.head; s; s = s->next)
      if (s->target == screen) SpriteStep(s);
    if (g.lock == 0)
      if (TSpriteTarget* n = SpriteFindTarget(screen)) SpriteCompose(n);
  }
  DropUnusedNodes();
}

// --- the engine reset, the screen page and start-up ---------------------------------

void SpriteReleaseAll() {
  for (TSprite* s = g.head; s;) {
    // Taken first because SpriteFree releases the record, unless the sprite is kept. The resets
    // below are what a kept sprite is left with: stopped, unhidden and unplaced.
    TSprite* next = s->next;
    s->move.state = s->frame.state = s->alpha.state = 0;
    s->rotate.state = s->xScale.state = s->yScale.state = 0;
    s->hideDepth = 0;
    TPage* transformed = s->transform.page;
    s->transform.page = nullptr;
    s->transform.stamp = 0;
    SpriteFreeOwnedPage(transformed);
    s->x = s->y = kSpriteNotPlaced;
    if (s->transform.modify) {
      // For a modify sprite x, y is the centre, so the top-left corner of its image lies half a
      // size before it.
      s->transform.x = kSpriteNotPlaced - s->transform.width / 2;
      s->transform.y = kSpriteNotPlaced - s->transform.height / 2;
    }
    SpriteFree(s);
    s = next;
  }
  DropUnusedNodes();
  // The count of 1 stands for no sprite; it keeps the screen's node alive while nothing targets
  // the screen.
  if (!SpriteFindTarget(GetScreenPage())) SpriteTargetCreateScreen(1);
  PageFreeUnkept();
  g.lock = 0;
}

void SpriteRetarget(TPage* oldScreen, TPage* newScreen) {
  for (TSprite* s = g.head; s; s = s->next)
    if (s->target == oldScreen) s->target = newScreen;
  if (TSpriteTarget* n = SpriteFindTarget(oldScreen)) n->page = newScreen;
  // All grids are rebuilt, not just the screen's, because the cell size follows the client size,
  // and each node's stored cell size must match the grid it was built with.
  for (TSpriteTarget* n = g.nodeHead; n; n = n->next) BuildGrid(n, 1);
}

// From here on SpriteFree ignores these sprites, and DropUnusedNodes and SpriteScreenRunEnded
// leave these nodes alone.
void SpriteKeepAll() {
  for (TSprite* s = g.head; s; s = s->next) s->kept = 1;
  for (TSpriteTarget* n = g.nodeHead; n; n = n->next) n->kept = 1;
}

int SpriteCount() { return g.count; }
int SpriteTargetCount() { return g.nodeCount; }

void SpriteResetForTests() {
  while (g.head) {
    // Without this SpriteFree would return at once for a kept sprite, the head would never change
    // and the loop would not end.
    g.head->kept = 0;
    SpriteFree(g.head);
  }
  while (g.nodeHead) FreeNode(g.nodeHead);
  g = TSpriteState{};
  MarkPath().clear();
}
