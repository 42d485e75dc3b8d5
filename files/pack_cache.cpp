// The copy cache: when the game runs from a slow drive, each data archive is
// copied once into the fast-read folder and mounted from there (the fast-read
// folder is the pack prefix then). A copy is renewed when its original is
// newer and dropped when the original can no longer be opened.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "files/msgbox.h"
#include "files/pack.h"
#include "files/pack_internal.h"
#include "files/save_folder.h"
#include "files/sjis.h"
#include "platform/clock.h"
#include "platform/paths.h"

namespace {

int g_discard_cache = 0;

// Windows file times are rounded on some file systems; a source counts as
// newer only beyond this margin (100 ns units).
constexpr uint64_t kNewerMargin = 2500;
constexpr int kOpenRetries = 20;
constexpr uint32_t kOpenRetryMs = 5;

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Copies the open source over `copy` through a temporary file, keeping the
// source's write time as the copy's (as copying a file on Windows does), so
// that an unchanged source is not copied again at the next start.
bool CopyOver(int src, const struct stat& src_st, const std::string& copy) {
  const std::string temp = copy + ".part";
  int out = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) return false;
  char buf[1 << 16];
  off_t pos = 0;
  bool ok = true;
  for (;;) {
    ssize_t n = pread(src, buf, sizeof buf, pos);
    if (n < 0) {
      ok = false;
      break;
    }
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      ssize_t w = write(out, buf + done, static_cast<size_t>(n - done));
      if (w <= 0) {
        ok = false;
        break;
      }
      done += w;
    }
    if (!ok) break;
    pos += n;
  }
  struct timespec times[2] = {src_st.st_atim, src_st.st_mtim};
  if (ok) ok = futimens(out, times) == 0 && fsync(out) == 0;
  if (close(out) != 0) ok = false;
  if (ok) ok = rename(temp.c_str(), copy.c_str()) == 0;
  if (!ok) unlink(temp.c_str());
  return ok;
}

}  // namespace

void SetPackCacheDiscard(int discard) { g_discard_cache = discard; }

int GetFileWriteTime(uint64_t* out, const std::string& os_path) {
  struct stat st;
  if (stat(os_path.c_str(), &st) != 0) {
    *out = 0;
    return -1;
  }
  *out = WindowsFileTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  return 0;
}

void CachePackCopy(const char* name) {
  const char* fast = GetFastReadFolder();
  if (!name || !*name || !fast[0]) return;
  // The copy must stay inside the fast-read folder.
  if (SjisStrChr(name, '\\') || SjisStrChr(name, '/') || SjisStrChr(name, ':') || SjisStrStr(name, "..")) return;
  const std::string arc = std::string(name) + ".arc";
  std::string arc_os, fast_os;
  if (!SjisToOsPath(arc, &arc_os) || !PackNameToOsPath(fast, &fast_os)) return;
  const std::string source = ResolveCaseFree(arc_os, GetSaveFolderCurrent());
  const std::string copy = ResolveCaseFree(arc_os, fast_os);
  if (g_discard_cache) unlink(copy.c_str());

  int src = -1;
  for (int waits = 0;; ++waits) {
    src = open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (src >= 0) break;
    if (!Exists(copy)) return;
    if (waits == kOpenRetries) {
      MsgBoxNotice("[%s]のオリジナルファイルが開けません。キャッシュを消去します", name);
      unlink(copy.c_str());
      return;
    }
    Sleep(kOpenRetryMs);
  }
  struct stat src_st;
  if (fstat(src, &src_st) != 0 || !S_ISREG(src_st.st_mode)) {
    close(src);
    return;
  }
  const uint64_t src_time = WindowsFileTime(src_st.st_mtim.tv_sec, src_st.st_mtim.tv_nsec);
  uint64_t copy_time = 0;
  if (GetFileWriteTime(&copy_time, copy) != 0) {
    MsgBoxNotice("[%s]が新規に作成されました。キャッシュします", name);
    CopyOver(src, src_st, copy);
  } else if (src_time > copy_time + kNewerMargin) {
    MsgBoxNotice("[%s]が更新されました。キャッシュします", name);
    // A stale copy would be mounted before its original: without a fresh
    // one, drop it so the original is used.
    if (!CopyOver(src, src_st, copy)) unlink(copy.c_str());
  }
  close(src);
}
