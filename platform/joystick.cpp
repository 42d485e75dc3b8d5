/*
 * Answers joystick reads from one of two sources, chosen at each call by the platform backend:
 * SDL's pads, or a table of fake pads indexed by id. The headless functions change that table, and
 * joyGetPos and JoystickArrivals read it back. Pulling a pad only clears its plugged mark, so the
 * other pads keep their ids.
 */
#include "platform/joystick.h"

#include <cstddef>
#include <vector>

#include "platform/backend.h"
#include "platform/joystick_backend.h"

namespace {

// Fake pads of the headless backend, by id.
struct TFakePad {
  bool plugged = false;
  UINT x = 32767, y = 32767, buttons = 0;
};
std::vector<TFakePad> g_fakes;
uint32_t g_fake_arrivals = 0;

bool IsSdl() { return PlatformBackend() == TBackend::Sdl; }

// The pointer goes into the vector, so it must not be kept across a plug or a reset.
TFakePad* Fake(int id) {
  if (id < 0 || static_cast<size_t>(id) >= g_fakes.size() || !g_fakes[static_cast<size_t>(id)].plugged) return nullptr;
  return &g_fakes[static_cast<size_t>(id)];
}

}  // namespace

UINT joyGetPos(UINT id, JOYINFO* info) {
  if (!info) return JOYERR_PARMS;
  if (IsSdl()) return SdlJoystickRead(id, info);
  // The bound keeps a huge id from turning negative in the cast.
  TFakePad* p = id < 0x10000 ? Fake(static_cast<int>(id)) : nullptr;
  if (!p) return JOYERR_UNPLUGGED;
  *info = JOYINFO{p->x, p->y, 0, p->buttons};
  return JOYERR_NOERROR;
}

uint32_t JoystickArrivals() { return IsSdl() ? SdlJoystickArrivals() : g_fake_arrivals; }

// With pads 0 and 2 plugged, the new one gets id 1 and a fresh centred state.
int HeadlessJoystickPlug() {
  size_t id = 0;
  while (id < g_fakes.size() && g_fakes[id].plugged) ++id;
  if (id == g_fakes.size()) g_fakes.emplace_back();
  g_fakes[id] = TFakePad{};
  g_fakes[id].plugged = true;
  ++g_fake_arrivals;
  return static_cast<int>(id);
}

void HeadlessJoystickUnplug(int id) {
  if (TFakePad* p = Fake(id)) p->plugged = false;
}

void HeadlessJoystickSet(int id, UINT x, UINT y, UINT buttons) {
  TFakePad* p = Fake(id);
  if (!p) return;
  p->x = x > 65535 ? 65535 : x;
  p->y = y > 65535 ? 65535 : y;
  p->buttons = buttons;
}

void HeadlessJoystickReset() {
  g_fakes.clear();
  g_fake_arrivals = 0;
}

// Shifts the range up after clamping: -32768 gives 0, 0 gives 32768 and 32767 gives 65535.
UINT JoystickAxisFromSdl(int value) {
  if (value < -32768) value = -32768;
  if (value > 32767) value = 32767;
  return static_cast<UINT>(value + 32768);
}
