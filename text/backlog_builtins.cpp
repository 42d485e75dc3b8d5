// The backlog built-ins: clearing, suppressing, dropping, the unit walks and
// counts, and the replay of a window or block into the message window.
#include <cstring>

#include "files/sjis.h"
#include "text/backlog.h"
#include "text/message.h"
#include "vm/dispatch.h"
#include "vm/thread.h"
#include "vm/value.h"

namespace {

int BiBacklogClear(TArgs&) {
  ClearBacklog();
  return 0;
}

int BiBacklogRecordOff(TArgs&) {
  ++MessageState().backlogSuppress;
  return 0;
}

// A surplus "on" leaves the counter at 0: below it recording would stay off
// for good.
int BiBacklogRecordOn(TArgs&) {
  if (MessageState().backlogSuppress > 0) --MessageState().backlogSuppress;
  return 0;
}

int BiBacklogDropLast(TArgs&) {
  BacklogDropLast();
  return 0;
}

int BiBacklogBlockPos(TArgs& a) { return BacklogBlockPosition(a.Int(1)); }

int BiBacklogPrevBlock(TArgs& a) {
  SetBacklogUnitMode(kBacklogUnitBlocks);
  return BacklogPrevUnit(a.Int(1));
}
int BiBacklogPrevWindow(TArgs& a) {
  SetBacklogUnitMode(kBacklogUnitWindows);
  return BacklogPrevUnit(a.Int(1));
}
int BiBacklogNextBlock(TArgs& a) {
  SetBacklogUnitMode(kBacklogUnitBlocks);
  return BacklogNextUnit(a.Int(1));
}
int BiBacklogNextWindow(TArgs& a) {
  SetBacklogUnitMode(kBacklogUnitWindows);
  return BacklogNextUnit(a.Int(1));
}
int BiBacklogBlockCount(TArgs&) { return BacklogUnitCount(kBacklogUnitBlocks); }
int BiBacklogWindowCount(TArgs&) { return BacklogUnitCount(kBacklogUnitWindows); }

// --- the replay -----------------------------------------------------------------------
//
// One item per execution: the call moves its instruction pointer back onto
// itself (8 bytes: the opcode, key and count) until the unit ends. Its
// position is kept in the calling frame's stamp word, which no wait of that
// frame uses meanwhile.

constexpr int kCallSize = 8;

// A voice of the replayed text goes into the entry being filled: the open
// one, else the next; the first as its voice, later ones after a ",".
void AddReplayVoice(TMessageState& m, const char* file) {
  if (m.voiceCount >= kVoiceLineCount) return;
  TVoiceLine& e = m.voiceCount > 0 && m.voices[m.voiceCount - 1].open ? m.voices[m.voiceCount - 1] : m.voices[m.voiceCount];
  char name[kVoiceNameSize];
  SjisCopyCut(name, sizeof name, file);
  if (!e.voice[0]) {
    memcpy(e.voice, name, strlen(name) + 1);
    return;
  }
  const size_t have = strlen(e.moreVoices), add = strlen(name) + (have ? 1 : 0);
  if (have + add > kVoiceNameSize - 1) return;  // a name that does not fit whole is left out
  if (have) e.moreVoices[have] = ',';
  memcpy(e.moreVoices + have + (have ? 1 : 0), name, strlen(name) + 1);
}

bool IsThisCall(const TMessageState& m, const TFrame* f) {
  return IsReplayRunning() && g_cur_thread && m.replayThread == g_cur_thread->id && m.replayDepth == g_cur_thread->depth &&
         m.replayIp == f->ip - kCallSize;
}

void BeginReplay(TMessageState& m, TFrame* f, int32_t start) {
  m.replayMode = 1;
  m.replaySeenPage = 0;
  SetBacklogUnitMode(kBacklogUnitBlocks);
  if (start == -1 || start == -2) {
    m.replayMode = -1;
    start = BacklogPrevUnit(start);  // the last window or block; sets the unit mode
  }
  f->frame_stamp = start;
  m.replayFirst = 1;
  m.replayThread = g_cur_thread->id;
  m.replayDepth = g_cur_thread->depth;
  m.replayIp = f->ip - kCallSize;
}

void EndReplay(TArgs& a, TMessageState& m, TFrame* f) {
  if (m.voiceCount > 0) {
    TVoiceLine& e = m.voices[m.voiceCount - 1];
    if (e.height == 0) e.height = Wrap32(int64_t{m.window.cursorY} + m.window.linePitch - e.topY);
  }
  PushInt(0);
  PopArguments(a.base, g_cur_frame->count, a.discard);
  m.replayMode = 0;
  f->frame_stamp = 0;
  m.window.noWait = 0;
}

int Replay(TArgs& a, bool nowait) {
  TMessageState& m = MessageState();
  TFrame* f = g_cur_frame;
  if (nowait) m.window.noWait = 1;
  // Text still pending is drawn first.
  if (HasPendingMessageText() && Message(kCallSize)) return 0;
  if (!IsThisCall(m, f)) BeginReplay(m, f, a.Int(1));
  const char* item = nullptr;
  int32_t next = 0;
  if (!BacklogItemAt(f->frame_stamp, &item, &next)) {
    EndReplay(a, m, f);
    return 0;
  }
  const bool first = m.replayFirst != 0;
  m.replayFirst = 0;
  const bool blocks = GetBacklogUnitMode() == kBacklogUnitBlocks;
  if (item[0] != '\\') {
    f->frame_stamp = next;
    if (item[0] && SetPendingMessageText(item) && Message(kCallSize)) return 0;
    f->ip -= kCallSize;
    return 0;
  }
  const char* command = item + 1;
  if ((strcmp(command, "w") == 0 || (blocks && strcmp(command, "n") == 0 && m.replaySeenPage)) && !first) {
    EndReplay(a, m, f);
    return 0;
  }
  // The item is done before it runs: a command may raise an event, whose
  // handler runs on top of this frame before the call comes back.
  f->frame_stamp = next;
  f->ip -= kCallSize;
  if (strcmp(command, "w") == 0 || (blocks && strcmp(command, "n") == 0 && first)) {
    // the window's own start, or a block's leading line break
  } else if (strcmp(command, "p") == 0) {
    m.replaySeenPage = 1;
    RunTextCommand("n", 0);
  } else if (command[0] == 'c') {
    // the colours of the time are not replayed
  } else if (command[0] == 'v') {
    AddReplayVoice(m, command[1] ? command + 2 : "");
    if (!m.window.noWait) RunTextCommand(command, 0);
  } else {
    RunTextCommand(command, 0);
  }
  return 0;
}

int BiBacklogReplay(TArgs& a) { return Replay(a, false); }
int BiBacklogReplayNowait(TArgs& a) { return Replay(a, true); }

using K = TBuiltinKind;

const TBuiltinDef kBacklogRows[] = {
    {"backlog_clear", 0xE6A97E70, K::Int, BiBacklogClear},
    {"backlog_record_off", 0xD4066E31, K::Int, BiBacklogRecordOff},
    {"backlog_record_on", 0x4133D7A9, K::Int, BiBacklogRecordOn},
    {"backlog_drop_last", 0x8D8D8817, K::Int, BiBacklogDropLast},
    {"backlog_block_pos", 0x2CB1BC41, K::Int, BiBacklogBlockPos},
    {"backlog_prev_block", 0x6621F84D, K::Int, BiBacklogPrevBlock},
    {"backlog_prev_window", 0x0C6D0129, K::Int, BiBacklogPrevWindow},
    {"backlog_next_block", 0x728876A3, K::Int, BiBacklogNextBlock},
    {"backlog_next_window", 0x6E080825, K::Int, BiBacklogNextWindow},
    {"backlog_block_count", 0x3F401BBD, K::Int, BiBacklogBlockCount},
    {"backlog_window_count", 0x88B4B26C, K::Int, BiBacklogWindowCount},
    {"backlog_replay", 0x59180BBB, K::Self, BiBacklogReplay},
    {"backlog_replay_nowait", 0x307F28BC, K::Self, BiBacklogReplayNowait},
};

}  // namespace

extern const TBuiltinTable kBacklogBuiltins = {"backlog", kBacklogRows, sizeof kBacklogRows / sizeof kBacklogRows[0]};
