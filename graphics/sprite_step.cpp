// The per-frame step of one sprite: its move, frame, smooth, transparency,
// rotation and scale animations, and the render of a modify sprite's
// rotated and scaled image.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "files/env.h"
#include "graphics/kernel.h"
#include "graphics/page_dirty.h"
#include "graphics/scale.h"
#include "graphics/sprite.h"
#include "vm/run_control.h"

namespace {

constexpr double kPi = 3.1415926535;
// A late frame advances a table by at most this many entries.
constexpr int kMaxAdvances = 100;
// Without a frame change the cross-fade is redrawn at most this often.
constexpr int32_t kSmoothInterval = 50;

int32_t Sat(int64_t v) { return v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v)); }

// now - then as a signed 32-bit difference (script time wraps).
int64_t Since(int32_t now, int32_t then) {
  return static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(then));
}

int64_t AbsSince(int32_t now, int32_t then) {
  const int64_t d = Since(now, then);
  return d < 0 ? -d : d;
}

// Advances a table animation (frame, transparency or scale) to `now`. On
// leaving an entry `leave`(index) runs; on entering one, `enter`(time word)
// answers its display time. A late frame skips entries and keeps the phase:
// the new entry's start lies in the past by the overshoot. An entry with a
// negative time stops the animation on it. Answers the time elapsed in the
// current entry; `advanced` tells whether an entry was entered.
template <typename Anim, typename Leave, typename Enter>
int64_t AdvanceTable(Anim& a, int32_t now, bool* advanced, Leave leave, Enter enter) {
  int64_t e = AbsSince(now, a.startTime);
  *advanced = false;
  if (e < a.stepTime) return e;
  for (int n = 0; n < kMaxAdvances; ++n) {
    *advanced = true;
    e -= a.stepTime;
    if (a.index >= 0) leave(a.index);
    a.index += 1;
    if (a.index >= a.count) {
      a.index = 0;
      a.state = 2;
    }
    const int32_t t = a.table[a.index].time;
    if (t < 0) {
      a.state = 0;
      e = 0;
      break;
    }
    a.stepTime = enter(t);
    if (e < a.stepTime) break;
  }
  a.startTime = static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(e));
  return e;
}

// The source origin of a cell: the source page is cut into cells of the
// sprite's size, row by row; cell -2 is the base origin.
void CellOrigin(const TSprite* s, int32_t cell, int32_t* ox, int32_t* oy) {
  if (cell == kSpriteBaseCell) {
    *ox = s->baseSourceX;
    *oy = s->baseSourceY;
    return;
  }
  // A sprite clipped to a width of 0 or less still has one cell per row.
  int32_t perRow = (s->source && s->width > 0) ? s->source->width / s->width : 1;
  if (perRow < 1) perRow = 1;
  *ox = Sat(static_cast<int64_t>(s->width) * (cell % perRow));
  *oy = Sat(static_cast<int64_t>(s->height) * (cell / perRow));
}

void MarkTarget(TSprite* s) {
  if (!s->target) return;
  const TPageRect r{s->x, s->y, s->width, s->height};
  PageMarkDirty(s->target, &r);
}

int32_t MoveAxis(int32_t start, int32_t delta, int64_t t, int32_t duration, bool slowStart, bool slowEnd) {
  const double d = delta, D = duration, tt = static_cast<double>(t);
  double offset;
  if (slowStart) offset = d * (1.0 - std::sin(kPi / 2 * (D - tt) / D));
  else if (slowEnd) offset = d * std::sin(kPi / 2 * tt / D);
  else offset = d * tt / D;
  // The offset is truncated toward zero before it is added.
  return Sat(static_cast<int64_t>(start) + static_cast<int64_t>(offset));
}

void FrameStep(TSprite* s, int32_t now) {
  TSpriteFrameAnim& f = s->frame;
  if (f.state == 0) return;
  bool advanced;
  AdvanceTable(f, now, &advanced, [](int32_t) {}, [](int32_t t) { return t; });
  if (!advanced) return;
  s->smooth.pending = 1;
  s->smooth.lastTime = f.startTime;
  const int32_t cell = f.table[f.index].cell;
  const int32_t oldX = s->sourceX, oldY = s->sourceY;
  CellOrigin(s, cell, &s->sourceX, &s->sourceY);
  // The same cell can still land elsewhere when sprite_clip moved the origin.
  if (cell != f.shownCell || s->sourceX != oldX || s->sourceY != oldY) {
    f.shownCell = cell;
    s->transform.stamp = 0;
    SpriteMarkSource(s);
  }
}

void SmoothStep(TSprite* s, int32_t now) {
  TSpriteSmooth& sm = s->smooth;
  if (!sm.on) return;
  if (!sm.pending && Since(now, sm.lastTime) < kSmoothInterval) return;
  sm.lastTime = now;
  const TSpriteFrameAnim& f = s->frame;
  if (sm.pending) {
    int32_t next = f.index + 1;
    if (next < 0 || next >= f.count) next = 0;
    CellOrigin(s, f.table[next].cell, &sm.nextX, &sm.nextY);
    s->transform.stamp = 0;
  } else if (sm.nextX == s->sourceX && sm.nextY == s->sourceY) {
    return;
  }
  sm.pending = 0;
  const int64_t step = f.stepTime > 1 ? f.stepTime : 1;
  int64_t level = 255 - (AbsSince(now, f.startTime) * 255) / step;
  if (level < 0) level = 0;
  if (level > 255) level = 255;
  TPage* src = s->source;
  TPage* work = sm.work;
  if (src && work) {
    TPageRect sr{s->sourceX, s->sourceY, s->width, s->height}, d{0, 0, 0, 0};
    if (!PageClipCopy(src, &sr, work, &d)) {
      PageCopyRect(src, &sr, work, &d);
      if (src->alphaPage && work->alphaPage) PageCopyRect(src->alphaPage, &sr, work->alphaPage, &d);
    }
    if (f.state != 0 && level != 255) {
      // The next cell fades in over the current cell's display time.
      TPageRect nr{sm.nextX, sm.nextY, s->width, s->height}, nd{0, 0, 0, 0};
      if (!PageClipCopy(src, &nr, work, &nd)) {
        PageLevelBlend(src, &nr, work, &nd, static_cast<int32_t>(level));
        if (src->alphaPage && work->alphaPage)
          PageLevelBlend(src->alphaPage, &nr, work->alphaPage, &nd, static_cast<int32_t>(level));
      }
    }
  }
  SpriteMarkSource(s);
}

void AlphaStep(TSprite* s, int32_t now) {
  TSpriteAlphaAnim& a = s->alpha;
  if (a.state == 0) return;
  bool advanced;
  const int64_t e = AdvanceTable(
      a, now, &advanced, [&a](int32_t i) { a.startValue = a.table[i].value; }, [](int32_t t) { return t; });
  if (a.index < 0) return;
  const TSpriteAlphaEntry& entry = a.table[a.index];
  int64_t value;
  if (entry.time < 1 || a.stepTime < 1) {
    value = entry.value;  // not clamped
  } else {
    value = ((a.stepTime - e) * a.startValue + static_cast<int64_t>(entry.value) * e) / a.stepTime;
    if (value < 0) value = 0;
    if (value > 255) value = 255;
  }
  if (value == s->transparency) return;
  s->transparency = static_cast<int32_t>(value);
  if (s->transform.modify) SpriteMarkTransformed(s);
  else SpriteMarkSource(s);
}

void RotateStep(TSprite* s, int32_t now) {
  TSpriteRotate& r = s->rotate;
  if (r.state == 0) return;
  int64_t e = AbsSince(now, r.startTime);
  float angle;
  if (r.duration == 0) {
    angle = r.to;
    r.state = 0;
  } else {
    if (r.state == 1 && e >= r.duration) {
      e = r.duration;
      r.state = 0;
    }
    angle = (r.to - r.from) / static_cast<float>(r.duration) * static_cast<float>(e) + r.from;
  }
  if (angle != r.angle) {
    r.angle = angle;
    s->transform.stamp = 0;
  }
}

void ScaleStep(TSprite* s, TSpriteScaleAnim& a, int32_t now, uint32_t slowStart, uint32_t slowEnd) {
  if (a.state == 0) return;
  bool advanced;
  const int64_t e = AdvanceTable(
      a, now, &advanced, [&a](int32_t i) { a.startValue = a.table[i].value; },
      [&a](int32_t t) {
        a.easing = static_cast<uint32_t>(t) & kSpriteEasingMask;
        return static_cast<int32_t>(static_cast<uint32_t>(t) & kSpriteDurationMask);
      });
  if (a.index < 0) return;
  const TSpriteScaleEntry& entry = a.table[a.index];
  float result;
  // An entry whose duration part is 0 (only easing bits) also takes its
  // value at once: there is nothing to divide by.
  if (entry.time < 1 || a.stepTime < 1) {
    result = entry.value;
  } else {
    const int64_t g = a.stepTime;
    const int64_t m = e < 0 ? 0 : (e > g ? g : e);
    const float S = a.startValue, V = entry.value;
    if (a.easing & slowStart) {
      result = static_cast<float>(S + (static_cast<double>(V) - S) *
                                          (1.0 - std::sin(kPi / 2 * static_cast<double>(g - m) / static_cast<double>(g))));
    } else if (a.easing & slowEnd) {
      result = static_cast<float>(S + (static_cast<double>(V) - S) *
                                          std::sin(kPi / 2 * static_cast<double>(m) / static_cast<double>(g)));
    } else {
      result = (static_cast<float>(g - m) * S + V * static_cast<float>(m)) / static_cast<float>(g);
    }
  }
  if (result != a.current) {
    a.current = result;
    s->transform.stamp = 0;
  }
}

// A page for the rotated image of the source's kind: 8-bit with the source's
// palette or 32-bit, cleared, with an alpha page filled with 255 (nothing
// shows) when the source has one.
TPage* NewTransformedPage(const TPage* src, int32_t w, int32_t h) {
  TPage* page = src->is8Bit ? PageCreate8Clear(w, h, 0) : PageCreate32Clear(w, h, 0);
  if (!page) return nullptr;
  if (src->is8Bit && src->palette) memcpy(page->palette, src->palette, 256 * 4);
  if (src->alphaPage) {
    TPage* alpha = PageCreate8(w, h, 0);
    if (!alpha) {
      PageFree(page, 1);
      return nullptr;
    }
    memset(alpha->pixels, 255, static_cast<size_t>(alpha->stride) * alpha->height);
    PageAttachAlpha(page, alpha, 1);
  }
  page->drawMode = src->drawMode;
  return page;
}

void FreeTransformedPage(TSprite* s) {
  TPage* page = s->transform.page;
  s->transform.page = nullptr;
  SpriteFreeOwnedPage(page);
}

void TransformRender(TSprite* s) {
  TSpriteTransform& tf = s->transform;
  if (tf.page) SpriteMarkTransformed(s);
  const int32_t now = GetFrameTime();
  tf.stamp = now != 0 ? now : 1;  // 0 would read as "render again"
  const int64_t hw = s->width / 2, hh = s->height / 2;
  const double r = std::sqrt(static_cast<double>(hw * hw + hh * hh));
  const int64_t a = static_cast<int64_t>(std::fabs(static_cast<double>(s->xScale.current)) * r) + 1;
  const int64_t b = static_cast<int64_t>(std::fabs(static_cast<double>(s->yScale.current)) * r) + 1;
  const int64_t k = ((a > b ? a : b) + 50) / 50;
  const int64_t side = 100 * k;
  int64_t tx = s->x - 50 * k, ty = s->y - 50 * k, w = side, h = side, ox = 0, oy = 0;
  // A square reaching left of (above) the client area starts at its edge;
  // the part cut off is no longer part of the page either.
  if (tx < 0) {
    ox = tx;
    w += tx;
    tx = 0;
  }
  if (ty < 0) {
    oy = ty;
    h += ty;
    ty = 0;
  }
  const int64_t cw = GetEnvClientWidth(), ch = GetEnvClientHeight();
  if (tx + w >= cw) w = cw - tx;
  if (ty + h >= ch) h = ch - ty;
  tf.x = Sat(tx);
  tf.y = Sat(ty);
  tf.width = Sat(w);
  tf.height = Sat(h);
  if (w < 1 || h < 1 || tx >= cw || ty >= ch) return;
  TPage* src = s->source;
  if (!src) return;
  TPage* from = s->smooth.work ? s->smooth.work : src;
  TPage* page = tf.page;
  if (page && page->width == w && page->height == h && page->is8Bit == src->is8Bit &&
      (page->alphaPage != nullptr) == (src->alphaPage != nullptr)) {
    // A kept page is made like a new one, so nothing of the last angle stays.
    memset(page->pixels, 0, static_cast<size_t>(page->stride) * page->height);
    if (page->alphaPage)
      memset(page->alphaPage->pixels, 255, static_cast<size_t>(page->alphaPage->stride) * page->alphaPage->height);
    page->drawMode = src->drawMode;
  } else {
    FreeTransformedPage(s);
    page = NewTransformedPage(src, static_cast<int32_t>(w), static_cast<int32_t>(h));
    if (!page) return;
    tf.page = page;
  }
  const TPageRect sr = from == src ? TPageRect{s->sourceX, s->sourceY, s->width, s->height}
                                   : TPageRect{0, 0, s->width, s->height};
  const TPageRect dr{static_cast<int32_t>(ox), static_cast<int32_t>(oy), static_cast<int32_t>(side),
                     static_cast<int32_t>(side)};
  GrpModifyCopy(from, &sr, page, &dr, s->rotate.angle, s->xScale.current, s->yScale.current);
  PageMarkDirty(page, &dr);
}

}  // namespace

void SpriteMoveStep(TSprite* s) {
  TSpriteMove& m = s->move;
  if (m.state != 1) return;
  int64_t t = Since(GetFrameTime(), m.startTime);
  if (t >= m.duration) {
    m.state = 2;
    t = m.duration;
  }
  int32_t nx, ny;
  if (m.duration == 0) {
    nx = Sat(static_cast<int64_t>(m.startX) + m.deltaX);
    ny = Sat(static_cast<int64_t>(m.startY) + m.deltaY);
  } else {
    nx = MoveAxis(m.startX, m.deltaX, t, m.duration, m.easing & kSpriteEaseXSlowStart, m.easing & kSpriteEaseXSlowEnd);
    ny = MoveAxis(m.startY, m.deltaY, t, m.duration, m.easing & kSpriteEaseYSlowStart, m.easing & kSpriteEaseYSlowEnd);
  }
  if (nx == s->x && ny == s->y) return;
  if (!s->transform.modify) {
    MarkTarget(s);
    s->x = nx;
    s->y = ny;
    MarkTarget(s);
  } else {
    s->x = nx;
    s->y = ny;
    s->transform.stamp = 0;
  }
  s->marked = 1;
}

void SpriteStep(TSprite* s) {
  s->marked = 0;
  const int32_t now = GetFrameTime();
  SpriteMoveStep(s);
  FrameStep(s, now);
  SmoothStep(s, now);
  AlphaStep(s, now);
  if (!s->transform.modify) return;
  RotateStep(s, now);
  ScaleStep(s, s->xScale, now, kSpriteEaseXSlowStart, kSpriteEaseXSlowEnd);
  ScaleStep(s, s->yScale, now, kSpriteEaseYSlowStart, kSpriteEaseYSlowEnd);
  if (s->transform.stamp == 0 && s->transparency != 255 && s->hideDepth == 0) TransformRender(s);
}
