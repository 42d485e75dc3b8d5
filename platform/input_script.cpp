/*
 * Turns a text script into a list of events sorted by frame, then replays that list as calls to
 * the headless window and joystick functions. Parsing goes line by line: the line is split into
 * words, the verb is looked up in a table that gives its kind and operand count, and the operands
 * are checked against that kind's ranges. The first bad line ends the parse with a message and an
 * empty list. The feeder walks the list with an index the caller keeps between frames, and relies
 * on the order that parsing set up.
 */
#include "platform/input_script.h"

#include <algorithm>
#include <cstring>

#include "platform/joystick.h"
#include "platform/window.h"

namespace {

using K = TScriptedInput::Kind;

// The operand count leaves out the frame number and the verb itself.
struct TVerb {
  const char* word;
  K kind;
  int operands;
};
constexpr TVerb kVerbs[] = {
    {"move", K::Move, 2},       {"down", K::Down, 3},     {"up", K::Up, 3},
    {"wheel", K::Wheel, 1},     {"key", K::Key, 1},       {"keyup", K::KeyUp, 1},
    {"focus", K::Focus, 1},     {"pad-plug", K::PadPlug, 0}, {"pad-unplug", K::PadUnplug, 1},
    {"pad", K::Pad, 4},
};

struct TRange {
  int low, high;
};

// A decimal number with an optional sign, or 0x and hexadecimal digits,
// within the range; nothing else.
bool Number(const std::string& word, TRange range, int* out) {
  size_t i = 0;
  bool negative = false;
  if (i < word.size() && (word[i] == '-' || word[i] == '+')) negative = word[i++] == '-';
  int base = 10;
  // Needs a digit after the prefix: a bare "0x" is read as decimal and refused at the "x".
  if (word.size() - i > 2 && word[i] == '0' && (word[i + 1] == 'x' || word[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // Empty, or a sign or nothing more.
  if (i == word.size()) return false;
  int64_t v = 0;
  for (; i < word.size(); ++i) {
    char c = word[i];
    int digit = c >= '0' && c <= '9' ? c - '0'
                : base == 16 && c >= 'a' && c <= 'f' ? c - 'a' + 10
                : base == 16 && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
    if (digit < 0) return false;
    v = v * base + digit;
    // Checked at each digit, so v is at most 2^31 before the next step and the 64-bit product
    // cannot overflow, however long the word.
    if (v > int64_t{1} << 31) return false;
  }
  if (negative) v = -v;
  if (v < range.low || v > range.high) return false;
  *out = static_cast<int>(v);
  return true;
}

std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

// The ranges of each verb's operands.
bool Operands(const std::vector<std::string>& w, TScriptedInput* e) {
  constexpr TRange kCoord{-32768, 32767};
  // Where each number goes, in order; ranges runs parallel to it.
  int* slots[4] = {&e->a, &e->b, &e->c, &e->d};
  TRange ranges[4] = {kCoord, kCoord, kCoord, kCoord};
  size_t first = 2;
  switch (e->kind) {
    case K::Down:
    case K::Up:
      if (w[2] == "left") e->a = 0;
      else if (w[2] == "right") e->a = 1;
      else if (w[2] == "middle") e->a = 2;
      else return false;
      // The button word has filled a, so the two numbers go to b and c and reading starts one word
      // later: "5 down left 10 20" gives a = 0, b = 10, c = 20.
      slots[0] = &e->b;
      slots[1] = &e->c;
      first = 3;
      break;
    case K::Wheel: ranges[0] = TRange{-100, 100}; break;
    case K::Key:
    case K::KeyUp: ranges[0] = TRange{1, 255}; break;
    case K::Focus: ranges[0] = TRange{0, 1}; break;
    case K::PadUnplug: ranges[0] = TRange{0, 15}; break;
    case K::Pad:
      ranges[0] = TRange{0, 15};
      ranges[1] = ranges[2] = TRange{0, 65535};
      ranges[3] = TRange{0, 15};
      break;
    default: break;
  }
  // The caller has checked the word count, so i - first stays within the four slots.
  for (size_t i = first; i < w.size(); ++i)
    if (!Number(w[i], ranges[i - first], slots[i - first])) return false;
  return true;
}

}  // namespace

bool ParseInputScript(const char* data, size_t size, std::vector<TScriptedInput>* events, std::string* error) {
  events->clear();
  if (size > kInputScriptMaxBytes) {
    *error = "the script is longer than " + std::to_string(kInputScriptMaxBytes) + " bytes";
    return false;
  }
  size_t pos = 0;
  int line_no = 0;
  while (pos < size) {
    ++line_no;
    const char* nl = static_cast<const char*>(memchr(data + pos, '\n', size - pos));
    size_t end = nl ? static_cast<size_t>(nl - data) : size;
    std::string line(data + pos, end - pos);
    // Past the newline; a last line without one puts pos beyond size and ends the loop.
    pos = end + 1;
    // Lets files with CR LF line ends through.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Also empties the list, so a caller never gets the events read before the bad line.
    auto fail = [&](const std::string& why) {
      *error = "line " + std::to_string(line_no) + ": " + why;
      events->clear();
      return false;
    };
    if (line.size() > kInputScriptMaxLine) return fail("longer than " + std::to_string(kInputScriptMaxLine) + " bytes");
    if (line.find('\0') != std::string::npos) return fail("a NUL byte");
    std::vector<std::string> w = Words(line);
    if (w.empty() || w[0][0] == '#') continue;
    // Tested after blank and comment lines are skipped, so only real events count towards the
    // limit.
    if (events->size() == kInputScriptMaxEvents) return fail("more than " + std::to_string(kInputScriptMaxEvents) + " events");
    TScriptedInput e;
    if (!Number(w[0], TRange{0, kInputScriptMaxFrame}, &e.frame)) return fail("no frame number");
    if (w.size() < 2) return fail("no event");
    const TVerb* verb = nullptr;
    for (const TVerb& v : kVerbs)
      if (w[1] == v.word) verb = &v;
    if (!verb) return fail("an unknown event");
    e.kind = verb->kind;
    // The frame and the verb are the other two words. This must come before Operands, which reads
    // w[2] without looking at the size.
    if (w.size() != static_cast<size_t>(verb->operands) + 2) return fail("the wrong number of operands");
    if (!Operands(w, &e)) return fail("an operand out of its range");
    events->push_back(e);
  }
  // A stable sort, so events of the same frame keep their file order: a move before a press stays
  // before it.
  std::stable_sort(events->begin(), events->end(),
                   [](const TScriptedInput& x, const TScriptedInput& y) { return x.frame < y.frame; });
  return true;
}

// An event whose frame has already gone by is fed late, not skipped: a first call with frame 10
// feeds everything from frames 0 to 10 at once.
void FeedScriptedInput(const std::vector<TScriptedInput>& events, size_t* next, int frame, HWND window) {
  for (; *next < events.size() && events[*next].frame <= frame; ++*next) {
    const TScriptedInput& e = events[*next];
    switch (e.kind) {
      case K::Move: HeadlessMouseMove(window, e.a, e.b); break;
      case K::Down: HeadlessMouseButton(window, e.a, true, e.b, e.c); break;
      case K::Up: HeadlessMouseButton(window, e.a, false, e.b, e.c); break;
      case K::Wheel: HeadlessMouseWheel(window, e.a); break;
      case K::Key: HeadlessKeyDown(window, e.a); break;
      case K::KeyUp: HeadlessKeyUp(window, e.a); break;
      case K::Focus: HeadlessFocus(window, e.a != 0); break;
      case K::PadPlug: HeadlessJoystickPlug(); break;
      case K::PadUnplug: HeadlessJoystickUnplug(e.a); break;
      case K::Pad:
        HeadlessJoystickSet(e.a, static_cast<UINT>(e.b), static_cast<UINT>(e.c), static_cast<UINT>(e.d));
        break;
    }
  }
}
