// The sprite built-ins: creating, releasing, placing and moving sprites,
// their frame, transparency, rotation and scale animations and the waits for
// them, the drawing order, pasting a sprite into a page, and three
// screen-level built-ins (the update lock, an explicit dirty mark, the
// client size). Their table, kSpriteBuiltins, is one of the dispatcher's
// families (vm/builtin_tables.cpp).
#pragma once

// What the sprite built-ins ask of the window: the client area of the main
// window now. Unset, the client size of the start-up keys answers.
struct TSpriteBuiltinLinks {
  int (*client_width)() = nullptr;
  int (*client_height)() = nullptr;
};
void SetSpriteBuiltinLinks(const TSpriteBuiltinLinks& links);
