// Message output: the three message instructions of the interpreter (append
// literal text to the pending message text, show it line by line in the
// message window, build and run an inline text command), the inline text
// commands themselves, the text buffers, the voice-line table and the
// message window's state. The engine draws one display line per execution
// of the show instruction; what happens around the text (opening the window,
// revealing a line, waiting at a page end, the speaker's name) is left to
// the script functions registered for the events raised here. Text and
// commands are recorded in the backlog (text/backlog.h). Window thread only.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "text/text_state.h"

constexpr int kTextBufferCount = 4;
constexpr int kTextBufferSize = 1024;   // 1,023 bytes of text and the NUL
constexpr int kMessageTextSize = 2048;  // the window and block texts
constexpr int kVoiceLineCount = 20;
constexpr int kVoiceNameSize = 260;

// The script events of the message window.
enum : uint32_t {
  kEventWindowOpen = 0xF7A4C8D8,    // two ints
  kEventWindowClose = 0x0D9B7F0E,   // two ints
  kEventSpeakerName = 0x44A4FF72,   // the name
  kEventLineDrawn = 0x47BB540C,     // page, x, y, width, height, no-wait
  kEventWindowClear = 0x93B38A0B,   // -
  kEventNewline = 0x04AE36BD,       // -
  kEventPageWait = 0x20CE505D,      // -
  kEventPageWaitP = 0x7EE67053,     // - ("P")
  kEventTextCommandG = 0xD3CA70E5,  // the given values among six
  kEventTextCommandX = 0xEC771B85,  // the string
  kEventUnreadLine = 0x1A95282E,    // -
};

// A quoted passage of the window that has voices: its top line, height, the
// first voice file and the further ones separated by ",". Filled during a
// backlog replay; read by the console voice built-ins.
struct TVoiceLine {
  int32_t topY;
  int32_t height;
  int32_t open;
  char voice[kVoiceNameSize];
  char moreVoices[kVoiceNameSize];
};

struct TMessageState {
  TTextState window;  // page, rectangle, cursor, font of the message window
  TTextState saved;   // the copy of the "o" command, back with "r"
  int32_t savedFlag;
  char buffers[kTextBufferCount][kTextBufferSize];
  int32_t bufferInUse[kTextBufferCount];
  int32_t pending;  // the buffer of the pending message text, -1 none
  int32_t windowOpen;
  int32_t quote;  // the pending text opened a quotation: "n" becomes "N"
  const uint8_t* lastRecorded;  // the show instruction whose text was recorded
  int32_t skipTopNewline;       // one-shot
  int32_t backlogSuppress;      // nothing is recorded while nonzero
  int32_t replayMode;           // nonzero while a backlog replay runs
  int32_t maleVoiceNext;
  int32_t skipVoiceNext;
  // Brackets "（" "）" "『" "』" act on the hanging indent for the rest of
  // the text being shown once a collapsed pair set that layout flag.
  int32_t bracketIndent;
  char windowText[kMessageTextSize];  // drawn since the last "w"
  char blockText[kMessageTextSize];   // drawn since the last "n"
  TVoiceLine voices[kVoiceLineCount];
  int32_t voiceCount;
  // The replay in progress: its thread, frame, instruction, first item and
  // whether a page wait has been met.
  int32_t replayThread;
  int32_t replayDepth;
  const uint8_t* replayIp;
  int32_t replayFirst;
  int32_t replaySeenPage;
};
TMessageState& MessageState();
// Raises a message event with int arguments on the current thread (none:
// nothing happens), the first argument given first.
void RaiseMessageEvent(uint32_t event, std::initializer_list<int32_t> firstToLast);

// Calls the message engine makes into parts that are not built yet or that
// tests stand in for. Null ones do nothing.
struct TMessageHooks {
  // The title shows the script position of the message (development mode).
  void (*title_show_frame_line)() = nullptr;
  // The development trace of the messages shown: restart, append.
  void (*trace_begin)() = nullptr;
  void (*trace_append)(const char* text) = nullptr;
  // The inline voice command; StartVoice unless a test puts its own.
  void (*start_voice)(const char* name, int32_t loop, int ungated, int male, int suppressed) = nullptr;
};
extern TMessageHooks g_message_hooks;

// The interpreter's message hook (0x840, 0x841, 0x842), called with the
// instruction pointer after the opcode.
void MessageOpcodeHook(int opcode);
// 0x840: the operand's text joins the pending message text.
void AppendMessageText();
// 0x841 (instruction size 2) and the backlog replay (8): one display line.
// Answers 1 while it has work (the instruction was moved back onto itself
// to run again), 0 when the pending text is used up.
int Message(int instructionSize);
// 0x842: the command built from its text and the stacked values, then run.
void BuildTextCommand();
// One inline command on the message window; from script 0 is the replay's.
void RunTextCommand(const char* text, int fromScript);
// The value of the 8 hex digits after the "0x" at the offset; the text's
// NUL ends the digits and every digit that is missing (or is no hex digit)
// reads as 0.
uint32_t ParseTextOperand(const char* text, int offset);

// A free text buffer (marked used), or null when all four are in use.
char* TakeTextBuffer();
void ReleaseTextBuffer(char* buffer);
int HasPendingMessageText();
// The text (cut to 1,023 bytes) becomes the pending message text in a new
// buffer; false (reported) when no buffer is free.
bool SetPendingMessageText(const char* text);

int IsMessageWindowOpen();
// The open and close paths of the window (and a loaded game) set it.
void SetMessageWindowOpen(int open);
// The speed set inside the current message (-1 none).
int GetTextSpeed();
// Whether the backlog records now (no replay runs, nothing suppresses it).
int IsBacklogRecording();
// Whether a replay runs; one whose thread has left it (its frame went on
// elsewhere or ended) is over.
int IsReplayRunning();

// The "w" command's work without its recording: the window is cleared.
void ClearMessageWindow();
// The engine-reset step: the pending text and every text buffer are
// released, the work page freed, the window-open, skip-top-newline,
// backlog-suppress and replay states cleared, skip-voice-next reloaded.
void ResetMessageWindow();
// Back to a new process's state (tests).
void ResetMessageStateForTests();
