#include "text/message.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "files/env.h"
#include "files/sjis.h"
#include "media/sound_slots.h"
#include "text/backlog.h"
#include "text/glyph_cache.h"
#include "text/layout.h"
#include "vm/events.h"
#include "vm/interpreter.h"
#include "vm/run_control.h"
#include "vm/script_error.h"
#include "vm/thread.h"
#include "vm/value.h"

TMessageHooks g_message_hooks;

namespace {

constexpr int kTextMax = kTextBufferSize - 1;
// Layout flags of the show instruction: a quotation opens or closes without
// a visible bracket (the voice lines follow them); bit 2 is the layout's.
constexpr int kFlagOpens = 1;
constexpr int kFlagCloses = 2;

TMessageState MakeState() {
  TMessageState m;
  memset(&m, 0, sizeof m);
  m.window = TextStateDefault();
  m.saved = m.window;
  m.pending = -1;
  return m;
}

TMessageState& State() {
  static TMessageState m = MakeState();
  return m;
}

bool Vertical() { return GetEnvTategaki() != 0; }

void ToOrigin(TTextState& w) {
  w.cursorX = Vertical() ? Wrap32(int64_t{w.windowLeft} + w.windowWidth) : w.windowLeft;
  w.cursorY = w.windowTop;
}

bool AtOrigin(const TTextState& w) {
  return w.cursorX == (Vertical() ? Wrap32(int64_t{w.windowLeft} + w.windowWidth) : w.windowLeft) &&
         w.cursorY == w.windowTop;
}

void Newline(TTextState& w) {
  if (Vertical()) {
    w.cursorX = Wrap32(int64_t{w.cursorX} - w.linePitch);
    w.cursorY = Wrap32(int64_t{w.windowTop} + w.hangingIndent);
  } else {
    w.cursorX = Wrap32(int64_t{w.windowLeft} + w.hangingIndent);
    w.cursorY = Wrap32(int64_t{w.cursorY} + w.linePitch);
  }
}

// Whether the cursor stands where a display line begins (its indent, or
// before it when a command moved it there).
bool AtLineStart(const TTextState& w) {
  return Vertical() ? w.cursorY <= int64_t{w.windowTop} + w.hangingIndent
                    : w.cursorX <= int64_t{w.windowLeft} + w.hangingIndent;
}

void Rewind(TFrame* f, int size) {
  if (f && f->ip) f->ip -= size;
}

void Raise(uint32_t event, std::initializer_list<int32_t> firstToLast) { RaiseMessageEvent(event, firstToLast); }

void RaiseText(uint32_t event, const char* text) {
  if (!g_cur_thread || !g_cur_frame) return;
  PushString(text);
  RaiseEvent(event, 1, 0);
}

int32_t PageHandle(const TTextState& w) {
  TPage* p = TextStatePage(&w);
  return p ? p->id : 0;
}

void ReleasePending() {
  TMessageState& m = State();
  if (m.pending >= 0) {
    m.bufferInUse[m.pending] = 0;
    m.buffers[m.pending][0] = '\0';
  }
  m.pending = -1;
  m.bracketIndent = 0;
}

// Appends at most what keeps the text within kMessageTextSize - 1 bytes; a
// line that does not fit any more is left out whole.
void AppendKept(char* text, const char* line) {
  const size_t have = strlen(text), add = strlen(line);
  if (have + add > kMessageTextSize - 1) return;
  memcpy(text + have, line, add + 1);
}

// The pending text followed by `len` bytes of `add` in a new buffer (both cut
// so that at most 1,023 bytes stay, on a character boundary).
void AppendPending(const char* add, size_t len) {
  TMessageState& m = State();
  char* buffer = TakeTextBuffer();
  std::string joined = m.pending >= 0 ? m.buffers[m.pending] : "";
  joined.append(add, len);
  if (!buffer) {
    ScriptError("message : テキストバッファが足りません\n%s", joined.c_str());
    return;
  }
  SjisCopyCut(buffer, kTextBufferSize, joined.c_str());
  const int32_t keepIndent = m.bracketIndent;
  ReleasePending();
  m.bracketIndent = keepIndent;
  m.pending = static_cast<int32_t>(buffer - m.buffers[0]) / kTextBufferSize;
}

// Every "|" of a display line is drawn as a space and every "‰" as "　".
void ReplaceMarks(char* line) {
  static const char kPermille[] = "‰";
  static const char kWideSpace[] = "　";
  for (char* p = line; *p; p = SjisNextChar(p)) {
    if (*p == '|') {
      *p = ' ';
    } else if (p[0] == kPermille[0] && p[1] == kPermille[1]) {
      p[0] = kWideSpace[0];
      p[1] = kWideSpace[1];
    }
  }
}

// Removes `bytes` bytes at `at` from the text.
void RemoveAt(char* text, char* at, size_t bytes) {
  (void)text;
  memmove(at, at + bytes, strlen(at + bytes) + 1);
}

// Bracket pairs collapse at their first occurrence: a quotation opening with
// a parenthesis or a double bracket shows only the inner one, a doubled
// bracket shows none (the quotation is opened or closed unseen).
int CollapseBrackets(char* text) {
  struct TPair {
    const char* pair;
    size_t removeFrom, removeBytes;
    int flags;
  };
  static const TPair kPairs[] = {
      {"「（", 0, 2, kFlagOpens | kLayoutBracketIndent},  {"「『", 0, 2, kFlagOpens | kLayoutBracketIndent},
      {"）」", 2, 2, kFlagCloses | kLayoutBracketIndent}, {"』」", 2, 2, kFlagCloses | kLayoutBracketIndent},
      {"「「", 0, 4, kFlagOpens},                         {"」」", 0, 4, kFlagCloses},
  };
  int flags = 0;
  for (const TPair& p : kPairs) {
    if (char* at = SjisStrStr(text, p.pair)) {
      RemoveAt(text, at + p.removeFrom, p.removeBytes);
      flags |= p.flags;
    }
  }
  return flags;
}

// The start of a quotation in the line opens the voice entry being filled:
// one that holds a voice is counted and takes the line's top.
void OpenVoiceLine(TMessageState& m) {
  if (m.voiceCount >= kVoiceLineCount) return;
  TVoiceLine& e = m.voices[m.voiceCount];
  e.open = 1;
  if (e.voice[0]) {
    e.topY = m.window.cursorY;
    ++m.voiceCount;
  }
}

void CloseVoiceLine(TMessageState& m) {
  if (m.voiceCount <= 0) return;  // no entry was counted: nothing to close
  TVoiceLine& e = m.voices[m.voiceCount - 1];
  e.open = 0;
  if (e.height == 0) e.height = Wrap32(int64_t{m.window.cursorY} + m.window.linePitch - e.topY);
}

int32_t ValueInt(const TValue& v) {
  if (v.type == kTypeInt) return v.i;
  if (v.type == kTypeFloat) return static_cast<int32_t>(v.f);
  return 0;
}

std::string ValueText(const TValue& v) {
  char buf[64];
  if (v.type == kTypeString) return StringText(v.s);
  if (v.type == kTypeFloat) {
    snprintf(buf, sizeof buf, "%f", static_cast<double>(v.f));
    return buf;
  }
  if (v.type == kTypeInt) {
    snprintf(buf, sizeof buf, "%d", v.i);
    return buf;
  }
  return "";
}

// The values an inline command letter takes from the stack.
int ValuesOf(char letter) {
  switch (letter) {
    case 'c': case 'l': case 'o': return 2;
    case 'f': return 5;
    case 'g': return 6;
    case 's': case 't': case 'x': case 'd': return 1;
    default: return 0;
  }
}

std::string Hex(int32_t v) {
  char buf[16];
  snprintf(buf, sizeof buf, "0x%08x", static_cast<uint32_t>(v));
  return buf;
}

// A built command keeps within a text buffer: a trailing face or string is
// cut on a character boundary.
std::string CutCommand(const std::string& head, const std::string& tail) {
  std::string out = head + tail;
  out.resize(SjisCutLength(out.c_str(), kTextMax));
  return out;
}

int32_t Operand(const char* text, int k) { return static_cast<int32_t>(ParseTextOperand(text, 1 + 10 * (k - 1))); }

void StartVoiceCommand(const char* text) {
  TMessageState& m = State();
  const int32_t loop = text[1] >= '0' && text[1] <= '9' ? text[1] - '0' : 0;
  char name[kVoiceNameSize];
  SjisCopyCut(name, sizeof name, text[1] ? text + 2 : "");
  // The voices of the text follow the player's voice switches, from a script
  // as in a replay.
  auto start = g_message_hooks.start_voice ? g_message_hooks.start_voice : &StartVoice;
  start(name, loop, 0, m.maleVoiceNext, m.skipVoiceNext);
  m.maleVoiceNext = 0;
  m.skipVoiceNext = GetEnvVoiceSkipDef();
}

// The text operand of 0x840 and 0x842 (s16 n, n bytes; the text ends at its
// first NUL), the instruction pointer moved past it. False when it does not
// lie in the code (the interpreter refuses such operands first).
bool TakeOperandText(std::string* out) {
  TFrame* f = g_cur_frame;
  if (!f || CodeBytesLeft() < 2) return false;
  const int n = FetchCodeShort();
  if (n < 0 || n > CodeBytesLeft()) return false;
  const char* text = reinterpret_cast<const char*>(f->ip);
  f->ip += n;
  out->assign(text, strnlen(text, static_cast<size_t>(n)));
  return true;
}

void NewlineCommand(bool emptyBlock) {
  TMessageState& m = State();
  Newline(m.window);
  if (emptyBlock) m.blockText[0] = '\0';
  Raise(kEventNewline, {});
  if (g_message_hooks.trace_append) g_message_hooks.trace_append("\r\n");
}

}  // namespace

TMessageState& MessageState() { return State(); }

void RaiseMessageEvent(uint32_t event, std::initializer_list<int32_t> firstToLast) {
  // Without a current thread (the engine driven alone) there is no one to
  // tell.
  if (!g_cur_thread || !g_cur_frame) return;
  // The first argument ends on top: the last is pushed first.
  for (auto it = firstToLast.end(); it != firstToLast.begin();) PushInt(*--it);
  RaiseEvent(event, static_cast<int>(firstToLast.size()), 0);
}

uint32_t ParseTextOperand(const char* text, int offset) {
  if (!text || offset < 0) return 0;
  const size_t len = strlen(text);
  uint32_t v = 0;
  for (int i = 0; i < 8; ++i) {
    const size_t at = static_cast<size_t>(offset) + 2 + static_cast<size_t>(i);
    unsigned digit = 0;
    if (at < len) {
      const char c = text[at];
      if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
    }
    v = v << 4 | digit;
  }
  return v;
}

char* TakeTextBuffer() {
  TMessageState& m = State();
  for (int i = 0; i < kTextBufferCount; ++i) {
    if (!m.bufferInUse[i]) {
      m.bufferInUse[i] = 1;
      m.buffers[i][0] = '\0';
      return m.buffers[i];
    }
  }
  return nullptr;
}

void ReleaseTextBuffer(char* buffer) {
  TMessageState& m = State();
  for (int i = 0; i < kTextBufferCount; ++i) {
    if (buffer == m.buffers[i]) m.bufferInUse[i] = 0;
  }
}

int HasPendingMessageText() { return State().pending >= 0 ? 1 : 0; }

bool SetPendingMessageText(const char* text) {
  TMessageState& m = State();
  char* buffer = TakeTextBuffer();
  if (!buffer) {
    ScriptError("message : テキストバッファが足りません\n%s", text ? text : "");
    return false;
  }
  SjisCopyCut(buffer, kTextBufferSize, text);
  ReleasePending();
  m.pending = static_cast<int32_t>(buffer - m.buffers[0]) / kTextBufferSize;
  return true;
}

int IsMessageWindowOpen() { return State().windowOpen; }
void SetMessageWindowOpen(int open) { State().windowOpen = open != 0 ? 1 : 0; }
int GetTextSpeed() { return State().window.speed; }

int IsReplayRunning() {
  TMessageState& m = State();
  if (m.replayMode == 0) return 0;
  // The replaying call stands at its instruction (waiting, or under a
  // handler it raised) or just after it (while it runs).
  const TThread* t = FindThread(m.replayThread);
  const bool there = t && t->depth >= m.replayDepth && m.replayDepth >= 0 && m.replayDepth < kFrameCount &&
                     (t->frames[m.replayDepth].ip == m.replayIp || t->frames[m.replayDepth].ip == m.replayIp + 8);
  if (!there) m.replayMode = 0;
  return m.replayMode != 0 ? 1 : 0;
}

int IsBacklogRecording() { return State().backlogSuppress == 0 && !IsReplayRunning() ? 1 : 0; }

void AppendMessageText() {
  std::string text;
  if (TakeOperandText(&text)) AppendPending(text.c_str(), text.size());
}

int Message(int instructionSize) {
  TMessageState& m = State();
  TTextState& w = m.window;
  TFrame* f = g_cur_frame;
  if (m.pending < 0) return 0;
  char* text = m.buffers[m.pending];
  if (!text[0]) {
    ReleasePending();
    return 0;
  }
  const uint8_t* at = f && f->ip ? f->ip - instructionSize : nullptr;
  if (at != m.lastRecorded) {
    BacklogAddText(text, 0);
    m.lastRecorded = at;
  }
  if (!m.windowOpen && !IsReplayRunning()) {
    Rewind(f, instructionSize);
    m.windowOpen = 1;
    Raise(kEventWindowOpen, {0, 0});
    return 1;
  }
  if (SjisStrStr(text, "「")) m.quote = 1;
  if (SjisStrStr(text, "」")) m.quote = 0;

  int flags = 0;
  if (GetEnvNamePopup() != 0) {
    // The name before a quotation goes to the script that shows it.
    char* open = SjisStrStr(text, "「");
    if (open && open != text) {
      const std::string name(text, static_cast<size_t>(open - text));
      RemoveAt(text, text, static_cast<size_t>(open - text));
      Rewind(f, instructionSize);
      RaiseText(kEventSpeakerName, name.c_str());
      return 1;
    }
    flags = CollapseBrackets(text);
    if (flags & kLayoutBracketIndent) m.bracketIndent = 1;
  }
  if (m.bracketIndent) flags |= kLayoutBracketIndent;

  // Below the window's last line the text goes on in a cleared window. A
  // window too small for one line of the font overflows at its origin too:
  // the line is drawn there (cut at the window's edge) instead of clearing
  // the window again and again.
  const bool over = Vertical() ? w.cursorX < int64_t{w.windowLeft} + w.size
                               : w.cursorY > int64_t{w.windowTop} + w.windowHeight - w.size;
  if (over && !AtOrigin(w)) {
    if (!IsSkipEverything()) {
      if (GetEnvHamideOut() != 0) {
        ScriptError("message : ページからはみ出しました\n%s", text);
      } else {
        ScriptWarning("message : ページからはみ出しました\n%s", text);
      }
      if (g_message_hooks.title_show_frame_line) g_message_hooks.title_show_frame_line();
    }
    w.hangingIndent = 0;
    ToOrigin(w);
    Rewind(f, instructionSize);
    Raise(kEventWindowClear, {});
    return 1;
  }

  char line[kTextBufferSize];
  int unread = 0;
  LayoutTextLine(&w, text, line, flags, &unread);
  if (!line[0] && text[0] && !IsSkipEverything() && AtLineStart(w)) {
    // Not even one character fits a whole line: it is drawn anyway (cut at
    // the window's edge), or the text would never be used up.
    const size_t n = static_cast<size_t>(SjisNextChar(text) - text);
    memcpy(line, text, n);
    line[n] = '\0';
    RemoveAt(text, text, n);
  }
  ReplaceMarks(line);
  if (!line[0]) {
    Rewind(f, instructionSize);
    Newline(w);
    if (unread) Raise(kEventUnreadLine, {});
    return 1;
  }
  if (m.backlogSuppress == 0 && !m.savedFlag) {
    AppendKept(m.blockText, line);
    AppendKept(m.windowText, line);
  }
  if (SjisStrStr(line, "「") || (flags & kFlagOpens)) OpenVoiceLine(m);
  TPageRect rect = {0, 0, 0, 0};
  const int32_t advance = DrawTextString(&w, nullptr, line, &rect, 1);
  if (SjisStrStr(line, "」") || (flags & kFlagCloses)) CloseVoiceLine(m);
  if (text[0]) {
    Newline(w);
  } else {
    ReleasePending();
    // The next text goes on from here, on the same line.
    if (Vertical()) {
      w.cursorY = Wrap32(int64_t{w.cursorY} + advance);
    } else {
      w.cursorX = Wrap32(int64_t{w.cursorX} + advance);
    }
    m.lastRecorded = nullptr;
  }
  Rewind(f, instructionSize);
  Raise(kEventLineDrawn, {PageHandle(w), rect.x, rect.y, rect.w, rect.h, w.noWait});
  return 1;
}

void BuildTextCommand() {
  TMessageState& m = State();
  TFrame* f = g_cur_frame;
  std::string given;
  if (!TakeOperandText(&given) || given.empty()) return;
  const char letter = given[0];
  const int k = ValuesOf(letter);
  const int32_t base = f->locals_base < 1 ? 1 : f->locals_base;
  if (f->count - base < k) {
    ScriptError("スタックに値がありません");
    return;
  }
  // The values in source order: the first pushed lies deepest.
  const TValue* v = g_cur_thread->stack + f->count - k;
  std::string command;
  switch (letter) {
    case 'c': case 'l': case 'o':
      command = std::string(1, letter) + Hex(ValueInt(v[0])) + Hex(ValueInt(v[1]));
      break;
    case 'f': {
      std::string head = "f";
      for (int i = 1; i <= 4; ++i) head += Hex(ValueInt(v[i]));
      command = CutCommand(head, (Vertical() ? "@" : "") + ValueText(v[0]));
      break;
    }
    case 'g':
      command = "g";
      for (int i = 0; i < 6; ++i) command += Hex(ValueInt(v[i]));
      break;
    case 's': case 't':
      command = std::string(1, letter) + Hex(ValueInt(v[0]));
      break;
    case 'x':
      command = CutCommand("x", v[0].type == kTypeString ? StringText(v[0].s) : "");
      break;
    case 'd': {
      // Not a command: the value joins the pending text.
      const std::string text = ValueText(v[0]);
      PopValue();
      AppendPending(text.c_str(), text.size());
      return;
    }
    case 'n':
      command = given;
      if (m.quote) command[0] = 'N';  // inside a quotation the block goes on
      break;
    default:
      command = given;
      break;
  }
  for (int i = 0; i < k; ++i) PopValue();
  RunTextCommand(command.c_str(), 1);
}

void ClearMessageWindow() {
  TMessageState& m = State();
  TTextState& w = m.window;
  memset(m.voices, 0, sizeof m.voices);
  m.voiceCount = 0;
  w.noWait = 0;
  w.speed = -1;
  w.hangingIndent = 0;
  ToOrigin(w);
  Raise(kEventWindowClear, {});
  m.savedFlag = 0;
  m.windowText[0] = '\0';
  m.blockText[0] = '\0';
  if (g_message_hooks.trace_begin) g_message_hooks.trace_begin();
}

void RunTextCommand(const char* given, int fromScript) {
  TMessageState& m = State();
  TTextState& w = m.window;
  const int skipTop = m.skipTopNewline;
  m.skipTopNewline = 0;
  if (!given || !given[0]) return;
  // A replayed command lies in the backlog, which recording moves: the
  // command is read from a copy (no command needs more than a buffer).
  char text[kTextBufferSize];
  SjisCopyCut(text, sizeof text, given);
  if (fromScript && IsReplayRunning()) return;  // a replay draws the log's own commands only
  if (text[0] == 'n' && skipTop && AtOrigin(w)) return;
  BacklogAddText(text, 1);
  switch (text[0]) {
    case 'c':
      w.textColour = Operand(text, 1);
      w.edge = Operand(text, 2);
      break;
    case 'f': {
      if (strlen(text) > 41) SetTextStateFace(&w, text + 41);
      const int32_t size = Operand(text, 1), width = Operand(text, 2);
      const int32_t pitch = Operand(text, 3), mode = Operand(text, 4);
      if (size != -1) w.size = size;
      w.width = width == -1 ? w.size / 2 : width;
      if (pitch != -1) w.linePitch = pitch;
      if (mode != -1) w.heightMode = mode;
      w.glyphCacheFlag = GlyphCacheMatches(&w);
      break;
    }
    case 'g': {
      if (!g_cur_thread || !g_cur_frame) break;
      int given = 0;
      for (int k = 6; k >= 1; --k) {
        const int32_t v = Operand(text, k);
        if (v == -99) continue;  // left out
        PushInt(v);
        ++given;
      }
      RaiseEvent(kEventTextCommandG, given, 0);
      break;
    }
    case 'l':
      w.cursorX = Operand(text, 1);
      w.cursorY = Operand(text, 2);
      break;
    case 'n':
      NewlineCommand(true);
      break;
    case 'N':
      NewlineCommand(false);
      break;
    case 'o':
      m.saved = w;
      m.savedFlag = 1;
      w.cursorX = Wrap32(int64_t{w.cursorX} + Operand(text, 1));
      w.cursorY = Wrap32(int64_t{w.cursorY} + Operand(text, 2));
      break;
    case 'r':
      if (!m.savedFlag) break;  // nothing was saved: there is nothing to go back to
      w = m.saved;
      w.glyphCacheFlag = GlyphCacheMatches(&w);
      m.savedFlag = 0;
      break;
    case 'p':
      w.noWait = 0;
      w.speed = -1;
      if (g_message_hooks.title_show_frame_line) g_message_hooks.title_show_frame_line();
      Raise(kEventPageWait, {});
      break;
    case 'P':
      w.noWait = 0;
      w.speed = -1;
      Raise(kEventPageWaitP, {});
      break;
    case 's':
      w.speed = Operand(text, 1);
      break;
    case 't':
      if (!w.noWait && g_cur_frame) g_cur_frame->wait_until = WakeTimeAfter(GetFrameTime(), Operand(text, 1));
      break;
    case 'v':
      StartVoiceCommand(text);
      break;
    case 'w':
      ClearMessageWindow();
      break;
    case 'x':
      RaiseText(kEventTextCommandX, text + 1);
      break;
    case 'z':
      w.noWait = 1;
      break;
    default:
      break;
  }
}

void MessageOpcodeHook(int opcode) {
  switch (opcode) {
    case 0x840:
      AppendMessageText();
      break;
    case 0x841:
      Message(2);
      break;
    case 0x842:
      BuildTextCommand();
      break;
    default:
      break;
  }
}

void ResetMessageWindow() {
  TMessageState& m = State();
  ReleasePending();
  for (int i = 0; i < kTextBufferCount; ++i) m.bufferInUse[i] = 0;
  FreeTextWorkPage();
  m.windowOpen = 0;
  m.skipTopNewline = 0;
  m.backlogSuppress = 0;
  // A replay that a load or restart cut short is over.
  m.replayMode = 0;
  m.lastRecorded = nullptr;
  m.skipVoiceNext = GetEnvVoiceSkipDef();
}

void ResetMessageStateForTests() { State() = MakeState(); }
