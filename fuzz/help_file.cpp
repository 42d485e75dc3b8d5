// HELP_FILE texts of any kind: what OpenHelpFile would hand to the opener is
// an http, https or mailto address, or an existing file that really lies in
// the game's folder (links followed), never anything else.
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files/save_folder.h"
#include "fuzz/fuzz_common.h"
#include "platform/paths.h"
#include "shell/menu_commands.h"

namespace {

std::string g_game;

void MakeGame() {
  g_game = std::string(FuzzPrivateFolder()) + "/game";
  OsMakeFolders(g_game + "/Manual");
  if (FILE* f = fopen((g_game + "/Manual/Index.html").c_str(), "wb")) fclose(f);
  if (FILE* f = fopen((g_game + "/readme.txt").c_str(), "wb")) fclose(f);
  // A link out of the folder, and one to a file inside it.
  symlink("/etc", (g_game + "/out").c_str());
  symlink((g_game + "/readme.txt").c_str(), (g_game + "/in").c_str());
}

bool Inside(const std::string& path) {
  char base[PATH_MAX], real[PATH_MAX];
  if (!realpath(g_game.c_str(), base) || !realpath(path.c_str(), real)) return false;
  size_t n = strlen(base);
  struct stat st;
  return strncmp(real, base, n) == 0 && real[n] == '/' && stat(real, &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzSetUp();
  if (g_game.empty()) MakeGame();
  SetSaveFolderCurrent(g_game);
  std::string text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
  std::string target;
  if (!ResolveHelpTarget(text.c_str(), &target)) return 0;
  FuzzCheck(!target.empty());
  for (char c : target) FuzzCheck(static_cast<unsigned char>(c) >= 0x20);
  bool address = strncasecmp(target.c_str(), "http://", 7) == 0 || strncasecmp(target.c_str(), "https://", 8) == 0 ||
                 strncasecmp(target.c_str(), "mailto:", 7) == 0;
  FuzzCheck(address || Inside(target));
  FuzzCheck(target[0] != '-');
  return 0;
}
