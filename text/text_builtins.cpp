// The console (message window), voice-flag and fontout built-ins.
#include "text/text_builtins.h"

#include <string>

#include "files/env.h"
#include "files/sjis.h"
#include "files/user_settings.h"
#include "graphics/page.h"
#include "graphics/screen.h"
#include "media/sound_slots.h"
#include "text/backlog.h"
#include "text/glyph_cache.h"
#include "text/message.h"
#include "text/text_state.h"
#include "vm/dispatch.h"
#include "vm/interpreter.h"
#include "vm/script_error.h"
#include "vm/thread.h"
#include "vm/value.h"

namespace {

TMessageState& M() { return MessageState(); }
TTextState& Window() { return MessageState().window; }
bool Vertical() { return GetEnvTategaki() != 0; }

// Each number becomes exactly ten characters, so a text command can hold several in a row without
// separators. A negative value is written as its 32 bits: -1 gives 0xffffffff.
std::string Hex(int32_t v) {
  char buf[16];
  snprintf(buf, sizeof buf, "0x%08x", static_cast<uint32_t>(v));
  return buf;
}

// A command text with a face or string at its end, kept within a text
// buffer (cut on a character boundary).
std::string Fit(std::string command) {
  // One byte of the buffer is left for the terminator. Cutting on a character boundary keeps a
  // two-byte Shift-JIS character from losing its second half.
  command.resize(SjisCutLength(command.c_str(), kTextBufferSize - 1));
  return command;
}

// Arguments count from 1, so argument k was passed exactly when argc is at least k.
int32_t IntOr(const TArgs& a, int k, int32_t fallback) { return a.argc >= k ? a.Int(k) : fallback; }

// The page of a handle, or the screen page after the report.
TPage* PageOrScreen(int32_t handle, const char* report) {
  TPage* p = PageFromHandle(handle);
  if (!p) {
    ScriptError("%s", report);
    p = GetScreenPage();
  }
  return p;
}

// The end of a self-managed call: its arguments go, and its result 0 stays
// when the caller keeps it. Done before any event is raised, which pushes
// the handler's frame on this thread.
void SelfDone(TArgs& a) {
  // The result goes on top of the arguments first; PopArguments then works from the frame's count,
  // which already includes it.
  PushInt(0);
  PopArguments(a.base, g_cur_frame->count, a.discard);
}

// --- the message window ------------------------------------------------------------

int BiConsoleSet(TArgs& a) {
  TTextState& w = Window();
  SetTextStatePage(&w, PageOrScreen(a.Int(1), "console_set : ページが存在しません"));
  // Cursor and window origin start out equal, so console_get_x and console_get_y answer 0 right
  // after this call.
  w.cursorX = w.windowLeft = a.Int(2);
  w.cursorY = w.windowTop = a.Int(3);
  w.windowWidth = a.Int(4);
  w.windowHeight = a.Int(5);
  return 0;
}

int BiConsoleLocate(TArgs& a) {
  // Position 16, 32 becomes the command "l0x000000100x00000020".
  RunTextCommand(("l" + Hex(a.Int(1)) + Hex(a.Int(2))).c_str(), 1);
  return 0;
}

// Writes the cursor directly in page coordinates, the ones console_get_locate_x and _y read back,
// without running a text command.
int BiConsoleSetLocate(TArgs& a) {
  Window().cursorX = a.Int(1);
  Window().cursorY = a.Int(2);
  return 0;
}

// The cursor relative to the window: cursor 120 in a window at 100 answers 20. The difference is
// taken in 64 bits and wrapped, since scripts may set either value to any int.
int BiConsoleGetX(TArgs&) { return Wrap32(int64_t{Window().cursorX} - Window().windowLeft); }
int BiConsoleGetY(TArgs&) { return Wrap32(int64_t{Window().cursorY} - Window().windowTop); }
int BiConsoleGetLocateX(TArgs&) { return Window().cursorX; }
int BiConsoleGetLocateY(TArgs&) { return Window().cursorY; }

int BiConsoleColor(TArgs& a) {
  // A missing edge is -1, whose style bits give 127. That is past the last edge style, so
  // EdgeStyleOf answers null and no edge is drawn.
  const int32_t colour = a.Int(1), edge = IntOr(a, 2, -1);
  RunTextCommand(("c" + Hex(colour) + Hex(edge)).c_str(), 1);
  // Set directly as well, so they hold during a replay too.
  Window().textColour = colour;
  Window().edge = edge;
  return 0;
}

int BiConsoleFont(TArgs& a) {
  // The face is the script's first argument but goes last in the command, because its length
  // varies while the numbers before it have a fixed width. Fit therefore shortens the end of the
  // face when the command is too long.
  std::string command = "f" + Hex(IntOr(a, 2, -1)) + Hex(IntOr(a, 3, -1)) + Hex(IntOr(a, 4, -1)) + Hex(IntOr(a, 5, 0));
  command += Vertical() ? "@" : "";
  command += a.Str(1);
  RunTextCommand(Fit(command).c_str(), 1);
  return 0;
}

int BiConsoleGetFontSize(TArgs&) { return Window().size; }

int BiConsoleClear(TArgs& a) {
  SelfDone(a);
  // During a replay neither the backlog nor the window is touched; only the newline flag below is
  // reset.
  if (!IsReplayRunning()) {
    BacklogAddText("w", 1);
    ClearMessageWindow();
  }
  M().skipTopNewline = 0;
  return 0;
}

int BiConsoleOpen(TArgs& a) {
  // The arguments must be read before SelfDone, which takes them off the stack.
  const int32_t x = IntOr(a, 1, 0), y = IntOr(a, 2, 0);
  // Decided before the flag changes, so opening a window that is already open raises no event. A
  // replay still updates the flag, but silently.
  const bool raise = !M().windowOpen && !IsReplayRunning();
  M().windowOpen = 1;
  SelfDone(a);
  if (raise) RaiseMessageEvent(kEventWindowOpen, {x, y});
  return 0;
}

int BiConsoleClose(TArgs& a) {
  const int32_t x = IntOr(a, 1, 0), y = IntOr(a, 2, 0);
  // The mirror of console_open: only a change from open to closed outside a replay raises the
  // event.
  const bool raise = M().windowOpen && !IsReplayRunning();
  M().windowOpen = 0;
  SelfDone(a);
  if (raise) RaiseMessageEvent(kEventWindowClose, {x, y});
  return 0;
}

int BiConsoleIsOpen(TArgs&) { return M().windowOpen; }
int BiConsoleNowaitOn(TArgs&) {
  Window().noWait = 1;
  return 0;
}
int BiConsoleNowaitOff(TArgs&) {
  Window().noWait = 0;
  return 0;
}
int BiConsoleSkipTopNewline(TArgs&) {
  // Stays set until something clears it; console_clear does.
  M().skipTopNewline = 1;
  return 0;
}
int BiConsoleGetBlockText(TArgs&) {
  PushString(M().blockText);
  return 0;
}
int BiConsoleGetWindowText(TArgs&) {
  PushString(M().windowText);
  return 0;
}

// Voice-line queries take an index 0 to 19; another answers 0 or "".
const TVoiceLine* VoiceLine(const TArgs& a) {
  // The bound is the size of the table, not voiceCount, so an index past the current count still
  // reads its entry.
  const int32_t n = a.Int(1);
  return n >= 0 && n < kVoiceLineCount ? &M().voices[n] : nullptr;
}
int BiConsoleVoiceCount(TArgs&) { return M().voiceCount; }
int BiConsoleVoiceY(TArgs& a) {
  const TVoiceLine* e = VoiceLine(a);
  return e ? e->topY : 0;
}
int BiConsoleVoiceHeight(TArgs& a) {
  const TVoiceLine* e = VoiceLine(a);
  return e ? e->height : 0;
}
int BiConsoleVoiceName(TArgs& a) {
  const TVoiceLine* e = VoiceLine(a);
  PushString(e ? e->voice : "");
  return 0;
}
int BiConsoleVoiceMore(TArgs& a) {
  const TVoiceLine* e = VoiceLine(a);
  PushString(e ? e->moreVoices : "");
  return 0;
}

int BiVoiceNextMale(TArgs&) {
  M().maleVoiceNext = 1;
  return 0;
}
int BiVoiceNextSkip(TArgs&) {
  M().skipVoiceNext = 1;
  return 0;
}

using K = TBuiltinKind;

// The kind must match how the function hands over its result: Int functions return it, Standard
// ones push a string and return 0, and Self ones push the result and drop their arguments through
// SelfDone. Change the two together, or the script stack goes out of balance.
const TBuiltinDef kConsoleRows[] = {
    {"console_set", 0x403960F8, K::Int, BiConsoleSet},
    {"console_locate", 0xBA81EF8D, K::Int, BiConsoleLocate},
    {"console_set_locate", 0xF1F8A206, K::Int, BiConsoleSetLocate},
    {"console_get_x", 0x5131E234, K::Int, BiConsoleGetX},
    {"console_get_y", 0xCC3E0342, K::Int, BiConsoleGetY},
    {"console_get_locate_x", 0x0E42730D, K::Int, BiConsoleGetLocateX},
    {"console_get_locate_y", 0x934D927B, K::Int, BiConsoleGetLocateY},
    {"console_color", 0x5FDCCCEE, K::Int, BiConsoleColor},
    {"console_font", 0x06B3C8AC, K::Int, BiConsoleFont},
    {"console_get_font_size", 0x82FD765B, K::Int, BiConsoleGetFontSize},
    {"console_clear", 0xB5A1E3C9, K::Self, BiConsoleClear},
    {"console_open", 0xA2743878, K::Self, BiConsoleOpen},
    {"console_close", 0x979D1F16, K::Self, BiConsoleClose},
    {"console_is_open", 0x5B87A41D, K::Int, BiConsoleIsOpen},
    {"console_nowait_on", 0x30FA2A29, K::Int, BiConsoleNowaitOn},
    {"console_nowait_off", 0x5C9ED743, K::Int, BiConsoleNowaitOff},
    {"console_skip_top_newline", 0x0542E1B7, K::Int, BiConsoleSkipTopNewline},
    {"console_get_block_text", 0x8CFC4573, K::Standard, BiConsoleGetBlockText},
    {"console_get_window_text", 0x05EA6E4D, K::Standard, BiConsoleGetWindowText},
    {"console_voice_count", 0xB0CE081A, K::Int, BiConsoleVoiceCount},
    {"console_voice_y", 0x507F22C6, K::Int, BiConsoleVoiceY},
    {"console_voice_height", 0x824D124F, K::Int, BiConsoleVoiceHeight},
    {"console_voice_name", 0x25D92502, K::Standard, BiConsoleVoiceName},
    {"console_voice_more", 0xBBF35806, K::Standard, BiConsoleVoiceMore},
    {"voice_next_male", 0xDF9F7749, K::Int, BiVoiceNextMale},
    {"voice_next_skip", 0xACCF4004, K::Int, BiVoiceNextSkip},
};

// --- free text output ---------------------------------------------------------------

TTextState* PushFontout(TThread* t) {
  // A new state starts from the template, not from the state below it, so colour, font and cursor
  // are not inherited. The thread's list owns it until fontout_pop or FreeFontoutStack deletes it.
  auto* s = new TTextState(TextStateDefault());
  SetTextStatePage(s, GetScreenPage());
  s->next = static_cast<TTextState*>(t->font_records);
  t->font_records = s;
  return s;
}

int BiFontout(TArgs& a) {
  TTextState* s = FontoutTop();
  // TextStatePage also answers null when the script has freed the page since it was set. Nothing
  // is drawn then, and the cursor stays.
  TPage* page = TextStatePage(s);
  if (!s || !page) {
    ScriptError("fontout: 出力先ページが存在しません");
    return 0;
  }
  const char* text = a.Str(1);
  if (a.argc < 3) {
    // The cursor moves on by the advance, so successive calls continue the line. The last argument
    // keeps the measured widths, which the renderers read from the shared width table.
    s->cursorX = Wrap32(int64_t{s->cursorX} + DrawTextString(s, page, text, nullptr, 1));
    return 0;
  }
  // A box of w x h at the cursor: the text is aligned in it across and
  // centred down, and the cursor's line stays where it was.
  const int32_t boxW = a.Int(2), boxH = a.Int(3), align = IntOr(a, 4, 0);
  SelectGlyphFont(s, TextScale());
  int32_t width = 0, height = 0;
  // Measures only, leaving the width table alone; DrawTextString measures again and fills it.
  MeasureText(s, text, 0, &width, &height);
  const int32_t y = s->cursorY;
  // With a box 200 wide and text 80 wide, -2 moves the cursor right by 120, -1 by nothing and any
  // other value by 60. Text wider than the box gives a negative shift and sticks out.
  if (align == -2) {
    s->cursorX = Wrap32(int64_t{s->cursorX} + boxW - width);
  } else if (align != -1) {
    s->cursorX = Wrap32(int64_t{s->cursorX} + (int64_t{boxW} - width) / 2);
  }
  // Centred by the font size: height 40 and size 20 move the text down by 10.
  s->cursorY = Wrap32(int64_t{s->cursorY} + (int64_t{boxH} - s->size) / 2);
  s->cursorX = Wrap32(int64_t{s->cursorX} + DrawTextString(s, page, text, nullptr, 1));
  s->cursorY = y;
  return 0;
}

int BiFontoutColor(TArgs& a) {
  // FontoutTop creates a state when the stack is empty, so the colour is kept for the next
  // fontout.
  if (TTextState* s = FontoutTop()) {
    s->textColour = a.Int(1);
    s->edge = IntOr(a, 2, -1);
  }
  return 0;
}

int BiFontoutFont(TArgs& a) {
  TTextState* s = FontoutTop();
  if (!s) return 0;
  SetTextStateFace(s, ((Vertical() ? "@" : "") + std::string(a.Str(1))).c_str());
  s->size = IntOr(a, 2, 20);
  // Unlike the size, which falls back to 20, a missing width or line pitch keeps its present
  // value.
  if (a.argc >= 3) s->width = a.Int(3);
  if (a.argc >= 4) s->linePitch = a.Int(4);
  s->heightMode = IntOr(a, 5, GetFontVertical());
  // Must come after the fields above, because it compares the finished state with the glyph cache.
  s->glyphCacheFlag = GlyphCacheMatches(s);
  return 0;
}

int BiFontoutLocate(TArgs& a) {
  if (TTextState* s = FontoutTop()) {
    SetTextStatePage(s, PageOrScreen(a.Int(1), "fontout_locate: 出力先ページが存在しません"));
    s->cursorX = a.Int(2);
    s->cursorY = a.Int(3);
  }
  return 0;
}

int BiFontoutPush(TArgs&) {
  if (g_cur_thread) PushFontout(g_cur_thread);
  return 0;
}

int BiFontoutPop(TArgs&) {
  TThread* t = g_cur_thread;
  auto* top = t ? static_cast<TTextState*>(t->font_records) : nullptr;
  if (top) {
    // The link is read before the state that holds it is deleted. Popping the last state leaves an
    // empty stack, and the next use starts again from the template.
    t->font_records = top->next;
    delete top;
  }
  return 0;
}

int BiTextQuality(TArgs& a) {
  // Only 0, and 2 while skipping, select scale 1 in TextScale; any other value gives scale 4.
  SetTextQuality(a.Int(1));
  return 0;
}

const TBuiltinDef kFontoutRows[] = {
    {"fontout", 0x35A89417, K::Int, BiFontout},
    {"fontout_color", 0x90816C6E, K::Int, BiFontoutColor},
    {"fontout_font", 0xE186D19A, K::Int, BiFontoutFont},
    {"fontout_locate", 0x57F6310D, K::Int, BiFontoutLocate},
    {"fontout_push", 0xB75C3B5F, K::Int, BiFontoutPush},
    {"fontout_pop", 0x9A661709, K::Int, BiFontoutPop},
    {"text_quality", 0x7D8B2C41, K::Int, BiTextQuality},
};

}  // namespace

TTextState* FontoutTop() {
  TThread* t = g_cur_thread;
  if (!t) return nullptr;
  auto* top = static_cast<TTextState*>(t->font_records);
  // Asking for the top can therefore raise the depth from 0 to 1.
  return top ? top : PushFontout(t);
}

int FontoutDepth(const TThread* t) {
  // Counts without creating a state, so an unused thread answers 0. The thread must not be null.
  int n = 0;
  for (auto* s = static_cast<const TTextState*>(t->font_records); s; s = s->next) ++n;
  return n;
}

void FreeFontoutStack(TThread* t) {
  // Ends with font_records null, so a repeated call does nothing and the thread can build a new
  // stack.
  while (auto* top = static_cast<TTextState*>(t->font_records)) {
    t->font_records = top->next;
    delete top;
  }
}

void InstallTextEngine() {
  SetMessageHook(&MessageOpcodeHook);
  SetTextCommandRunner(&RunTextCommand);
  AddThreadResetHook(&FreeFontoutStack);
}

// A const object at namespace scope is local to its source file by default; extern makes the table
// visible to others.
extern const TBuiltinTable kConsoleBuiltins = {"console", kConsoleRows, sizeof kConsoleRows / sizeof kConsoleRows[0]};
extern const TBuiltinTable kFontoutBuiltins = {"fontout", kFontoutRows, sizeof kFontoutRows / sizeof kFontoutRows[0]};
