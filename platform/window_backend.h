// Internal to platform/: what the window layer asks of a backend (SDL or
// headless) and how a backend hands it raw input.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/messages.h"
#include "platform/window.h"

// One event as a backend saw it, before translation into messages.
struct TRawInput {
  enum class Kind {
    KeyDown, KeyUp, MouseMove, MouseButton, Wheel, Leave, Close, Focus, Drop, Clipboard,
    Moved, Resized, Minimized, Maximized, Restored, Expose, MenuClick
  };
  Kind kind = Kind::Expose;
  HWND window = nullptr;
  int vk = 0;
  int scan = 0;
  bool extended = false;
  bool repeat = false;
  bool down = false;   // buttons; focus gained
  int button = 0;      // 0 left, 1 right, 2 middle
  int x = 0;           // client coordinates (moves: client origin on screen)
  int y = 0;
  int wheel = 0;       // notches, positive away from the user
  std::vector<std::string> paths;  // UTF-8
};

// What a backend shows of a window.
struct TWindowLook {
  RECT client;            // client area in screen coordinates
  int menu_height = 0;    // menu bar strip above the client area, 0 for none
  bool visible = false;
  bool minimized = false;
  bool maximized = false;
  bool topmost = false;
  bool bordered = true;
  bool resizable = false;
  bool full_screen = false;  // the client area is the monitor, scaled to it
  std::string title_utf8;
  HICON icon = nullptr;   // the class's icon (null: the system's)
};

// A cursor image brought to its size: ARGB pixels, top row first.
struct TCursorImage {
  int width = 0;
  int height = 0;
  int hot_x = 0;
  int hot_y = 0;
  std::vector<uint32_t> argb;
};
// Decodes a ".cur" (or ".ico") file to a size x size image; false with a
// reason for a file that is damaged or holds only PNG images.
bool DecodeCursorFile(const std::vector<uint8_t>& file, int size, TCursorImage* out, std::string* error);

// Window thread: appends a raw event for the next retrieval.
void WindowQueueRawInput(TRawInput ev);
// The window whose backend object this is (null when none).
HWND WindowOfBackend(void* backend_window);
void* WindowBackendOf(HWND window);
// The client size that a backend reports or the layer keeps.
bool WindowLookOf(HWND window, TWindowLook* look);

// --- SDL backend (platform/sdl/sdl_window.cpp) ---
void* SdlWindowCreate(const TWindowLook& look);
void SdlWindowApply(void* backend, const TWindowLook& look, const TWindowLook& before);
void SdlWindowDestroy(void* backend);
// Desktop full screen on or off; false when SDL refuses.
bool SdlWindowSetFullScreen(void* backend, bool on);
void SdlWindowPoll();
bool SdlWindowWait(uint32_t ms);
bool SdlGetCursorPos(POINT* pt);
void SdlSetCursorPos(int x, int y);
void SdlCaptureMouse(bool on);
// Keeps the pointer inside a rectangle of the window's client area (null:
// free).
void SdlConfinePointer(void* backend, const RECT* client_rect);
void SdlShowPointer(bool shown);
// An SDL colour cursor made from the image (null when it cannot be made), the
// shape shown (null: the system arrow) and its release.
void* SdlCreateCursor(const TCursorImage& image);
void SdlSetPointerShape(void* cursor);
void SdlFreeCursor(void* cursor);
void SdlInhibitScreenSaver(bool inhibit);
