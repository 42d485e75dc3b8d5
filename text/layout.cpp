#include "text/layout.h"

#include <cstdint>
#include <cstring>

#include "files/env.h"
#include "files/sjis.h"
#include "text/glyph_render.h"
#include "text/text_state.h"
#include "vm/readmark.h"
#include "vm/run_control.h"

namespace {

constexpr int kKinsokuListSize = 256;  // at most 255 bytes of each list are kept

struct TKinsokuLists {
  bool loaded = false;
  char lineStart[kKinsokuListSize];  // may not begin a line
  char lineEnd[kKinsokuListSize];    // may not end a line
};
TKinsokuLists g_lists;

const TKinsokuLists& Lists() {
  if (!g_lists.loaded) {
    SjisCopyCut(g_lists.lineStart, sizeof g_lists.lineStart, GetEnvGyouTouKinsoku());
    SjisCopyCut(g_lists.lineEnd, sizeof g_lists.lineEnd, GetEnvGyouMatuKinsoku());
    g_lists.loaded = true;
  }
  return g_lists;
}

// The first character of the text (one byte, or two after a lead byte when
// the text has them) found in the list.
int InList(const char* text, const char* list) {
  if (!text || !*text) return 0;
  char ch[3] = {text[0], 0, 0};
  if (IsSjisLeadByte(static_cast<unsigned char>(text[0])) && text[1]) ch[1] = text[1];
  return SjisStrStr(list, ch) ? 1 : 0;
}

// Skips every copy of the character (a NUL-terminated text) at the front.
size_t SkipAll(const char* source, size_t pos, const char* ch) {
  const size_t n = strlen(ch);
  while (strncmp(source + pos, ch, n) == 0) pos += n;
  return pos;
}

// Which characters open and close the hanging indent.
bool OpensIndent(const char* p, int flags) {
  return strncmp(p, "「", 2) == 0 ||
         ((flags & kLayoutBracketIndent) && (strncmp(p, "（", 2) == 0 || strncmp(p, "『", 2) == 0));
}
bool ClosesIndent(const char* p, int flags) {
  return strncmp(p, "」", 2) == 0 ||
         ((flags & kLayoutBracketIndent) && (strncmp(p, "）", 2) == 0 || strncmp(p, "』", 2) == 0));
}

// A character placed on the line: where it starts in the source and the
// hanging indent before it, so that carrying it back undoes what it set.
struct TPlaced {
  size_t pos;
  int32_t indentBefore;
};

}  // namespace

int IsLineStartProhibited(const char* text) { return InList(text, Lists().lineStart); }
int IsLineEndProhibited(const char* text) { return InList(text, Lists().lineEnd); }
void ForgetKinsokuLists() { g_lists.loaded = false; }

void LayoutTextLine(TTextState* state, char* source, char* output, int flags, int* unread) {
  TTextState* s = state ? state : &TextStateTemplate();
  if (output) output[0] = '\0';
  if (unread) *unread = 0;
  if (!source || !output) return;
  if (IsSkipEverything()) {
    source[0] = '\0';
    if (unread) *unread = IsLineRead() ? 0 : 1;
    return;
  }
  if (!source[0]) return;
  const bool vertical = GetEnvTategaki() != 0;

  size_t pos = 0;
  // An indented continuation line drops the spaces it starts with.
  const bool atIndent = vertical ? s->cursorY == int64_t{s->windowTop} + s->hangingIndent
                                 : s->cursorX == int64_t{s->windowLeft} + s->hangingIndent;
  const bool atLineStart = atIndent || (vertical ? s->cursorY == s->windowTop : s->cursorX == s->windowLeft);
  const int64_t extent = vertical ? s->windowHeight : s->windowWidth;
  if (GetEnvSpaceIndent() != 0 && s->hangingIndent != 0 && atIndent) {
    pos = SkipAll(source, pos, "　");
    pos = SkipAll(source, pos, " ");
    pos = SkipAll(source, pos, "　");
  }
  const size_t lineStart = pos;

  const int scale = TextScale();
  SelectGlyphFont(s, scale);
  const int64_t room = vertical ? int64_t{s->windowHeight} - s->cursorY + s->windowTop
                                : int64_t{s->windowWidth} - s->cursorX + s->windowLeft;
  const int64_t w = s->width;
  const int type = GetEnvKinsokuType();
  int32_t* widths = TextWidthTable();

  // The last three placed characters: [0] is P, [1] P2, [2] the one before.
  TPlaced last[3] = {};
  int placed = 0;
  int64_t total = 0;

  // Ends the line with the `carry` newest placed characters given back to
  // the source. A bracket that opened the indent and now ends the line (or
  // was carried) leaves the indent as it was before it: the quotation starts
  // on the next line, where the bracket sets the indent again. When the
  // source is used up the line goes on with the next text: nothing ends.
  auto finish = [&](int carry, bool lineEnds = true) {
    size_t end = pos;
    if (carry > 0) {
      end = last[carry - 1].pos;
      s->hangingIndent = last[carry - 1].indentBefore;
    }
    if (lineEnds && placed > carry && carry < 3 && OpensIndent(source + last[carry].pos, flags))
      s->hangingIndent = last[carry].indentBefore;
    memcpy(output, source + lineStart, end - lineStart);
    output[end - lineStart] = '\0';
    memmove(source, source + end, strlen(source + end) + 1);
  };

  while (source[pos] && placed < kTextWidthTableSize) {
    const char* c = source + pos;
    int n;
    TextCharCode(c, &n);
    const int32_t width = TextCharWidth(s, c, n, scale);
    widths[placed] = width;
    total += width;
    const char* p = placed > 0 ? source + last[0].pos : nullptr;
    const char* p2 = placed > 1 ? source + last[1].pos : nullptr;

    // Early break: near the end, at the first point where both rules allow.
    // Before the first character it moves the text to the next line, which
    // helps only when the line did not start here: at the line's start it
    // would give the same empty line again and again.
    if (type > 1 && total > room - 2 * type * w && (p || !atLineStart) && !IsLineEndProhibited(p) &&
        !IsLineStartProhibited(c)) {
      finish(0);
      return;
    }
    if (total > room) {
      total -= width;
      if (!p) {  // not even the first character fits
        finish(0);
        return;
      }
      const bool allowed = !IsLineEndProhibited(p) && !IsLineStartProhibited(c);
      if (type == 0) {
        if (allowed) {
          finish(0);
          return;
        }
      } else {
        // The line breaks before the overflowing character unless a rule
        // moves one: taken literally, the room test (made after the
        // character's width is taken off again) would carry the previous
        // character at every ordinary overflow.
        if (total + 2 * w <= room || allowed) {
          finish(0);
          return;
        }
        // Line-start punctuation stays at the end of this line.
        if (IsLineStartProhibited(p)) {
          finish(0);
          return;
        }
      }
      // Carry: P to the next line, or P2 and P when P2 may not end a line.
      if (!p2) {
        finish(0);
        return;
      }
      // Carrying P2 and P from the line's start would empty the line, and the
      // same rule would meet them on every line: the line breaks as it stands.
      if (IsLineEndProhibited(p2)) {
        finish(type == 0 || placed < 3 ? 0 : 2);
        return;
      }
      finish(1);
      return;
    }
    // C fits.
    last[2] = last[1];
    last[1] = last[0];
    last[0] = TPlaced{pos, s->hangingIndent};
    ++placed;
    pos += static_cast<size_t>(n);
    if (OpensIndent(c, flags)) {
      // An indent that leaves continuation lines no room for a full-width
      // character would give nothing but empty lines: it is not taken.
      const int64_t indent = GetEnvSpaceIndent() != 0 ? GetEnvIndentOffset() + total : 0;
      if (indent + 2 * w <= extent) s->hangingIndent = static_cast<int32_t>(indent);
    } else if (ClosesIndent(c, flags)) {
      s->hangingIndent = 0;
    }
  }
  finish(0, source[pos] != '\0');
}
