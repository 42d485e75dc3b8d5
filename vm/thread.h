// Script threads and call frames. Threads are records, not system threads:
// exactly one is current at a time and runs on the window thread.
#pragma once
#include <cstdint>

#include "vm/value.h"

struct TReadMark;
struct TScriptObject;

constexpr int kFrameCount = 256;
constexpr int kThreadTableCapacity = 1024;
constexpr int kStackCapacity = 1024;
// The most entries a value stack grows to (1 MiB): 255 nested calls with
// 256 values each, far beyond what scripts keep on it, so a thread that goes
// on pushing runs damaged code (and is ended before it exhausts memory).
constexpr int kStackMaxEntries = 1 << 16;
// The most script threads at once (each some 70 KB with its stack, table and
// frames): far beyond what a game runs side by side, so a script that keeps
// making threads gets a script error instead of exhausting memory.
constexpr int kThreadMax = 1024;

// Thread states.
enum : int32_t {
  kThreadRunning = 0,
  kThreadStopRequested = 1,
  kThreadUnwinding = 2,
  kThreadUnwound = 3,
  kThreadRestarted = 4,
  kThreadEnded = -1,
};

// Read-mark cache of a frame.
enum : int32_t {
  kReadMarkUnknown = 0,  // not yet looked up
  kReadMarkNone = -1,    // the object keeps no read marks
  kReadMarkFound = 1,    // `read_mark` holds the record
};

struct TFrame {
  uint8_t* ip;          // next instruction; null in a frame that only waits to return
  int32_t locals_base;  // stack index of local slot 0
  int32_t count;        // stack count while this frame is innermost
  int32_t discard;      // set by the call instruction: drop the callee's result
  int32_t line;         // current source line (in a calling frame: of the call)
  uint8_t* decide_target;
  uint8_t* cancel_target;
  uint8_t* skip_target;
  uint8_t* break_target;
  uint8_t* return_override;
  int32_t selection[7];  // click-region focus and handlers
  int32_t read_mark_state;
  TReadMark* read_mark;
  int32_t wait_until;   // ms of script time; 0 not waiting, -1 without limit
  int32_t frame_stamp;
  // The code block that ip runs in (an object's code, or a block a reload
  // replaced while this frame still ran in it). Jumps must stay inside it.
  uint8_t* code;
  uint32_t code_size;
};

struct TThread {
  int32_t depth;  // index of the innermost frame in use
  int32_t id;     // 0 is the main thread
  TVarTable locals;  // thread-local variables ("%")
  int32_t stack_capacity;
  // Entries the stack's memory block holds (at least the capacity): the block
  // grows by half at a time, so a deep stack is not copied again at every
  // step of 256 (StackGrowIfNeeded).
  int32_t stack_reserved;
  TThread* owner;  // thread whose end stops this one
  TThread* prev;
  TThread* next;
  TValue* stack;
  TFrame frames[kFrameCount];
  void* font_records;   // free-text states, owned by the text built-ins
  void* click_regions;  // owned by the click regions
  uint8_t* restart;     // where a stopped thread starts again; null none
  int32_t state;
  int32_t decide_flag, cancel_flag, skip_flag;
  int32_t click_words[3];
  int32_t origin_x, origin_y;
};

// Hooks of the subsystems that hang records on a thread: run by ResetThread
// (font records, click regions; each subsystem adds its own, and they run in
// the order added) and FreeThread (event handlers) before the thread's own
// clean-up.
using TThreadHook = void (*)(TThread*);
void AddThreadResetHook(TThreadHook hook);
void RemoveThreadResetHook(TThreadHook hook);
void SetThreadFreeHook(TThreadHook hook);

TThread* NewScriptThread(int32_t id);
void FreeThread(TThread* t);
void ResetThread(TThread* t);
// Makes t current with its innermost frame; answers the previous thread.
TThread* SetCurrentThread(TThread* t);
TThread* FindThread(int32_t id);
TThread* IsThreadListed(const TThread* t);
TThread* GetThreadList();
int GetThreadCount();
// A null-terminated array of every thread, newest first, or null when there
// are none; the previous call's array is freed by each call.
TThread** TakeThreadSnapshot();
// Asks threads whose owner ended to stop; nonzero when a thread needs
// housekeeping.
int CheckThreadOwners();
// Milliseconds the frame loop may sleep (0 or 1), given the script clock now
// and whether text is being skipped.
int GetSleepTime(int32_t now, bool skipping);
// Opens the next frame of t. More than 255 nested frames end the program.
void PushFrame(TThread* t);
// Frees every thread (tests, engine reset).
void FreeAllThreads();
// The id counter: tests set it to check the wrap.
void SetThreadIdCounter(int32_t next, bool wrapped);
