// Names that scripts and data give the engine (image, object, sound and pack
// file names, settings folders), of any length and with broken Shift-JIS:
// every fixed-size name buffer they pass through must hold them.
#include <cstring>
#include <string>
#include <vector>

#include "files/pack.h"
#include "files/script_path.h"
#include "fuzz/fuzz_common.h"
#include "graphics/bmp.h"
#include "graphics/capture.h"
#include "graphics/image.h"
#include "graphics/image_file.h"
#include "media/stream_internal.h"
#include "platform/paths.h"
#include "platform/settings.h"
#include "vm/object.h"
#include "vm/script_error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzSetUp();
  static bool once = false;
  if (!once) {
    once = true;
    ImgUseMemoryFiles();
    ImgMemFileSet("a_.bmp", {'B', 'M'});
    ImgMemFileSet("a.png", {0x89, 'P', 'N', 'G'});
    SetScriptErrorEcho(false);
  }
  // The name in a buffer of exactly its length plus the terminator.
  std::vector<char> name(data, data + strnlen(reinterpret_cast<const char*>(data), size));
  name.push_back('\0');
  const char* n = name.data();

  char base[kImgNameMax], ext[256];
  ImgSplitName(n, base, ext);
  char out[kImgNameMax];
  (void)ImgResolveName(n, out);
  ImgForgetResolvedName();
  (void)IsAlphaImageName(n);
  (void)BmpResolveAlphaName(n, out);
  (void)ObjectNameOf(n);
  ClearScriptErrorLog();
  char sound[kSoundNameMax];
  CopySoundName(sound, n);
  (void)PackFileExists(n);
  (void)GetPackFileSize(n);
  char where[kPackPathMax];
  (void)LocatePackFile(n, where);
  std::string os;
  (void)PackNameToOsPath(n, &os);
  (void)SjisToOsPath(n, &os);
  std::string sjis;
  (void)OsNameToSjis(std::string(n), &sjis);
  (void)SettingsValidFolderName(n);
  // A script's file name passes only as a plain relative name: never one
  // that starts at a root or climbs with "..".
  // Checked on the OS path it becomes.
  std::string rel;
  if (ScriptNameIsRelative(n) && SjisToOsPath(n, &rel)) {
    if (rel.empty() || rel[0] == '/') __builtin_trap();
    size_t start = 0;
    for (;;) {
      const size_t end = rel.find('/', start);
      const std::string part = rel.substr(start, end == std::string::npos ? std::string::npos : end - start);
      if (part == "." || part == "..") __builtin_trap();
      if (end == std::string::npos) break;
      start = end + 1;
    }
  }
  // A capture's name from any prefix fits its buffer and keeps no separator.
  char capture[260];
  CaptureFileName(capture, n);
  if (strlen(capture) > 259) __builtin_trap();
  CaptureRememberFolder(n);
  if (strlen(CaptureFolder()) > 259) __builtin_trap();
  return 0;
}
