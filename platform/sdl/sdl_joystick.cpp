// SDL's game controllers and joysticks as the engine's pads. A game
// controller reads its left stick, with the direction pad pressed taking the
// stick's place on its axis; its south, east, west and north buttons are
// buttons 1 to 4, the order in which a pad of that layout reports them to
// the multimedia joystick service. A plain joystick reads its first two axes,
// its first hat in the same way as a direction pad, and its first four
// buttons.
//
// SDL's joystick events are switched off: the pads are read when the engine
// asks, and each look updates them and finds pads plugged in or pulled out.
#include <SDL.h>

#include "platform/joystick_backend.h"

namespace {

constexpr int kPadSlots = 16;

struct TPadSlot {
  SDL_JoystickID instance = -1;
  SDL_GameController* controller = nullptr;
  SDL_Joystick* joystick = nullptr;
};
TPadSlot g_slots[kPadSlots];
uint32_t g_arrivals = 0;
bool g_init_tried = false;
bool g_init_ok = false;

bool EnsureInit() {
  if (g_init_tried) return g_init_ok;
  g_init_tried = true;
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  g_init_ok = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
  if (g_init_ok) {
    SDL_JoystickEventState(SDL_IGNORE);
    SDL_GameControllerEventState(SDL_IGNORE);
  }
  return g_init_ok;
}

bool Attached(const TPadSlot& s) {
  if (s.controller) return SDL_GameControllerGetAttached(s.controller) == SDL_TRUE;
  return s.joystick && SDL_JoystickGetAttached(s.joystick) == SDL_TRUE;
}

void Close(TPadSlot& s) {
  if (s.controller) SDL_GameControllerClose(s.controller);
  if (s.joystick) SDL_JoystickClose(s.joystick);
  s = TPadSlot{};
}

bool Known(SDL_JoystickID instance) {
  for (const TPadSlot& s : g_slots)
    if (s.instance == instance) return true;
  return false;
}

// Updates the pads' states, lets go of pads pulled out and opens pads
// plugged in, each into the lowest free slot.
void Sync() {
  if (!EnsureInit()) return;
  SDL_JoystickUpdate();
  for (TPadSlot& s : g_slots)
    if (s.instance >= 0 && !Attached(s)) Close(s);
  int n = SDL_NumJoysticks();
  for (int i = 0; i < n; ++i) {
    SDL_JoystickID instance = SDL_JoystickGetDeviceInstanceID(i);
    if (instance < 0 || Known(instance)) continue;
    TPadSlot* free_slot = nullptr;
    for (TPadSlot& s : g_slots) {
      if (s.instance < 0) {
        free_slot = &s;
        break;
      }
    }
    if (!free_slot) return;
    if (SDL_IsGameController(i)) {
      free_slot->controller = SDL_GameControllerOpen(i);
    } else {
      free_slot->joystick = SDL_JoystickOpen(i);
    }
    if (!free_slot->controller && !free_slot->joystick) continue;
    free_slot->instance = instance;
    ++g_arrivals;
  }
}

// A direction pressed on a pad or hat puts its axis at the end.
void FoldDirections(bool left, bool right, bool up, bool down, JOYINFO* info) {
  if (left) info->wXpos = 0;
  if (right) info->wXpos = 65535;
  if (up) info->wYpos = 0;
  if (down) info->wYpos = 65535;
}

void ReadController(SDL_GameController* c, JOYINFO* info) {
  info->wXpos = JoystickAxisFromSdl(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX));
  info->wYpos = JoystickAxisFromSdl(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY));
  FoldDirections(SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_LEFT),
                 SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_RIGHT),
                 SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_UP),
                 SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_DOWN), info);
  static const SDL_GameControllerButton kButtons[4] = {SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_B,
                                                       SDL_CONTROLLER_BUTTON_X, SDL_CONTROLLER_BUTTON_Y};
  for (int b = 0; b < 4; ++b)
    if (SDL_GameControllerGetButton(c, kButtons[b])) info->wButtons |= 1u << b;
}

void ReadJoystick(SDL_Joystick* j, JOYINFO* info) {
  if (SDL_JoystickNumAxes(j) >= 2) {
    info->wXpos = JoystickAxisFromSdl(SDL_JoystickGetAxis(j, 0));
    info->wYpos = JoystickAxisFromSdl(SDL_JoystickGetAxis(j, 1));
  }
  if (SDL_JoystickNumHats(j) >= 1) {
    Uint8 h = SDL_JoystickGetHat(j, 0);
    FoldDirections(h & SDL_HAT_LEFT, h & SDL_HAT_RIGHT, h & SDL_HAT_UP, h & SDL_HAT_DOWN, info);
  }
  int buttons = SDL_JoystickNumButtons(j);
  for (int b = 0; b < 4 && b < buttons; ++b)
    if (SDL_JoystickGetButton(j, b)) info->wButtons |= 1u << b;
}

}  // namespace

UINT SdlJoystickRead(UINT id, JOYINFO* info) {
  Sync();
  if (id >= static_cast<UINT>(kPadSlots) || g_slots[id].instance < 0) return JOYERR_UNPLUGGED;
  *info = JOYINFO{32767, 32767, 0, 0};
  if (g_slots[id].controller) {
    ReadController(g_slots[id].controller, info);
  } else {
    ReadJoystick(g_slots[id].joystick, info);
  }
  return JOYERR_NOERROR;
}

uint32_t SdlJoystickArrivals() {
  Sync();
  return g_arrivals;
}
