// Sprites: a rectangle of a source page shown at a position on a target page,
// optionally animated (a timed move with easing, a frame animation over a
// table of cells, a cross-faded frame animation, a transparency table, and
// for modify sprites rotation and x/y scale rendered through the rotate/zoom
// copy). Sprites are drawn only into the cells of their target that were
// marked dirty: every page that sprites are drawn onto has a target node with
// a grid of dirty-cell bytes, and every change of a page's pixels goes
// through PageMarkDirty (graphics/page_dirty.h), which marks the page's cells
// and, through every sprite that shows the page, the cells of the pages those
// sprites are drawn onto. Once per due frame the frame loop calls FrameIsDue
// and SpriteUpdateFrame. Window thread only.
//
// Scripts hold a sprite as a positive id from the counter pages share; a
// handle is looked up (SpriteFromHandle), never dereferenced. A sprite keeps
// pointers to its pages, and freeing a page detaches it from every sprite and
// node that refers to it (SpritePageFreed), so nothing draws from a page that
// is gone.
#pragma once
#include <cstdint>

#include "graphics/page.h"

// A sprite's x and y before it is placed: it draws nothing there.
constexpr int32_t kSpriteNotPlaced = 100000;

// Bits 27-30 of a move's or a scale entry's time word choose the easing; the
// rest (with the sign) is the duration.
constexpr uint32_t kSpriteEasingMask = 0x78000000u;
constexpr uint32_t kSpriteDurationMask = 0x84FFFFFFu;
constexpr uint32_t kSpriteEaseXSlowStart = 0x40000000u;
constexpr uint32_t kSpriteEaseXSlowEnd = 0x20000000u;
constexpr uint32_t kSpriteEaseYSlowStart = 0x10000000u;
constexpr uint32_t kSpriteEaseYSlowEnd = 0x08000000u;

// Table sizes: a frame table uses at most 64 of its entries (63 pairs and a
// closing single cell); transparency and scale tables hold 31 entries plus
// a closing one.
constexpr int kSpriteFrameEntries = 65;
constexpr int kSpriteFrameMaxUsed = 64;
constexpr int kSpriteFrameMaxPairs = 63;
constexpr int kSpriteValueEntries = 32;
constexpr int kSpriteValueMaxUsed = 31;

// Cell -2 of a frame table puts the source origin back to the base origin.
constexpr int32_t kSpriteBaseCell = -2;

struct TSpriteMove {
  int32_t state;     // 0 idle, 1 running, 2 finished
  uint32_t easing;   // bits 27-30 of the time argument
  int32_t startTime; // script ms
  int32_t duration;  // ms
  int32_t startX, startY;
  int32_t deltaX, deltaY;
};

struct TSpriteFrameEntry {
  int32_t cell;
  int32_t time;  // display time; negative: the animation stops here
};

struct TSpriteFrameAnim {
  int32_t state;      // 0 stopped, 1 running, 2 running after a wrap
  int32_t startTime;  // of the current entry
  int32_t stepTime;   // display time of the current entry
  int32_t index;      // -1 before the first entry
  int32_t count;
  TSpriteFrameEntry table[kSpriteFrameEntries];
  // The cell shown last; a definition resets it so that its first entry
  // always counts as a change.
  int32_t shownCell;
};

struct TSpriteAlphaEntry {
  int32_t value;
  int32_t time;
};

struct TSpriteAlphaAnim {
  int32_t state, startTime, stepTime, index;
  int32_t startValue;  // the transparency the current entry starts from
  int32_t count;
  TSpriteAlphaEntry table[kSpriteValueEntries];
};

struct TSpriteSmooth {
  int32_t on;
  int32_t lastTime;  // of the last smooth step
  int32_t pending;   // the frame animation advanced
  int32_t nextX, nextY;
  TPage* work;  // 32-bit, the sprite's size, with an alpha page when the source has one
};

struct TSpriteTransform {
  int32_t modify;
  TPage* page;    // the rotated and scaled image
  int32_t stamp;  // script time of the last render; 0: render again
  // The square the image occupies on the target, clipped to the client area.
  int32_t width, height, x, y;
};

struct TSpriteRotate {
  int32_t state;  // 0 off, 1 one-shot, 2 continuous
  float angle, from, to;  // degrees
  int32_t startTime, duration;
};

struct TSpriteScaleEntry {
  float value;
  int32_t time;  // duration with easing bits 27-30
};

struct TSpriteScaleAnim {
  int32_t state;
  float current;
  int32_t startTime, stepTime, index;
  float startValue;
  int32_t count;
  uint32_t easing;
  TSpriteScaleEntry table[kSpriteValueEntries];
};

struct TSprite {
  TPage* source;
  int32_t sourceX, sourceY;  // top-left of the shown rectangle (the frame animation moves it)
  int32_t width, height;
  TPage* target;
  int32_t x, y;  // top-left on the target; a modify sprite's centre
  int32_t autoRelease;  // releasing the sprite frees its source page and that page's alpha page
  int32_t baseSourceX, baseSourceY;
  int32_t transparency;  // 0 opaque .. 255 invisible (neither drawn nor rendered)
  TSprite* groupLeader;
  int32_t hideDepth;  // 0 shown; negative hidden
  int32_t marked;     // the area was marked dirty during this step
  TSpriteMove move;
  TSpriteFrameAnim frame;
  TSpriteAlphaAnim alpha;
  TSpriteSmooth smooth;
  TSpriteTransform transform;
  TSpriteRotate rotate;
  TSpriteScaleAnim xScale, yScale;
  int32_t kept;  // survives the engine reset
  TSprite* prev;  // toward the head (newer, drawn later)
  TSprite* next;  // toward the tail (older)
  int32_t id;     // the script handle
};

struct TSpriteTarget {
  TPage* page;
  int32_t count;  // sprites targeting the page, plus 1 for the screen node the engine reset makes
  int32_t dirty;
  int32_t columns, rows;
  uint8_t* cells;  // columns x rows, row by row; nonzero: dirty
  int32_t kept;
  TSpriteTarget* prev;
  TSpriteTarget* next;
  // The cell size the grid was built with (the client size at that time).
  int32_t cellW, cellH;
};

// --- sprites ---------------------------------------------------------------
// A new sprite on top of every other, not placed, opaque, not modify. Null
// when memory runs out. The target's node gains one count (or is made).
TSprite* SpriteCreate(TPage* source, int32_t sx, int32_t sy, int32_t w, int32_t h, TPage* target);
// Nothing for a kept sprite. Otherwise unlinks and frees it with its
// transformed page and smooth work page; its node loses one count (the node
// itself is dropped by the next frame or reset).
void SpriteFree(TSprite* sprite);
// Frees a page a sprite owns (its transformed or work page) with the page's
// alpha page.
void SpriteFreeOwnedPage(TPage* page);
// The live sprite of a handle, or null; SpriteMissing: 1 when there is none.
TSprite* SpriteFromHandle(int32_t handle);
int SpriteMissing(int32_t handle);
TSprite* SpriteListHead();
TSprite* SpriteListTail();
// 1 when some sprite shows the page as its source page (a page in use must
// not be released), else 0.
int PageUsedBySprite(const TPage* page);
// Freeing a page lets go of it everywhere: sprites showing it or drawn onto
// it, transformed and work pages, and its node. PageFree calls this.
void SpritePageFreed(const TPage* page);

// Makes the sprite a modify sprite (rotated and scaled about its centre). A
// sprite that was plain has its plain area marked, since it will be drawn
// elsewhere from now on.
void SpriteSetModify(TSprite* sprite);
// The dirty marks of a sprite's current area: a plain sprite's source
// rectangle on its source page (once per step), a modify sprite's whole
// transformed page.
void SpriteMarkSource(TSprite* sprite);
void SpriteMarkTransformed(TSprite* sprite);
void SpriteMarkArea(TSprite* sprite);  // plain: source rectangle; modify: transformed page

// Moves a sprite within the drawing order (the list): before `other` on the
// head side, or after it on the tail side; null other: to the head or tail.
void SpriteLinkAbove(TSprite* sprite, TSprite* other);
void SpriteLinkBelow(TSprite* sprite, TSprite* other);

// --- target nodes ----------------------------------------------------------
TSpriteTarget* SpriteFindTarget(const TPage* page);
// A new node for an off-screen page at the head of the node list, all cells
// clean; the screen's node goes to the tail.
TSpriteTarget* SpriteTargetCreate(TPage* page, int32_t count);
TSpriteTarget* SpriteTargetCreateScreen(int32_t count);
// Marks the cells that a rectangle in the page's coordinates covers.
void SpriteTargetMarkCells(TSpriteTarget* node, const TPageRect* rect);
TSpriteTarget* SpriteTargetListHead();
// The run of the frame loop ended: the screen node loses the count the engine
// reset gave it, unless it is kept.
void SpriteScreenRunEnded();

// --- the frame -------------------------------------------------------------
// The update lock: nonzero (negative included) is held; while held no frame
// is due, nothing is composed and PageMarkDirty marks nothing.
int SpriteIsLocked();
void SpriteLock();
void SpriteUnlock();
// 1 when a frame is to be drawn now (paced by MAX_FPS, 80 at most), else 0;
// `force` skips the pacing but not the lock.
int FrameIsDue(int force);
// With USEDIRECT3D: the pacing interval counts from the end of the frame.
void FrameRestamp();
// Every sprite advances, dirty cells of off-screen targets are recomposed,
// then those of the screen; nodes no sprite needs are dropped.
void SpriteUpdateFrame();
void SpriteStep(TSprite* sprite);
// The move step alone (also run by sprite_paste).
void SpriteMoveStep(TSprite* sprite);
void SpriteCompose(TSpriteTarget* node);
// What a sprite draws: the page, the rectangle of it and the destination
// position (plain: its source or smooth work page at x, y; modify: its
// transformed page, or the source around its centre before the first
// render). False when that page is missing.
bool SpriteDrawSource(const TSprite* sprite, TPage** src, TPageRect* sr, int64_t* dx, int64_t* dy);
// Clips a piece to its source page and then to `area` of the destination,
// each edge moved in moving the other side with it. False when nothing is
// left.
bool SpriteClipPiece(const TPage* src, TPageRect* sr, int64_t* dx, int64_t* dy, const TPageRect& area);
// Draws a clipped rectangle with the kernel the source page's draw mode and
// alpha page choose, at transparency t.
void SpriteBlit(TPage* src, const TPageRect* sr, TPage* dst, const TPageRect* dr, int32_t t);

// --- the engine reset, the screen page and start-up ---------------------------
// The sprite step of the engine reset: every unkept sprite is freed, the
// kept ones stop and go back to not placed, the screen gets its node, unkept
// pages are freed and the lock is released.
void SpriteReleaseAll();
// The sprites and node of the old screen page move to the new one, and every
// node's grid is rebuilt for the current client size, all dirty. Call it
// while the old page still exists: freeing a page detaches its sprites.
void SpriteRetarget(TPage* oldScreen, TPage* newScreen);
// Every sprite and node existing now survives the engine resets.
void SpriteKeepAll();
int SpriteCount();
int SpriteTargetCount();

// The cell size of the client size: (CLIENT_WIDTH + 15) / 16 by
// (CLIENT_HEIGHT + 8) / 9, so a client-sized page has 16 x 9 cells.
int32_t SpriteCellWidth();
int32_t SpriteCellHeight();

// Back to the state of a new process: every sprite and node freed (pages
// stay), the lock released, MAX_FPS and the pacing stamp forgotten (tests).
void SpriteResetForTests();
