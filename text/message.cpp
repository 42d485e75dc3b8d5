#include "text/message.h"

namespace {

int g_window_open = 0;

}  // namespace

int IsMessageWindowOpen() { return g_window_open; }
void SetMessageWindowOpen(int open) { g_window_open = open != 0 ? 1 : 0; }
void ResetMessageWindow() { g_window_open = 0; }
