/*
 * Archives are made in two stages: PlanArchive checks the sources, sorts them by key and fixes
 * each offset and size, then HeadAndIndex serialises that plan and the data follows in plan order.
 * BuildArchive and WriteArchive share both stages and differ only in whether the bytes go to a
 * string or to a file. A source with an empty os_path supplies its bytes from memory. File sizes
 * are taken while planning but the data is read later, so both writers fail when a file yields
 * fewer bytes than planned.
 */
#include "tools/lib/arcpack.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "files/archive.h"
#include "files/pack.h"
#include "files/sjis.h"
#include "platform/codec.h"

namespace {

void PutLe32(std::string* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// The low half goes first, so the eight bytes together are one little-endian value.
void PutLe64(std::string* out, uint64_t v) {
  PutLe32(out, static_cast<uint32_t>(v));
  PutLe32(out, static_cast<uint32_t>(v >> 32));
}

bool SourceSize(const TArcSource& s, uint64_t* size, std::string* error) {
  if (s.os_path.empty()) {
    *size = s.bytes.size();
    return true;
  }
  struct stat st;
  // stat follows symbolic links, so a link to a regular file is accepted here, while a folder or a
  // device is refused.
  if (stat(s.os_path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    *error = "cannot read " + s.os_path;
    return false;
  }
  *size = static_cast<uint64_t>(st.st_size);
  return true;
}

// The head and index for a plan.
std::string HeadAndIndex(int version, const std::vector<TArcPlanned>& plan, uint64_t total) {
  std::string out;
  const char* magic = version == 1 ? kArcMagicV1 : version == 2 ? kArcMagicV2 : kArcMagicV3;
  out.append(magic, kArcMagicSize);
  // The magic and these three words must add up to kArcHeaderSize, because PlanArchive starts its
  // offsets from that constant.
  PutLe32(&out, static_cast<uint32_t>(plan.size()));
  PutLe32(&out, 0);
  PutLe32(&out, 0);
  for (const TArcPlanned& e : plan) {
    if (version == 3) {
      PutLe64(&out, e.key);
    } else {
      PutLe32(&out, static_cast<uint32_t>(e.key));
    }
    PutLe32(&out, e.offset);
    // Records take 8, 12 or 16 bytes for versions 1, 2 and 3, the same figures PlanArchive uses.
    // Version 1 stores no size, so an entry's end shows only in the next record's offset.
    if (version != 1) PutLe32(&out, e.size);
  }
  // Version 1 closes the index with the end of the data; its key is unused.
  if (version == 1) {
    PutLe32(&out, 0);
    PutLe32(&out, static_cast<uint32_t>(total));
  }
  return out;
}

// Copies exactly the planned size: bytes added to the file since planning are left out, and a file
// that shrank is an error, since the index already written fixes where the next entry starts.
bool CopyFileData(FILE* out, const std::string& os_path, uint64_t size, std::string* error) {
  FILE* in = fopen(os_path.c_str(), "rb");
  if (!in) {
    *error = "cannot open " + os_path;
    return false;
  }
  char buf[65536];
  uint64_t left = size;
  while (left > 0) {
    size_t want = left < sizeof buf ? static_cast<size_t>(left) : sizeof buf;
    size_t n = fread(buf, 1, want, in);
    if (n != want || fwrite(buf, 1, n, out) != n) {
      fclose(in);
      *error = "short copy of " + os_path + " (did it change while packing?)";
      return false;
    }
    left -= n;
  }
  fclose(in);
  return true;
}

bool AddFolder(const std::string& folder, std::vector<TArcSource>* sources, std::string* error) {
  // The names are collected and the folder closed before any recursion, so nested folders don't
  // hold a handle per level. Sorting makes the source order independent of what readdir returns.
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (!dir) {
    *error = "cannot read folder " + folder;
    return false;
  }
  while (dirent* e = readdir(dir)) {
    // This also drops "." and "..", which would otherwise make the recursion endless.
    if (e->d_name[0] != '.') names.emplace_back(e->d_name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  for (const std::string& n : names) {
    std::string path = folder + "/" + n;
    struct stat st;
    // lstat reports a link as itself, so links are neither followed nor added and cannot lead into
    // a loop. An entry that can't be examined is passed over without an error.
    if (lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      if (!AddFolder(path, sources, error)) return false;
    } else if (S_ISREG(st.st_mode)) {
      TArcSource s;
      // Only the bare name is kept, so files of one name in two subfolders pass here and are
      // refused by PlanArchive as a key clash.
      if (!ArcNameFromOs(n, &s.name)) {
        *error = "no Shift-JIS form for the name of " + path;
        return false;
      }
      s.os_path = path;
      sources->push_back(std::move(s));
    }
  }
  return true;
}

}  // namespace

bool ArcNameFromOs(const std::string& os_name, std::string* sjis) { return OsNameToSjis(os_name, sjis); }

bool PlanArchive(int version, const std::vector<TArcSource>& sources, std::vector<TArcPlanned>* plan,
                 uint64_t* total_size, std::string* error) {
  if (version < 1 || version > 3) {
    *error = "the version must be 1, 2 or 3";
    return false;
  }
  plan->clear();
  std::vector<uint64_t> sizes(sources.size());
  for (size_t i = 0; i < sources.size(); ++i) {
    // In Shift-JIS the second byte of a character can be 0x5C, the backslash, so a plain byte
    // search would refuse good names. The length test refuses an embedded NUL, at which the key
    // functions' C string would end.
    const std::string& name = sources[i].name;
    // The engine's lookups never find a name with a folder part, a drive or
    // a parent in it, so such an entry could never be read.
    if (name.empty() || SjisStrChr(name.c_str(), '\\') || SjisStrChr(name.c_str(), '/') ||
        SjisStrChr(name.c_str(), ':') || SjisStrStr(name.c_str(), "..") || strlen(name.c_str()) != name.size()) {
      *error = "not a bare file name: " + name;
      return false;
    }
    if (!SourceSize(sources[i], &sizes[i], error)) return false;
    uint64_t key = version == 3 ? ArcKey64(name.c_str()) : ArcKey32(name.c_str());
    // Offset and size are filled in after sorting; the last field keeps the link to the source,
    // whose position no longer matches the plan's.
    plan->push_back({key, 0, 0, i});
  }
  std::sort(plan->begin(), plan->end(), [](const TArcPlanned& a, const TArcPlanned& b) { return a.key < b.key; });
  // Sorting has put equal keys side by side, so comparing neighbours finds every clash.
  for (size_t i = 1; i < plan->size(); ++i) {
    if ((*plan)[i].key == (*plan)[i - 1].key) {
      *error = "two entries with one key: " + sources[(*plan)[i - 1].source].name + " and " +
               sources[(*plan)[i].source].name;
      return false;
    }
  }
  const uint64_t record = version == 1 ? 8 : version == 2 ? 12 : 16;
  // The data starts right after the index. Three entries need 3 * 12 = 36 index bytes in version
  // 2, but 4 * 8 = 32 in version 1 because of its closing record.
  uint64_t offset = kArcHeaderSize + record * (plan->size() + (version == 1 ? 1 : 0));
  for (TArcPlanned& e : *plan) {
    // A value too large for these casts also drives the 64-bit offset past the limit, so the plan
    // is refused before the cut value is used.
    e.offset = static_cast<uint32_t>(offset);
    e.size = static_cast<uint32_t>(sizes[e.source]);
    offset += sizes[e.source];
    if (offset > 0xFFFFFFFFull) {
      *error = "the data does not fit in 32-bit offsets";
      return false;
    }
  }
  if (version != 1 && plan->empty()) {
    *error = "an archive of version 2 or 3 needs at least one entry";
    return false;
  }
  *total_size = offset;
  return true;
}

bool BuildArchive(int version, const std::vector<TArcSource>& sources, std::string* out, std::string* error) {
  std::vector<TArcPlanned> plan;
  uint64_t total;
  if (!PlanArchive(version, sources, &plan, &total, error)) return false;
  // The archive grows in a local string, so the caller's string is untouched on failure.
  std::string bytes = HeadAndIndex(version, plan, total);
  for (const TArcPlanned& e : plan) {
    const TArcSource& s = sources[e.source];
    if (s.os_path.empty()) {
      bytes += s.bytes;
    } else {
      FILE* in = fopen(s.os_path.c_str(), "rb");
      if (!in) {
        *error = "cannot open " + s.os_path;
        return false;
      }
      std::string data(e.size, '\0');
      size_t n = fread(data.data(), 1, data.size(), in);
      fclose(in);
      if (n != data.size()) {
        *error = "short read of " + s.os_path;
        return false;
      }
      bytes += data;
    }
  }
  *out = std::move(bytes);
  return true;
}

bool WriteArchive(int version, const std::vector<TArcSource>& sources, const std::string& os_path,
                  std::string* error) {
  std::vector<TArcPlanned> plan;
  uint64_t total;
  if (!PlanArchive(version, sources, &plan, &total, error)) return false;
  const std::string temp = os_path + ".part";
  FILE* out = fopen(temp.c_str(), "wb");
  if (!out) {
    *error = "cannot write " + temp;
    return false;
  }
  std::string head = HeadAndIndex(version, plan, total);
  bool ok = fwrite(head.data(), 1, head.size(), out) == head.size();
  for (size_t i = 0; ok && i < plan.size(); ++i) {
    const TArcSource& s = sources[plan[i].source];
    if (s.os_path.empty()) {
      ok = fwrite(s.bytes.data(), 1, s.bytes.size(), out) == s.bytes.size();
      if (!ok) *error = "cannot write " + temp;
    } else {
      ok = CopyFileData(out, s.os_path, plan[i].size, error);
    }
  }
  // Data is forced to disk before the rename; otherwise a crash could leave the final name on an
  // incomplete file. An error message set earlier is kept.
  if (fflush(out) != 0 || fsync(fileno(out)) != 0) {
    if (ok) *error = "cannot write " + temp;
    ok = false;
  }
  // fclose stands first in the test so that the file is closed even after a failure.
  if (fclose(out) != 0 && ok) {
    *error = "cannot write " + temp;
    ok = false;
  }
  if (ok && rename(temp.c_str(), os_path.c_str()) != 0) {
    *error = "cannot rename " + temp + " to " + os_path;
    ok = false;
  }
  if (!ok) unlink(temp.c_str());
  return ok;
}

bool AddFolderSources(const std::string& os_folder, std::vector<TArcSource>* sources, std::string* error) {
  return AddFolder(os_folder, sources, error);
}
