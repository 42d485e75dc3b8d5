// The engine's own key streams for scrambled script objects
// ("OvraniObjX1.000") and scrambled images ("TS00"/"TS01"). Each routine
// XORs a key stream into the block from its first byte, so scrambling and
// descrambling are the same operation; the Scramble names are for the
// project's tools. See docs/scrambling.md for the streams.
#pragma once
#include <cstddef>
#include <cstdint>

void DescrambleScriptObject(void* data, size_t length);
void ScrambleScriptObject(void* data, size_t length);
// The seed of the objects' key stream: a game may set its own (start-up key
// OBJECTKEY); 0x4F565258 until then.
void SetScriptObjectKey(uint32_t seed);
uint32_t GetScriptObjectKey();
constexpr uint32_t kDefaultScriptObjectKey = 0x4F565258u;

// Prepares the image key state from a text; an empty text keeps the state.
void InitImageDescrambler(const char* text);
void DescrambleImage(void* data, size_t length);
void ScrambleImage(void* data, size_t length);
// Whether a key has been prepared since start.
bool ImageDescramblerReady();
