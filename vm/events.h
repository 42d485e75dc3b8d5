// Script events: script functions registered to an event name (its CRC-32
// key) and run, when the event is raised, as calls pushed on top of a script
// thread.
#pragma once
#include <cstdint>

// The start event, raised by the outer loop after every start or load with
// three values: the saved window state, "", and whether a game was restored.
constexpr uint32_t kStartEventKey = 0x38579896;

struct TEventHandler {
  int32_t owner;    // id of the thread that registered it
  int32_t locked;   // never removed once set
  uint32_t event;   // Crc32String of the event name
  uint8_t* address; // entry of the registered function
  TEventHandler* prev;
  TEventHandler* next;
};

void AddEventHandler(uint32_t event, uint32_t function);     // at the head
void AppendEventHandler(uint32_t event, uint32_t function);  // at the tail
void RemoveEventHandler(uint32_t event, uint32_t function);
void RemoveThreadHandlers(int32_t thread_id);
void PurgeEventHandlers();
void LockEventHandlers();
void SetKeepEventHandlers(int flag);
// Takes the top n values off the current thread's stack and runs every
// handler of the event on its owner's thread (the one nearest the tail runs
// first); pushes int 0 first when push_result is set.
void RaiseEvent(uint32_t event, int n, int push_result);
// The same on one thread, for every handler of the event whatever its owner
// (the one nearest the head runs first); nothing is removed.
void RaiseEventInThread(uint32_t event, int32_t thread_id, int n, int push_result);

TEventHandler* GetEventHandlerList();
int EventHandlerCount();
// Frees every record, locked or not (process end, tests).
void FreeAllEventHandlers();
