// Message backlogs as save files hand them over (the 40,000 bytes a save
// restores, damaged in any way): the first byte picks the form of the rest,
// bit 0 set: the rest is the log's newest bytes, packed against its end
// (the front zero); clear: the rest is the buffer from its first byte. Every
// unit walk and count runs from the ends and from positions the input
// names, the replay's item walk feeds each item to the message engine (text
// through the layout and drawing, commands through their operands), and the
// newest window is dropped; a log whose item chain is sound stays sound.
#include <cstring>

#include "fuzz/fuzz_common.h"
#include "graphics/page.h"
#include "platform/font.h"
#include "text/backlog.h"
#include "text/message.h"
#include "text/text_state.h"
#include "tools/lib/game_folder.h"

namespace {

void SetUpOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  const std::string folder = FuzzPrivateFolder();
  LoadGameKeys(folder, "LOADSAVEDISABLE 1\nHAMIDEOUT 0\nCLIENT_WIDTH 320\nCLIENT_HEIGHT 240\n");
  UseGameFolder(folder);
  SetTextQuality(0);
  // Voices are the sound engine's; here the command's name is all that
  // matters.
  g_message_hooks.start_voice = [](const char* name, int32_t, int, int, int) { FuzzCheck(strlen(name) < 260); };
}

void Walks(const uint8_t* data, size_t size) {
  for (int32_t p : {-1, -2}) {
    BacklogPrevUnit(p);
    BacklogNextUnit(p);
  }
  BacklogUnitCount(kBacklogUnitWindows);
  BacklogUnitCount(kBacklogUnitBlocks);
  for (int32_t n = 0; n < 4; ++n) BacklogBlockPosition(n);
  // Positions a script might pass: any, near the ends, past them.
  for (size_t i = 0; i + 2 <= size && i < 32; i += 2) {
    const int32_t p = static_cast<int32_t>(data[i] | data[i + 1] << 8) - 12000 + (data[i] & 1 ? 28000 : 0);
    for (int32_t mode : {kBacklogUnitWindows, kBacklogUnitBlocks}) {
      SetBacklogUnitMode(mode);
      BacklogPrevUnit(p);
      BacklogNextUnit(p);
    }
  }
}

// As the replay takes the items of a unit: each to the message engine.
void Replay(int32_t start, TPage* page) {
  TTextState& w = MessageState().window;
  w = TextStateDefault();
  SetTextStateFace(&w, kBoxFontFace);
  SetTextStatePage(&w, page);
  w.windowWidth = 200;
  w.windowHeight = 100;
  MessageState().windowOpen = 1;
  int32_t pos = start;
  const char* item = nullptr;
  int32_t next = 0;
  for (int n = 0; n < 48 && BacklogItemAt(pos, &item, &next); ++n, pos = next) {
    FuzzCheck(next > pos && next <= kBacklogSize);
    if (item[0] == '\\') {
      RunTextCommand(item + 1, 0);
      continue;
    }
    if (!item[0] || !SetPendingMessageText(item)) continue;
    // Each execution draws a line or moves on; a text of 1,023 bytes never
    // needs this many.
    int turns = 0;
    while (Message(2) && ++turns < 4096) {
    }
    FuzzCheck(!HasPendingMessageText());
  }
}

}  // namespace

// An "f" command may name any face, so fontconfig loads its configuration
// at the first lookup; the shared harness code takes fontconfig's blocks for
// no leak.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  FuzzSetUp();
  SetUpOnce();
  ResetMessageStateForTests();
  ClearBacklog();
  const uint8_t* rest = data + 1;
  size_t n = size - 1 > kBacklogSize ? kBacklogSize : size - 1;
  uint8_t* log = GetBacklogBuffer();
  if (data[0] & 1) {
    memcpy(log + kBacklogSize - n, rest + (size - 1 - n), n);
  } else {
    memcpy(log, rest, n);
  }
  const bool sound = CheckBacklogChain(log);

  Walks(rest, size - 1);
  // A replay records nothing.
  MessageState().backlogSuppress = 1;
  if (TPage* page = PageCreate32Clear(320, 240, 0)) {
    Replay(BacklogPrevUnit(-1), page);
    Replay(BacklogPrevUnit(-2), page);
    PageFree(page, 1);
  }
  MessageState().backlogSuppress = 0;
  FuzzCheck(sound == CheckBacklogChain(log));
  // New items pushing the damaged front out, then the newest window
  // dropped: a sound chain stays sound.
  BacklogAddText("w", 1);
  BacklogAddText("\x82\xa0", 0);
  FuzzCheck(!sound || CheckBacklogChain(log));
  BacklogDropLast();
  FuzzCheck(!sound || CheckBacklogChain(log));
  ReleaseTextFonts();
  return 0;
}
