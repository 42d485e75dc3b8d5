#include "shell/startup.h"

#include <cstdio>
#include <cstring>

#include "files/crc.h"
#include "files/msgbox.h"
#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/exit.h"
#include "platform/random.h"

int OvraniMain(int argc, char** argv) {
  bool headless = false;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--headless") == 0) headless = true;
  }
  PlatformSelectBackend(headless ? TBackend::Headless : TBackend::Sdl);
  SRand(timeGetTime());
  CrcInitTables();
  if (!HasMmx()) {
    MsgBoxError("システム要件を満たしていません。\nＭＭＸ対応ＣＰＵが必須となっております。");
    ProcessExit(-1);
  }
  ProcessExit(0);
}
