// Which implementation of the platform services runs: the SDL2 one (a real or
// off-screen window, audio device, clipboard) or the headless one that tests
// drive. Chosen once at start; the engine never asks.
#pragma once

enum class TBackend { Headless, Sdl };

void PlatformSelectBackend(TBackend backend);
TBackend PlatformBackend();
