// The five message boxes through which every failure that is not a script
// error reaches the user, their hooks, the memory helpers and two processor
// facts. The boxes take a printf format: pass outside text only through "%s".
#pragma once
#include <cstddef>

using THook = void (*)();

int MsgBoxQuestion(const char* format, ...) __attribute__((format(printf, 1, 2)));
int MsgBoxNotice(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Answers IDRETRY; a Cancel runs the error-exit hook and ends the process
// with exit code -1.
int MsgBoxErrorRetry(const char* format, ...) __attribute__((format(printf, 1, 2)));
int MsgBoxError(const char* format, ...) __attribute__((format(printf, 1, 2)));
int MsgBoxWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));

void SetPopupHook(THook hook);
void SetErrorExitHook(THook hook);
void SetDialogHook(THook hook);  // nothing in the program sets it; tests may
void RunPopupHook();
void RunDialogHook();

// The box of memory that cannot be had: no owner, the caption given
// ("malloc", "realloc").
void ShowOutOfMemoryBox(const char* caption);
// n + 32 bytes from the heap; on failure a box and null. Free with free().
void* MemAlloc(size_t n);
// Resizes to n + 32 bytes; on failure a box and null, the old block intact.
void* MemRealloc(void* block, size_t n);

int GetProcessorCount();
int HasMmx();  // every processor this build runs on has it

// The longest text a box shows, in bytes.
constexpr int kMsgBoxTextMax = 1023;
