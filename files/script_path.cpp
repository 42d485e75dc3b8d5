/*
 * Turns the name a script gives for a file into an OS path and decides whether that place may be
 * written. ScriptGamePath drives the steps: the text is vetted first, then converted, resolved in
 * the game's folder, and the result is tested against the roots. WritableRoots builds its list
 * afresh on each call, so a changed save or current folder counts at once.
 */
#include "files/script_path.h"

#include "files/pack_internal.h"
#include "files/save_folder.h"
#include "files/sjis.h"
#include "platform/paths.h"

namespace {

void AddSjisFolder(const char* sjis, std::vector<std::string>* out) {
  std::string os;
  if (sjis && *sjis && SjisToOsPath(sjis, &os)) out->push_back(os);
}

}  // namespace

bool ScriptNameIsRelative(const char* sjis) {
  if (!sjis || !*sjis) return false;
  if (sjis[0] == '\\' || sjis[0] == '/') return false;
  // The parts between separators, a two-byte character taken whole (its
  // trail byte may be 0x5C).
  std::string part;
  for (const char* p = sjis;;) {
    const bool end = *p == '\0';
    if (end || *p == '\\' || *p == '/') {
      // The terminator closes a part just as a separator does, so "a\.." is refused on its last
      // part. Only exact matches count: "..." passes.
      if (part == "." || part == "..") return false;
      if (end) break;
      part.clear();
      ++p;
      continue;
    }
    if (*p == ':') return false;
    const char* next = SjisNextChar(p);
    part.append(p, next);
    p = next;
  }
  return true;
}

std::vector<std::string> WritableRoots() {
  std::vector<std::string> roots;
  roots.push_back(ScriptGameFolder());
  AddSjisFolder(GetSaveBaseFolder(), &roots);
  char folder[260];
  // One buffer serves both lookups, since AddSjisFolder stores its own converted string before the
  // second call overwrites it.
  if (GetSpecialFolder(nullptr, kCsidlPersonal, folder)) AddSjisFolder(folder, &roots);
  if (GetSpecialFolder(nullptr, kCsidlDesktopDirectory, folder)) AddSjisFolder(folder, &roots);
  return roots;
}

bool OsPathIsWritable(const std::string& osPath) { return OsPathInsideRoots(osPath, WritableRoots()); }

std::string ScriptGameFolder() { return GetSaveFolderCurrent().empty() ? OsStartFolder() : GetSaveFolderCurrent(); }
std::string ScriptGameFolderText() { return OsPathToSjisText(ScriptGameFolder()); }

bool ScriptGamePath(const char* sjis, std::string* osPath) {
  std::string rel;
  if (!ScriptNameIsRelative(sjis) || !SjisToOsPath(sjis, &rel)) return false;
  // The resolved path is tested, not the name, because a harmless-looking name can pass through a
  // link. On refusal *osPath stays untouched.
  const std::string path = ResolveCaseFree(rel, ScriptGameFolder());
  if (!OsPathIsWritable(path)) return false;
  *osPath = path;
  return true;
}
