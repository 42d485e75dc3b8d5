/*
 * Runs scripts against the message code and collects what they cause. SetUp prepares a folder, a
 * page and a window, and adds two built-ins; RunScript appends generated handlers that call the
 * first of them, so message events end up as strings in a shared list. The other built-in stores
 * page images. Both lists outlive a single RunScript call and are emptied in SetUp.
 */
#include "message_fixture.h"

#include <cstring>

#include "media/sound_slots.h"
#include "platform/font.h"
#include "tests/text/text_fixture.h"
#include "text/text_builtins.h"

namespace {

std::vector<std::string> g_notes;
std::vector<std::vector<uint8_t>> g_snaps;
// Built-ins are plain functions, so Snap finds the page of the running test through this pointer,
// set in SetUp.
MessageTest* g_test = nullptr;

// Reads the arguments of the calling handler, not its own: the count sits just below the frame's
// locals, the arguments beneath it. Called with 3 on top of 7, on_open yields "open(3,7)".
int Note(TArgs& a) {
  const TFrame* f = g_cur_frame;
  const TValue* s = g_cur_thread->stack;
  const int32_t n = s[f->locals_base - 1].i;
  std::string out = std::string(a.Str(1)) + "(";
  // The first argument lies on top, right below the count.
  for (int32_t i = 0; i < n; ++i) {
    const TValue& v = s[f->locals_base - 2 - i];
    if (i) out += ",";
    out += v.type == kTypeString ? std::string(StringText(v.s)) : std::to_string(v.i);
  }
  g_notes.push_back(out + ")");
  PushInt(0);
  return 0;
}

int Snap(TArgs&) {
  g_snaps.push_back(g_test->PageBytes());
  TPage* p = g_test->page_;
  // Wiping after the copy makes the next snapshot show only what is drawn from here on.
  memset(p->pixels, 0, static_cast<size_t>(p->stride) * p->height);
  PushInt(0);
  return 0;
}

struct TEventName {
  uint32_t key;
  const char* name;
};
const TEventName kEvents[] = {
    {kEventWindowOpen, "open"},     {kEventWindowClose, "close"}, {kEventSpeakerName, "name"},
    {kEventLineDrawn, "line"},      {kEventWindowClear, "clear"}, {kEventNewline, "newline"},
    {kEventPageWait, "page"},       {kEventPageWaitP, "pageP"},   {kEventTextCommandG, "g"},
    {kEventTextCommandX, "x"},      {kEventUnreadLine, "unread"},
};

std::string Item(const std::string& body) {
  std::string out = body;
  out.push_back('\0');
  // The size counts the NUL and its own two bytes: "\p" is 2 + 3 = 5, stored as 5, 0. It must fit
  // 16 bits.
  const size_t size = body.size() + 3;
  out.push_back(static_cast<char>(size & 0xFF));
  out.push_back(static_cast<char>(size >> 8));
  return out;
}

}  // namespace

uint32_t FunctionKey(const char* name) {
  uint32_t h = 0;
  AsmNameHash(name, &h);
  return h;
}

std::string TextItem(const std::string& text) { return Item(text); }
std::string CommandItem(const std::string& command) { return Item("\\" + command); }

// Items must fit in kBacklogSize, as they are copied to end exactly at the buffer's end.
void PutBacklog(const std::string& items) {
  ClearBacklog();
  memcpy(GetBacklogBuffer() + kBacklogSize - items.size(), items.data(), items.size());
}

std::string BacklogTail(size_t n) {
  return std::string(reinterpret_cast<const char*>(GetBacklogBuffer()) + kBacklogSize - n, n);
}

void MessageTest::SetUp() {
  RunTest::SetUp();
  g_test = this;
  dir_ = BeginTextTestFolder();
  Keys("");
  SetTextQuality(0);
  ResetMessageStateForTests();
  ResetMessageWindow();
  ClearBacklog();
  InstallTextEngine();
  AddExtraBuiltin({"note", kNoteKey, TBuiltinKind::Standard, Note});
  AddExtraBuiltin({"snap", kSnapKey, TBuiltinKind::Standard, Snap});
  g_notes.clear();
  g_snaps.clear();
  // Must precede SetWindow, which hands page_ to the window state.
  page_ = PageCreate32Clear(320, 240, 1);
  SetWindow(10, 20, 200, 100);
}

void MessageTest::TearDown() {
  FreeAllThreads();  // with the reset hook that frees their fontout stacks
  g_message_hooks = TMessageHooks{};
  SetTextCommandRunner(nullptr);
  RemoveThreadResetHook(&FreeFontoutStack);
  ResetMessageStateForTests();
  ClearBacklog();
  EndTextTestFolder(dir_);
  RunTest::TearDown();
}

void MessageTest::Keys(const std::string& lines) { LoadTextTestKeys(dir_, lines); }

// The literal 0x20 in the listing has to match kNoteKey.
std::string MessageTest::Handlers() {
  std::string out;
  for (const TEventName& e : kEvents) {
    out += std::string(".func on_") + e.name + " on_" + e.name + "\non_" + e.name + ":\n    push.s \"" + e.name +
           "\"\n    builtin.drop 0x20 1\n    push.i 0\n    ret\n";
  }
  return out;
}

// Hashes the same "on_" names that Handlers() defines, so both must change together.
void MessageTest::RegisterHandlers() {
  for (const TEventName& e : kEvents) AppendEventHandler(e.key, FunctionKey((std::string("on_") + e.name).c_str()));
}

void MessageTest::RunScript(const std::string& body) {
  Load(Program(body, Handlers()));
  // Without this, a second run in one test would register the handlers again on top of the first
  // set.
  FreeAllEventHandlers();
  RegisterHandlers();
  RunMore(50);
}

void MessageTest::SetWindow(int32_t x, int32_t y, int32_t w, int32_t h) {
  TTextState& s = MessageState().window;
  // Starts from the defaults, so colours, speed or font set earlier are lost.
  s = TextStateDefault();
  SetTextStateFace(&s, kBoxFontFace);
  SetTextStatePage(&s, page_);
  s.cursorX = s.windowLeft = x;
  s.cursorY = s.windowTop = y;
  s.windowWidth = w;
  s.windowHeight = h;
}

std::vector<std::string>& MessageTest::Notes() { return g_notes; }
std::vector<std::vector<uint8_t>>& MessageTest::Snaps() { return g_snaps; }

std::vector<uint8_t> MessageTest::PageBytes() const {
  return std::vector<uint8_t>(page_->pixels, page_->pixels + static_cast<size_t>(page_->stride) * page_->height);
}
