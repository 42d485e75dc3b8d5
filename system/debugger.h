// The external debugger link: a script debugger (a program of its own, as
// `ovrdbg`) starts the game with "/DEBUG:" and the number of a socket it
// made (platform/debug_link.h); the two then exchange window messages. The
// debugger sets break points and steps; the game reports where it stopped
// and answers questions about variables, and lets the debugger change them.
// While stopped the game keeps its window alive by pumping messages but runs
// no script. Without "/DEBUG:" nothing here is active and the line
// instruction pays one test per line.
//
// No message carries an address of this process: the window's place is
// taken by the process id, and a string value is named by a handle that the
// debugger gives back to read its text.
#pragma once
#include <cstdint>

#include "platform/win32.h"

// A break point: the object key (Crc32String of the object's upper-case name
// with its extension, as START.OVO) and the source line.
struct TBreakPoint {
  int32_t object_key;
  int32_t line;
};
constexpr int kBreakPointMax = 64;

// The link's messages. Both directions are sends unless said otherwise; the
// runtime answers every send of the debugger with its handler result.
enum : UINT {
  DBGMSG_ATTACH = 0xA000,        // to the debugger: wParam the process id; once at start-up
  DBGMSG_DETACH = 0xA001,        // to the debugger: at process exit
  DBGMSG_READY = 0xA002,         // to the debugger: break points cleared, waiting for them and go
  DBGMSG_GO = 0xA003,            // resume (the start-up wait or a stop)
  DBGMSG_BREAK_ADD = 0xA004,     // wParam object key, lParam line; 0 added, 1 present or full
  DBGMSG_BREAK_CLEAR = 0xA005,   // remove every break point (also sent to the own window)
  DBGMSG_STEP_OVER = 0xA007,     // while stopped: next line of this thread at this depth or outer
  DBGMSG_STEP_INTO = 0xA008,     // while stopped: next line of this thread
  DBGMSG_STEP_DEEPER = 0xA009,   // while stopped: next line of this thread deeper in
  DBGMSG_CONTINUE = 0xA00A,      // while stopped: resume
  DBGMSG_QUIT = 0xA00B,          // orderly shutdown (the main window handler's)
  DBGMSG_BREAK_REMOVE = 0xA00C,  // wParam object key, lParam line; 0 removed, 1 not present
  DBGMSG_PAUSE = 0xA00D,         // stop at the next line of any thread
  DBGMSG_GET_GLOBAL = 0xA00E,    // wParam name key: the value record is sent; 0, -1 unknown
  DBGMSG_GET_STRING = 0xA00F,    // wParam a string handle of a value record: its bytes are sent
  DBGMSG_GET_LOCAL = 0xA011,     // wParam a local slot of the current frame: its record is sent
  DBGMSG_PEEK_LOCAL = 0xA012,    // result: the payload of local slot wParam, 0 when none
  DBGMSG_PEEK_GLOBAL = 0xA013,   // result: the payload of the variable with key wParam, 0 when none
  // Writes, the data a value (below): 0 written, -1 no such variable, a
  // different type, an array or a damaged value.
  DBGMSG_SET_GLOBAL = 0xA014,    // wParam name key (persistent, save-global or thread table)
  DBGMSG_SET_LOCAL = 0xA015,     // wParam a local slot of the current frame
};

// The records the runtime sends as WM_COPYDATA (lParam the kind, wParam the
// process id): kind 0 the stop record (64 bytes of object name, NUL-ended,
// cut at 63; 4 reserved bytes, 0; the int32 line: 72 bytes), kind 1 the value
// record (u32 name hash, type, scope, payload: the int, the float's bits, a
// string's handle, 0 for arrays; 16 bytes), kind 2 a string's bytes with
// its NUL. The data of a write is u32 type, then the int or the float's
// bits (4 bytes) or a string's text (the rest, no NUL).
enum : uint32_t {
  kDebugRecordStop = 0,
  kDebugRecordValue = 1,
  kDebugRecordString = 2,
};
constexpr int kDebugStopRecordSize = 72;
constexpr int kDebugValueRecordSize = 16;

// One row per message: the facts the handler and the debugger share.
struct TDebugMessageInfo {
  UINT number;
  const char* name;
  bool has_result;     // consumed by the handler, which answers a result
  bool while_stopped;  // has an effect only while stopped
};
const TDebugMessageInfo* DebugMessageTable(int* count);
const TDebugMessageInfo* FindDebugMessage(UINT number);

// What the link needs from the window layer above it; start-up fills it.
struct TDebuggerLinks {
  HWND (*main_window)() = nullptr;
  int (*pump_messages)() = nullptr;
  void (*set_handler_result)(LRESULT result) = nullptr;
  int (*add_window_handler)(int (*handler)(HWND, UINT, WPARAM, LPARAM)) = nullptr;
};
void SetDebuggerLinks(const TDebuggerLinks& links);

// Start-up (after the sound): links when the command line holds "/DEBUG:"
// and a nonzero number of a usable socket, then waits for go and stops at
// the first line executed.
void DebuggerLinkStart(const char* command_line);
// The start-up wait: the table emptied, ready sent, go awaited. A debugger
// that stays silent gets a question every 10 seconds of real time; No ends
// the program with exit code 1. A link that goes ends the wait.
void DebuggerWaitGo();
// Nonzero while linked (the link's descriptor).
int GetDebuggerWindow();
// Every executed line while linked: stops there when it should, reporting
// the place, until the debugger resumes or the link goes.
void DebuggerLineHook(int line);
int DebuggerShouldStop(int line);
// The handler of the debugger's messages in the main window's chain.
int DebuggerMsgHook(HWND window, UINT msg, WPARAM wp, LPARAM lp);
// Exit hook: tells a linked debugger that the program ends.
void DebuggerNotifyExit();
// 0 sent, -1 no such variable / no such slot.
int DebuggerSendGlobal(uint32_t name_key);
int DebuggerSendLocal(int32_t slot);
// Sends the text of the string behind a handle of an earlier value record;
// nothing for a handle that names nothing.
void DebuggerSendString(uint32_t handle);

// Links to a descriptor directly (what DebuggerLinkStart does after reading
// the number, without the start-up wait): true when linked.
bool DebuggerLinkDescriptor(int fd);
// The link state, for tests.
const TBreakPoint* DebuggerBreakPoints(int* count);
int DebuggerIsStopped();
void ResetDebuggerForTests();
