// Inside the sound subsystem: what the slot and channel built-ins share.
#pragma once
#include <cstddef>
#include <cstdint>

#include "vm/dispatch.h"

namespace sound_builtins {

// The two calling kinds of the sound families' rows.
constexpr TBuiltinKind S = TBuiltinKind::Standard;
constexpr TBuiltinKind W = TBuiltinKind::Wait;

// A wait that goes on: the frame's wake-up time 10 ms on, run again next
// frame.
int WaitAgain();
// A wait that ends: the wake-up time cleared, the result 0 pushed.
int EndWait();
// Waits while the stream plays (status 1); while skipping it is stopped
// (*id := 0) and the wait ends.
int WaitWhilePlaying(int32_t* id);
// Argument k, or `fallback` when the script left it out.
int32_t IntOr(const TArgs& a, int k, int32_t fallback);
// The fade-out length: 0 while text is skipped.
int FadeOutLength(int32_t milliseconds);
// Pushes the int result and answers 0 (the standard kind).
int Done(int32_t result = 0);
// Copies at most size - 1 bytes of the text, never half a character.
void CopyCut(char* out, size_t size, const char* text);
// A script's name into a slot or channel field: cut to 259 bytes.
void CopyName(char* out, const char* name);

}  // namespace sound_builtins
