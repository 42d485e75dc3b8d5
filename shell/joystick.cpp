#include "shell/joystick.h"


#include "platform/clock.h"
#include "platform/exit.h"
#include "platform/joystick.h"
#include "platform/menu.h"
#include "platform/messages.h"
#include "platform/window.h"
#include "shell/main_window.h"

namespace {

// The keys a pad's bits stand for, by mapping. The rows are in the order in
// which the changes of one poll are sent, and the columns in the order in
// which a change of mapping releases them.
struct TPadKeyRow {
  int bit;
  BYTE one_player;     // mode 1
  BYTE second_player;  // mode 2, the second pad
  BYTE first_player;   // mode 2, the first pad
};
constexpr TPadKeyRow kPadKeys[] = {
    {kPadFirstButton, 0x1B, 0x27, 0x5A},   // Escape | Right | Z
    {kPadSecondButton, 0x0D, 0x25, 0x58},  // Enter | Left | X
    {kPadUp, 0x26, 0x68, 0x49},            // Up | keypad 8 | I
    {kPadDown, 0x28, 0x62, 0x4D},          // Down | keypad 2 | M
    {kPadLeft, 0x25, 0x64, 0x4A},          // Left | keypad 4 | J
    {kPadRight, 0x27, 0x66, 0x4C},         // Right | keypad 6 | L
};
enum TColumn { kOnePlayer, kSecondPlayer, kFirstPlayer };

BYTE KeyOf(const TPadKeyRow& row, TColumn column) {
  return column == kOnePlayer ? row.one_player : column == kSecondPlayer ? row.second_player : row.first_player;
}

constexpr uint32_t kPollIntervalMs = 10;

struct TJoystick {
  int device = -1;  // -1 off, 0 the first pad, 1 the second, -2 both
  // Nothing is read before a device is chosen: a game that does not offer
  // the pad, or a player who switched it off, gets no keys from any pad.
  int saved_device = -1;
  int mapping = 1;
  bool installed = false;
  bool exit_hook_added = false;
  bool suspended = false;
  uint32_t last_poll = 0;
  int state_a = 0;
  int state_b = 0;
  // The choice a failed read took back (-1 none) and the pad arrivals seen
  // then: a pad plugged in later takes the choice up again.
  int resume_type = -1;
  uint32_t arrivals_seen = 0;
};
TJoystick g_joy;

bool HeldOff() { return g_joy.suspended || MenuLoopActive(); }

int TypeOfDevice(int device) { return device == -2 ? 2 : device; }

void SetDevice(int type) {
  if (type == 0 || type == 1 || type == 2) {
    g_joy.device = type == 2 ? -2 : type;
    if (!g_joy.installed) {
      // One exit hook is enough however often the pad is switched on.
      if (!g_joy.exit_hook_added) {
        AddExitHook(&JoystickExitHook);
        g_joy.exit_hook_added = true;
      }
      AddWindowHandler(&JoystickFocusHandler);
      g_joy.installed = true;
      g_joy.suspended = false;
      g_joy.state_a = 0;
    }
  } else {
    g_joy.device = -1;
    if (g_joy.installed) {
      RemoveWindowHandler(&JoystickFocusHandler);
      g_joy.installed = false;
    }
  }
  g_joy.saved_device = g_joy.device;
}

// A read failed: the pad steps down to `type`, and the choice it had waits
// for a pad to be plugged in.
void StepDown(int type) {
  if (g_joy.resume_type < 0) {
    g_joy.resume_type = TypeOfDevice(g_joy.device);
    g_joy.arrivals_seen = JoystickArrivals();
  }
  SetDevice(type);
}

void ResumeOnArrival() {
  if (g_joy.resume_type < 0) return;
  uint32_t arrivals = JoystickArrivals();
  if (arrivals == g_joy.arrivals_seen) return;
  int type = g_joy.resume_type;
  g_joy.resume_type = -1;
  SetDevice(type);
}

void SendChanges(int reading, int* state, TColumn column) {
  if (reading == *state) return;
  int changed = reading ^ *state;
  *state = reading;
  for (const TPadKeyRow& row : kPadKeys)
    if (changed & row.bit) SendJoystickKey((reading & row.bit) != 0, KeyOf(row, column));
}

// The keys the pad holds now are let go, so that none stays down while the
// window cannot see the pad's releases; what is still held when the keys
// come back is pressed again.
void ReleaseHeldKeys() {
  bool two_players = g_joy.mapping == 2;
  for (const TPadKeyRow& row : kPadKeys) {
    if (g_joy.state_a & row.bit) keybd_event(KeyOf(row, two_players ? kFirstPlayer : kOnePlayer), 0, KEYEVENTF_KEYUP, 0);
  }
  if (two_players) {
    for (const TPadKeyRow& row : kPadKeys)
      if (g_joy.state_b & row.bit) keybd_event(row.second_player, 0, KEYEVENTF_KEYUP, 0);
  }
  g_joy.state_a = g_joy.state_b = 0;
}

void Suspend() {
  if (!g_joy.suspended) ReleaseHeldKeys();
  g_joy.suspended = true;
}

void Resume() {
  if (g_joy.suspended) g_joy.state_a = g_joy.state_b = 0;
  g_joy.suspended = false;
}

void PollOnePlayer() {
  int reading;
  if (g_joy.device == -2) {
    int a = ReadJoystickPad(0);
    if (a < 0) {
      StepDown(-1);
      return;
    }
    int b = ReadJoystickPad(1);
    if (b < 0) {
      StepDown(0);
      reading = a;
    } else {
      reading = a | b;
    }
  } else {
    reading = ReadJoystickPad(g_joy.device);
    if (reading < 0) {
      StepDown(-1);
      return;
    }
  }
  SendChanges(reading, &g_joy.state_a, kOnePlayer);
}

void PollTwoPlayers() {
  int first = g_joy.device;
  if (g_joy.device == -2) {
    int b = ReadJoystickPad(1);
    if (b < 0) {
      StepDown(0);
    } else {
      SendChanges(b, &g_joy.state_b, kSecondPlayer);
    }
    first = 0;
  }
  int a = ReadJoystickPad(first);
  if (a < 0) {
    StepDown(-1);
    return;
  }
  SendChanges(a, &g_joy.state_a, kFirstPlayer);
}

}  // namespace

int ReadJoystickPad(int id) {
  JOYINFO info{};
  if (id < 0 || joyGetPos(static_cast<UINT>(id), &info) != JOYERR_NOERROR) return -1;
  int bits = 0;
  if (info.wButtons & (JOY_BUTTON1 | JOY_BUTTON3)) bits |= kPadFirstButton;
  if (info.wButtons & (JOY_BUTTON2 | JOY_BUTTON4)) bits |= kPadSecondButton;
  if (info.wXpos < kPadLowEdge) bits |= kPadLeft;
  if (info.wXpos > kPadHighEdge) bits |= kPadRight;
  if (info.wYpos < kPadLowEdge) bits |= kPadUp;
  if (info.wYpos > kPadHighEdge) bits |= kPadDown;
  return bits;
}

void PollJoystick() {
  uint32_t now = timeGetTime();
  int64_t since = ClockDiff(now, g_joy.last_poll);
  if ((since < 0 ? -since : since) < kPollIntervalMs) return;
  g_joy.last_poll = now;
  ResumeOnArrival();
  if (g_joy.device == -1) return;
  if (g_joy.mapping == 1) {
    PollOnePlayer();
  } else if (g_joy.mapping == 2) {
    PollTwoPlayers();
  }
}

int SetJoystickDevice(int type) {
  // A choice made outside the pad's own stepping down is the one that counts.
  g_joy.resume_type = -1;
  SetDevice(type);
  return 0;
}

void SetJoystickMapping(int mode) {
  g_joy.mapping = mode;
  g_joy.device = mode == 2 ? -2 : g_joy.saved_device;
  for (TColumn column : {kOnePlayer, kSecondPlayer, kFirstPlayer}) {
    for (const TPadKeyRow& row : kPadKeys) {
      if (HeldOff()) return;
      keybd_event(KeyOf(row, column), 0, KEYEVENTF_KEYUP, 0);
    }
  }
}

int JoystickFocusHandler(HWND, UINT msg, WPARAM wp, LPARAM) {
  switch (msg) {
    case WM_SETFOCUS:
      Resume();
      break;
    case WM_KILLFOCUS:
      Suspend();
      break;
    case WM_MENUSELECT:
      if (HIWORD(wp) == 0xFFFF) {
        Resume();  // the menu closed
      } else {
        Suspend();
      }
      break;
    default:
      break;
  }
  return 0;
}

void JoystickExitHook() {
  if (!g_joy.installed) return;
  RemoveWindowHandler(&JoystickFocusHandler);
  g_joy.installed = false;
}

void SendJoystickKey(bool down, int key) {
  // Our own input only: the key never reaches another program.
  if (HeldOff()) return;
  keybd_event(static_cast<BYTE>(key), 0, down ? 0 : KEYEVENTF_KEYUP, 0);
}

int IsJoystickOn() { return g_joy.device != -1 ? 1 : 0; }

TJoystickState GetJoystickState() {
  return TJoystickState{g_joy.device,    g_joy.saved_device, g_joy.mapping, g_joy.installed,
                        g_joy.suspended, g_joy.state_a,      g_joy.state_b};
}

void ResetJoystickForTest() {
  if (g_joy.installed) RemoveWindowHandler(&JoystickFocusHandler);
  bool hook = g_joy.exit_hook_added;
  g_joy = TJoystick{};
  g_joy.exit_hook_added = hook;
}
