#include "files/script_path.h"

#include <sys/stat.h>

#include <cstdlib>

#include "files/pack_internal.h"
#include "files/save_folder.h"
#include "files/sjis.h"
#include "platform/paths.h"

namespace {

std::string RealPath(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  std::string out = real ? real : "";
  free(real);
  return out;
}

bool Below(const std::string& rootReal, const std::string& real) {
  if (rootReal.empty() || real.empty()) return false;
  if (real == rootReal) return true;
  const std::string prefix = rootReal == "/" ? rootReal : rootReal + "/";
  return real.compare(0, prefix.size(), prefix) == 0;
}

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
  if (GetSpecialFolder(nullptr, kCsidlPersonal, folder)) AddSjisFolder(folder, &roots);
  if (GetSpecialFolder(nullptr, kCsidlDesktopDirectory, folder)) AddSjisFolder(folder, &roots);
  return roots;
}

bool OsPathIsWritable(const std::string& osPath) {
  const size_t slash = osPath.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : osPath.substr(0, slash));
  const std::string name = slash == std::string::npos ? osPath : osPath.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return false;
  const std::string folderReal = RealPath(folder);
  if (folderReal.empty()) return false;
  struct stat st;
  const bool exists = lstat(osPath.c_str(), &st) == 0;
  const std::string fileReal = exists ? RealPath(osPath) : folderReal + "/" + name;
  if (fileReal.empty()) return false;
  for (const std::string& root : WritableRoots()) {
    const std::string rootReal = RealPath(root);
    if (Below(rootReal, folderReal) && Below(rootReal, fileReal)) return true;
  }
  return false;
}

std::string ScriptGameFolder() { return GetSaveFolderCurrent().empty() ? OsStartFolder() : GetSaveFolderCurrent(); }
std::string ScriptGameFolderText() { return OsPathToSjisText(ScriptGameFolder()); }

bool ScriptGamePath(const char* sjis, std::string* osPath) {
  std::string rel;
  if (!ScriptNameIsRelative(sjis) || !SjisToOsPath(sjis, &rel)) return false;
  const std::string path = ResolveCaseFree(rel, ScriptGameFolder());
  if (!OsPathIsWritable(path)) return false;
  *osPath = path;
  return true;
}
