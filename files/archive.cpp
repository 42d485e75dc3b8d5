/*
 * Turns entry names into case-free hash keys and loads an archive's index into a TPack. The reader
 * checks the head, picks one of three record layouts by the magic, bounds the index by the file's
 * length, then decodes it into 32-bit or 64-bit entries. It finally compares the end of the data
 * with the file's length. Only the head and index are read; the entries' data stays on disk.
 */
#include "files/archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "files/crc.h"
#include "files/sjis.h"

const char kArcMagicV1[kArcMagicSize] = "OvraniArcV1.000";
const char kArcMagicV2[kArcMagicSize] = "OvraniArcV2.000";
const char kArcMagicV3[kArcMagicSize] = "OvraniArcV3.000";

namespace {

// SjisToLower edits in place, so it is given a copy and the caller's name stays as it was.
std::string LowerCopy(const char* name) {
  std::string text(name);
  SjisToLower(text.data());
  return text;
}

// Built byte by byte, so neither the host's byte order nor the alignment of p matters. The bytes
// 34 00 00 00 give 52.
uint32_t Le32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

uint64_t Le64(const unsigned char* p) {
  return static_cast<uint64_t>(Le32(p)) | (static_cast<uint64_t>(Le32(p + 4)) << 32);
}

// Reads exactly n bytes at `offset`; false on a short read.
bool ReadAt(int fd, void* data, size_t n, uint64_t offset) {
  auto* out = static_cast<unsigned char*>(data);
  while (n > 0) {
    // pread may return fewer bytes than asked, so the loop goes on from where it stopped. A result
    // of 0 is the end of the file and counts as failure.
    ssize_t r = pread(fd, out, n, static_cast<off_t>(offset));
    if (r <= 0) return false;
    out += r;
    n -= static_cast<size_t>(r);
    offset += static_cast<uint64_t>(r);
  }
  return true;
}

TArcRead Damage(std::string* why, const char* text) {
  if (why) *why = text;
  return TArcRead::Damaged;
}

}  // namespace

// Lower-casing first gives "A.PNG" and "a.png" the same key.
uint32_t ArcKey32(const char* name) { return Crc32String(LowerCopy(name).c_str()); }

uint64_t ArcKey64(const char* name) { return Crc64String(LowerCopy(name).c_str()); }

TArcRead ReadArchiveIndex(const std::string& os_path, TPack* pack, std::string* why) {
  // Cleared before the open, so a failed call cannot leave the index of an earlier one behind.
  pack->has_index = false;
  pack->index.clear();
  pack->index3.clear();
  int fd = open(os_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return TArcRead::Missing;
  // Closes the descriptor on every return below.
  struct FdCloser {
    int fd;
    ~FdCloser() { close(fd); }
  } closer{fd};

  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    // A folder of that name is not an archive; the caller tries it as a folder.
    return TArcRead::Missing;
  }
  const uint64_t file_size = static_cast<uint64_t>(st.st_size);

  unsigned char head[kArcHeaderSize];
  if (file_size < kArcHeaderSize || !ReadAt(fd, head, sizeof head, 0)) return Damage(why, "short header");
  TArcHeader header;
  memcpy(header.magic, head, kArcMagicSize);
  header.count = Le32(head + 16);
  header.unused1 = Le32(head + 20);
  header.unused2 = Le32(head + 24);

  int version;
  if (memcmp(header.magic, kArcMagicV1, kArcMagicSize) == 0) {
    version = 1;
  } else if (memcmp(header.magic, kArcMagicV2, kArcMagicSize) == 0) {
    version = 2;
  } else if (memcmp(header.magic, kArcMagicV3, kArcMagicSize) == 0) {
    version = 3;
  } else {
    return Damage(why, "unknown magic");
  }

  // The whole index must lie inside the file before a byte of it is
  // allocated, so a huge count is damage rather than an allocation failure.
  const uint64_t n = header.count;
  // Version 1 stores no sizes: one extra record ends the index, and its offset marks the end of
  // the last entry. Two entries therefore take 3 * 8 = 24 bytes.
  const uint64_t records = version == 1 ? n + 1 : n;
  const uint64_t record_size = version == 1 ? 8 : version == 2 ? 12 : 16;
  const uint64_t index_bytes = records * record_size;
  // The subtraction cannot wrap, since the file is already known to hold the whole head.
  if (index_bytes > file_size - kArcHeaderSize) return Damage(why, "index does not fit in the file");
  std::vector<unsigned char> raw(static_cast<size_t>(index_bytes));
  if (!raw.empty() && !ReadAt(fd, raw.data(), raw.size(), kArcHeaderSize)) return Damage(why, "short index");

  uint64_t end = 0;  // the end of the data
  if (version == 1) {
    std::vector<TArcEntry> index(static_cast<size_t>(n));
    uint32_t offset = Le32(raw.data() + 4);
    for (size_t i = 0; i < n; ++i) {
      const unsigned char* rec = raw.data() + i * 8;
      // The offset field of the following record. With two entries and offsets 52, 60 and 100, the
      // sizes are 8 and 40 and the data ends at 100.
      uint32_t next = Le32(rec + 8 + 4);
      // Without this test the unsigned size next - offset would wrap to a huge number.
      if (next < offset) return Damage(why, "decreasing offsets");
      index[i] = {Le32(rec), offset, next - offset};
      offset = next;
    }
    end = offset;  // the last record's offset
    pack->index = std::move(index);
  } else if (version == 2) {
    std::vector<TArcEntry> index(static_cast<size_t>(n));
    for (size_t i = 0; i < n; ++i) {
      const unsigned char* rec = raw.data() + i * 12;
      index[i] = {Le32(rec), Le32(rec + 4), Le32(rec + 8)};
      // Widened before adding: offset FFFFFFF0 plus size 20 (hex) would wrap to 10 in 32 bits.
      uint64_t stop = static_cast<uint64_t>(index[i].offset) + index[i].size;
      // Takes the furthest end, so the entries need not be stored in index order.
      if (stop > end) end = stop;
    }
    pack->index = std::move(index);
  } else {
    std::vector<TArcEntry3> index(static_cast<size_t>(n));
    for (size_t i = 0; i < n; ++i) {
      const unsigned char* rec = raw.data() + i * 16;
      index[i] = {Le64(rec), Le32(rec + 8), Le32(rec + 12)};
      uint64_t stop = static_cast<uint64_t>(index[i].offset) + index[i].size;
      if (stop > end) end = stop;
    }
    pack->index3 = std::move(index);
  }

  // The byte at end - 1 must exist and nothing may follow it. Every entry
  // ends at or before `end`, so this also keeps every entry inside the file.
  if (end == 0 || end != file_size) {
    // The decoded index was moved into the record before this check, so it has to be emptied
    // again.
    pack->index.clear();
    pack->index3.clear();
    return Damage(why, end > file_size ? "data beyond the end of the file" : "file length differs from the data end");
  }
  // The header, kind and has_index change only once every check has passed. Versions 1 and 2 share
  // a kind, as both fill `index` with 32-bit keys and explicit sizes.
  pack->header = header;
  pack->has_index = true;
  pack->kind = version == 3 ? kPackKindArchive3 : kPackKindArchive;
  return TArcRead::Ok;
}
