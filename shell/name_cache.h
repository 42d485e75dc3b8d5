// The box a development start shows while it reads its packs: a modeless
// dialog made from the template "NAMECACHE", centred on the screen.
#pragma once
#include "platform/dialog.h"

// Destroys a box still open first; then makes the box (owned by `parent`,
// null for none), shows it and pumps messages. 0, or -1 when it cannot be made.
int ShowNameCache(HWND parent, const char* template_name);
// Destroys the box and pumps messages: 1 when none was open, else 0.
int CloseNameCache();
// The box's procedure: WM_INITDIALOG centres it on the screen, WM_COMMAND
// ends it with the command's id; both are claimed, nothing else is.
INT_PTR NameCacheProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
