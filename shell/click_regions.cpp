#include "shell/click_regions.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "files/input_slots.h"
#include "platform/exit.h"
#include "save/save_hooks.h"
#include "shell/input.h"
#include "shell/mouse_callbacks.h"
#include "vm/dispatch.h"
#include "vm/object.h"
#include "vm/run_control.h"
#include "vm/thread.h"
#include "vm/value.h"

namespace {

constexpr int kMaxCallInts = 20;
constexpr int64_t kNoScore = 9999;  // a navigation score must stay below it
constexpr int64_t kLooseMargin = 16;

// Set by button_clear: the next poll goes back to pointer mode.
bool g_pointer_reset = false;
int32_t g_next_handle = 1;

int32_t TakeHandle() {
  int32_t h = g_next_handle;
  g_next_handle = g_next_handle == INT32_MAX ? 1 : g_next_handle + 1;
  return h;
}

TClickRegion* Head(const TThread* t) { return static_cast<TClickRegion*>(t->click_regions); }

TClickRegion* ByHandle(const TThread* t, int32_t handle) {
  if (handle == 0) return nullptr;
  for (TClickRegion* r = Head(t); r != nullptr; r = r->next)
    if (r->handle == handle) return r;
  return nullptr;
}

int32_t HandleOf(const TClickRegion* r) { return r ? r->handle : 0; }

bool Contains(const TClickRegion* r, int32_t x, int32_t y) {
  // Left and top inside, right and bottom outside.
  return x >= r->x && y >= r->y && int64_t{x} < int64_t{r->x} + r->width && int64_t{y} < int64_t{r->y} + r->height;
}

bool Active(const TThread* t, const TClickRegion* r) { return r->level >= t->depth; }

bool IsLeft(int k) { return k == 0x25 || k == 0x64; }   // Left, keypad 4
bool IsRight(int k) { return k == 0x27 || k == 0x66; }  // Right, keypad 6
bool IsUp(int k) { return k == 0x26 || k == 0x68; }     // Up, keypad 8
bool IsDown(int k) { return k == 0x28 || k == 0x62; }   // Down, keypad 2
bool IsArrow(int k) { return IsLeft(k) || IsRight(k) || IsUp(k) || IsDown(k); }

int64_t Overlap(int64_t a, int64_t a_len, int64_t b, int64_t b_len) {
  return std::min(a + a_len, b + b_len) - std::max(a, b);
}

// The poll's pointer: game coordinates and the same relative to the origin.
struct TPollPoint {
  int32_t x, y;
  int32_t rx, ry;
};

void PointAt(const TThread* t, int32_t x, int32_t y, TPollPoint* p) {
  p->x = x;
  p->y = y;
  p->rx = static_cast<int32_t>(int64_t{x} - t->origin_x);
  p->ry = static_cast<int32_t>(int64_t{y} - t->origin_y);
}

// The pointer goes to the region's centre (halves truncated toward zero),
// without moving the system cursor.
void PointerToCentre(const TThread* t, const TClickRegion* r, TPollPoint* p) {
  int32_t x = static_cast<int32_t>(int64_t{t->origin_x} + r->x + r->width / 2);
  int32_t y = static_cast<int32_t>(int64_t{t->origin_y} + r->y + r->height / 2);
  SetVirtualMousePos(x, y);
  PointAt(t, x, y, p);
}

void ClearInputWords(TThread* t) {
  t->decide_flag = t->cancel_flag = t->skip_flag = 0;
  t->click_words[0] = t->click_words[1] = t->click_words[2] = 0;
}

void CallRegion(uint32_t key, const TClickRegion* r) {
  int32_t ints[5] = {r->id, r->x, r->y, r->width, r->height};
  CallScriptWithInts(key, 5, ints);
}

void CallAt(uint32_t key, const TPollPoint& p) {
  int32_t ints[2] = {p.rx, p.ry};
  CallScriptWithInts(key, 2, ints);
}

uint32_t Key(int32_t v) { return static_cast<uint32_t>(v); }

void FreeList(TClickRegion* r) {
  while (r != nullptr) {
    TClickRegion* next = r->next;
    free(r);
    r = next;
  }
}

void FreeThreadRegions(TThread* t) {
  FreeList(Head(t));
  t->click_regions = nullptr;
}

}  // namespace

void CallScriptWithInts(uint32_t key, int n, const int32_t* ints) {
  if (key == 0 || n < 0 || n > kMaxCallInts) return;
  TThread* t = g_cur_thread;
  // A thread that ended runs nothing more: its callback is dropped.
  if (t == nullptr || t->state == kThreadEnded || IsThreadListed(t) == nullptr) return;
  for (int i = n - 1; i >= 0; --i) PushInt(ints[i]);
  CallScriptFunction(key, n);
  // The frame under the callback drops its answer: the caller's stack stays
  // as the built-in left it, and a callback scheduled under another one that
  // has not started yet finds its own stack clean.
  t->frames[t->depth - 1].discard = 1;
}

TClickRegion* GetClickRegions(const TThread* t) { return Head(t); }

void FreeClickRegionList(void* list) { FreeList(static_cast<TClickRegion*>(list)); }

int64_t NavScore(const TClickRegion* f, const TClickRegion* r, int k) {
  if (IsLeft(k) || IsRight(k)) {
    int64_t o = Overlap(f->y, f->height, r->y, r->height);
    if (!(o > f->height / 2 || o > r->height / 2)) return 0;
    if (IsLeft(k)) return r->x < f->x ? int64_t{f->x} - r->x : 0;
    return r->x > f->x ? int64_t{r->x} - f->x : 0;
  }
  if (IsUp(k) || IsDown(k)) {
    int64_t o = Overlap(f->x, f->width, r->x, r->width);
    if (!(o > f->width / 2 || o > r->width / 2)) return 0;
    if (IsUp(k)) return r->y < f->y ? int64_t{f->y} - r->y : 0;
    return r->y > f->y ? int64_t{r->y} - f->y : 0;
  }
  return 0;
}

int64_t NavScoreLoose(const TClickRegion* f, const TClickRegion* r, int k) {
  if (IsLeft(k)) return r->x < f->x - kLooseMargin ? int64_t{f->x} - r->x : 0;
  if (IsRight(k)) return r->x > f->x + kLooseMargin ? int64_t{r->x} - f->x : 0;
  if (IsUp(k)) return r->y < f->y - kLooseMargin ? int64_t{f->y} - r->y : 0;
  if (IsDown(k)) return r->y > f->y + kLooseMargin ? int64_t{r->y} - f->y : 0;
  return 0;
}

TClickRegion* FindRegionInDirection(const TThread* t, const TClickRegion* focused, int key) {
  if (focused == nullptr) return nullptr;
  for (auto score : {&NavScore, &NavScoreLoose}) {
    TClickRegion* best = nullptr;
    int64_t best_score = kNoScore;
    for (TClickRegion* r = Head(t); r != nullptr; r = r->next) {
      if (r->shortcut == 0 || r->id == focused->id) continue;
      int64_t s = score(focused, r, key);
      // The first of equal scores wins.
      if (s != 0 && s < best_score) {
        best = r;
        best_score = s;
      }
    }
    if (best) return best;
  }
  return nullptr;
}

void ButtonPoll(TThread* t, TFrame* f) {
  int32_t* sel = f->selection;
  LatchInput();
  TPollPoint p;
  PointAt(t, GetMouseX(), GetMouseY(), &p);

  // A trigger stays pending for five polls unless something takes it.
  int32_t* flags[3] = {&t->decide_flag, &t->cancel_flag, &t->skip_flag};
  int32_t pending[3];
  for (int i = 0; i < 3; ++i) {
    int32_t v = std::max(*flags[i], t->click_words[i]);
    pending[i] = v;
    *flags[i] = std::max(v - 1, 0);
    t->click_words[i] = *flags[i];
  }

  int k = TakeLastKey();
  if (g_pointer_reset) {
    g_pointer_reset = false;
    SetPointerMode(1);
  }
  bool pointer = IsPointerMode() != 0;

  // Keyboard navigation.
  if (!pointer) {
    TClickRegion* focused = ByHandle(t, sel[kSelectFocused]);
    if (focused == nullptr) {
      focused = ByHandle(t, sel[kSelectLastNavigable]);
      if (focused == nullptr) {
        for (TClickRegion* r = Head(t); r != nullptr && focused == nullptr; r = r->next)
          if (r->shortcut < 0) focused = r;
        if (focused) sel[kSelectLastNavigable] = focused->handle;
      }
      sel[kSelectFocused] = HandleOf(focused);
    }
    // An arrow key that has just placed the first focus also moves it, as
    // the player sees the first focused item as the current one.
    if (focused != nullptr && IsArrow(k)) {
      TClickRegion* r = FindRegionInDirection(t, focused, k);
      if (r) {
        sel[kSelectFocused] = sel[kSelectLastNavigable] = r->handle;
        PointerToCentre(t, r, &p);
        sel[kSelectKeyboardFocus] = 1;
      }
    }
  }

  // Shortcuts: a first press focuses the region and puts the pointer on it;
  // the press after the hover (or the same press on a hovered region)
  // clicks it.
  int shortcut = k;
  if (shortcut == 0) {
    for (TClickRegion* r = Head(t); r != nullptr; r = r->next) {
      if (r->shortcut_hit) {
        shortcut = r->shortcut & 0xFF;
        break;
      }
    }
  }
  if (shortcut != 0) {
    for (TClickRegion* r = Head(t); r != nullptr; r = r->next) {
      if ((r->shortcut & 0xFF) != shortcut) continue;
      sel[kSelectFocused] = r->handle;
      sel[kSelectLastNavigable] = 0;
      PointerToCentre(t, r, &p);
      r->shortcut_hit = 1;
      sel[kSelectKeyboardFocus] = 1;
      if (r->state != 0) pending[0] = std::max(pending[0], 1);
      break;
    }
  }

  // The wheel and the page, erase, up and down keys.
  if (sel[kSelectKeys] != 0) {
    int bits = 0;
    if (TakeInputTrigger(kSlotWheelUp)) bits |= 1;
    if (TakeInputTrigger(kSlotWheelDown)) bits |= 2;
    if (TakeInputTrigger(kSlotUp)) bits |= 8;
    if (TakeInputTrigger(kSlotDown)) bits |= 16;
    if (TakeInputTrigger(kSlotErase)) bits |= 4;
    if (bits != 0) {
      int32_t ints[3] = {p.x, p.y, bits};
      CallScriptWithInts(Key(sel[kSelectKeys]), 3, ints);
      return;
    }
  }

  // A decide clicks the hovered region under the pointer, or goes to the
  // frame's decide handler when no active region is there.
  if (pending[0]) {
    TClickRegion* hit = nullptr;
    for (TClickRegion* r = Head(t); r != nullptr && hit == nullptr; r = r->next)
      if (Active(t, r) && Contains(r, p.rx, p.ry)) hit = r;
    if (hit) {
      if (hit->state == 1) {
        hit->state = 2;
        ClearInputWords(t);
        CallRegion(Key(hit->click), hit);
        return;
      }
      // Not hovered yet: the decide is spent without a click.
      t->decide_flag = t->click_words[0] = 0;
    } else if (sel[kSelectDecide] != 0) {
      ClearInputWords(t);
      CallAt(Key(sel[kSelectDecide]), p);
      return;
    }
  }
  if (pending[1] && sel[kSelectCancel] != 0) {
    ClearInputWords(t);
    CallAt(Key(sel[kSelectCancel]), p);
    return;
  }
  if (pending[2] && sel[kSelectSkip] != 0) {
    ClearInputWords(t);
    CallAt(Key(sel[kSelectSkip]), p);
    return;
  }

  // Hover: a region the pointer left is let go first, one per poll.
  TClickRegion* under = nullptr;
  for (TClickRegion* r = Head(t); r != nullptr && under == nullptr; r = r->next)
    if (Contains(r, p.rx, p.ry)) under = r;
  bool busy = false;
  for (TClickRegion* r = Head(t); r != nullptr; r = r->next) {
    if (r->state < 1) continue;
    if (r != under) {
      if (pointer) sel[kSelectFocused] = 0;
      r->state = 0;
      r->shortcut_hit = 0;
      CallRegion(Key(r->leave), r);
      return;
    }
    busy = true;
  }
  if (busy) return;
  for (TClickRegion* r = Head(t); r != nullptr; r = r->next) {
    if (!Active(t, r) || !Contains(r, p.rx, p.ry)) continue;
    sel[kSelectFocused] = r->handle;
    sel[kSelectLastNavigable] = r->shortcut != 0 ? r->handle : 0;
    if (pointer) sel[kSelectKeyboardFocus] = 0;
    r->state = 1;
    r->shortcut_hit = 0;  // the hover has followed the shortcut
    CallRegion(Key(r->hover), r);
    return;
  }
}

void InstallClickRegions() {
  AddThreadResetHook(&FreeThreadRegions);
  g_save_hooks.free_click_regions = &FreeClickRegionList;
}

void ResetClickRegionsForTest() {
  g_pointer_reset = false;
  ResetMouseCallbacksForTest();
}

// --- built-ins -----------------------------------------------------------------

namespace {

int BiButtonAdd(TArgs& a) {
  TThread* t = g_cur_thread;
  auto* r = static_cast<TClickRegion*>(calloc(1, sizeof(TClickRegion)));
  if (r == nullptr) ProcessExit(-1);
  r->id = a.Int(1);
  r->x = a.Int(2);
  r->y = a.Int(3);
  r->width = a.Int(4);
  r->height = a.Int(5);
  r->hover = a.Int(6);
  r->leave = a.Int(7);
  r->click = a.Int(8);
  r->shortcut = a.Int(9);  // 0 when not given
  r->level = t->depth;
  r->handle = TakeHandle();
  TClickRegion** tail = reinterpret_cast<TClickRegion**>(&t->click_regions);
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = r;
  g_cur_frame->selection[kSelectKeyboardFocus] = 0;
  return 0;
}

int BiButtonClear(TArgs&) {
  TThread* t = g_cur_thread;
  FreeThreadRegions(t);
  t->origin_x = t->origin_y = 0;
  int32_t* sel = g_cur_frame->selection;
  // The keys handler stays.
  sel[kSelectDecide] = sel[kSelectCancel] = sel[kSelectSkip] = 0;
  sel[kSelectFocused] = sel[kSelectLastNavigable] = sel[kSelectKeyboardFocus] = 0;
  t->click_words[0] = t->click_words[1] = t->click_words[2] = 0;
  SetSkipMode(0);
  TakeInputTrigger(kSlotWheelUp);
  TakeInputTrigger(kSlotWheelDown);
  ClearLastKey();
  g_pointer_reset = true;
  return 0;
}

int BiButtonSetOrigin(TArgs& a) {
  g_cur_thread->origin_x = a.Int(1);
  g_cur_thread->origin_y = a.Int(2);
  return 0;
}

int BiButtonSetHandlers(TArgs& a) {
  int32_t* sel = g_cur_frame->selection;
  sel[kSelectDecide] = a.Int(1);
  sel[kSelectCancel] = a.Int(2);
  sel[kSelectSkip] = a.Int(3);
  sel[kSelectKeys] = a.Int(4);
  return 0;
}

// Removes its arguments and pushes its result before any callback is
// scheduled.
int BiButtonPoll(TArgs& a) {
  PushInt(0);
  PopArguments(a.base, g_cur_frame->count, a.discard);
  ButtonPoll(g_cur_thread, g_cur_frame);
  return 0;
}

const TBuiltinDef kRows[] = {
    {"button_add", 0xf8d18340, TBuiltinKind::Int, &BiButtonAdd},
    {"button_clear", 0x4e1eb9d0, TBuiltinKind::Int, &BiButtonClear},
    {"button_set_origin", 0xd538f7b5, TBuiltinKind::Int, &BiButtonSetOrigin},
    {"button_set_handlers", 0xa7c6e918, TBuiltinKind::Int, &BiButtonSetHandlers},
    {"button_poll", 0x3a3bfb29, TBuiltinKind::Self, &BiButtonPoll},
    {"mouse_begin", 0xa909a32a, TBuiltinKind::Int, &BiMouseBegin},
    {"mouse_end", 0xaf6571ab, TBuiltinKind::Int, &BiMouseEnd},
    {"mouse_set_left", 0x163c0878, TBuiltinKind::Int, &BiMouseSetLeft},
    {"mouse_set_right", 0xd215e29a, TBuiltinKind::Int, &BiMouseSetRight},
    {"mouse_poll", 0xad0f8767, TBuiltinKind::Self, &BiMousePoll},
    // Three keys the scripts may call that do nothing.
    {"mouse_nothing_1", 0x50846ad3, TBuiltinKind::Int, &BiMouseNothing},
    {"mouse_nothing_2", 0xd08a57f8, TBuiltinKind::Int, &BiMouseNothing},
    {"mouse_nothing_3", 0xefd59130, TBuiltinKind::Int, &BiMouseNothing},
};

}  // namespace

const TBuiltinTable kClickRegionBuiltins = {"click regions", kRows, sizeof kRows / sizeof kRows[0]};
