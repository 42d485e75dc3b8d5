#include "platform/sdl/sdl_link.h"

bool SdlEnsureVideo() {
  if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
  // Signals keep their ordinary meaning: a terminated run ends at once and
  // counts as an abnormal end, instead of waiting on a question nobody may
  // be there to answer.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}
