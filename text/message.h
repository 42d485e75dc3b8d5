// The message window's state as the rest of the engine sees it.
#pragma once

// Whether the message window is open; the save snapshot stores it.
int IsMessageWindowOpen();
// The open and close paths of the window set it.
void SetMessageWindowOpen(int open);
// The engine-reset step of the message window: the window-open flag clears.
void ResetMessageWindow();
