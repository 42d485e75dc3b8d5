// Click regions: rectangles of a script thread with hover, leave and click
// callbacks. Scripts call button_poll once per frame; it tracks the pointer
// over the regions, moves a keyboard focus between them with the arrow keys,
// fires shortcut keys and calls the current call frame's handlers for a
// decide outside every region, a cancel, a skip and the wheel and page keys.
// Callbacks are script functions scheduled on the calling thread; they run
// when the interpreter next runs it, so no script runs while a list is
// walked.
#pragma once
#include <cstdint>

struct TThread;
struct TFrame;
struct TBuiltinTable;

struct TClickRegion {
  int32_t id;  // the script's, passed back to the callbacks
  int32_t x, y, width, height;  // game coordinates relative to the thread's origin
  int32_t hover, leave, click;  // script function keys, 0 none
  int32_t state;                // 0 idle, 1 hovered (or focused), 2 clicked
  int32_t level;                // the thread's call depth when added
  int32_t shortcut;             // low byte: the shortcut key; nonzero: navigable; negative: focused first
  int32_t shortcut_hit;         // the shortcut was pressed and the hover has not followed yet
  TClickRegion* next;
  // What a frame's selection words hold for the region: a handle that no
  // other region of this process has, so a word left behind by a region
  // that is gone finds nothing.
  int32_t handle;
};

// The words of a frame's selection.
enum : int {
  kSelectDecide = 0,  // handler keys
  kSelectCancel = 1,
  kSelectSkip = 2,
  kSelectKeys = 3,
  kSelectFocused = 4,        // region handle
  kSelectLastNavigable = 5,  // region handle
  kSelectKeyboardFocus = 6,  // 1 after a key or shortcut moved the focus
};

// Schedules the script function `key` on the current thread with n ints (n
// at most 20), pushed last first so that ints[0] ends on top. Nothing for key
// 0, and nothing when there is no current thread or it has ended. The
// function's answer is dropped.
void CallScriptWithInts(uint32_t key, int n, const int32_t* ints);

// The thread's regions, in list order.
TClickRegion* GetClickRegions(const TThread* t);
// Frees a region list taken from a thread (a parked list, a thread's reset).
void FreeClickRegionList(void* list);

// The navigable region the arrow key `key` leads to from `focused`, or null.
TClickRegion* FindRegionInDirection(const TThread* t, const TClickRegion* focused, int key);
// The distance to `r` in the key's direction from `focused`, 0 when `r` does
// not lie that way: NavScore asks for an overlap across the direction,
// NavScoreLoose for a margin of 16 along it.
int64_t NavScore(const TClickRegion* focused, const TClickRegion* r, int key);
int64_t NavScoreLoose(const TClickRegion* focused, const TClickRegion* r, int key);

// One poll of the current thread's regions in frame f (button_poll without
// its clean-up).
void ButtonPoll(TThread* t, TFrame* f);

// Start-up: a thread's reset frees its regions, and saving frees the lists
// it parks.
void InstallClickRegions();

extern const TBuiltinTable kClickRegionBuiltins;

// Test support: the pointer-reset marker and the mouse callbacks back to the
// state at start.
void ResetClickRegionsForTest();
