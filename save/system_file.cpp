/*
 * Keeps the persistent variables and the registry of seen names in one little-endian file: a
 * header, one record per variable, then the blob the records draw on. Loading checks all the bytes
 * before it fills g_header and the persistent table, and does so only while that table does not
 * exist. Writing encodes copies of the variables and puts the result through the same check before
 * it replaces the file. The seen-name functions work on g_header alone, so a new name reaches the
 * disk with the next WriteSystemFile.
 */
#include "save/system_file.h"

#include <cstring>
#include <vector>

#include "files/crc.h"
#include "files/env.h"
#include "files/le_field.h"
#include "files/save_folder.h"
#include "files/sjis.h"
#include "platform/debug_output.h"
#include "platform/file_replace.h"
#include "platform/paths.h"
#include "save/value_codec.h"
#include "vm/value.h"

namespace {

constexpr int kCountOffset = 16;
constexpr int kBlobSizeOffset = 20;
// The seen keys are 4 bytes each from here on: entry 3 is at 24 + 12 = 36.
constexpr int kSeenOffset = 24;

// Loading, writing and the seen-name functions share this header. In its key list a 0 is a free
// place and ends the list.
TSystemHeader g_header;

void ClearHeader() { memset(&g_header, 0, sizeof g_header); }

// The reason is optional: WriteSystemFile passes null when it checks its own bytes.
bool Fail(std::string* error, const char* why) {
  if (error != nullptr) *error = why;
  return false;
}

}  // namespace

TSystemHeader* GetSystemHeader() { return &g_header; }

bool CheckSystemBytes(const uint8_t* data, size_t size, std::string* error) {
  if (size < static_cast<size_t>(kSystemHeaderSize)) return Fail(error, "shorter than the header");
  if (memcmp(data, kSystemMagic, sizeof kSystemMagic) != 0) return Fail(error, "not a system file");
  int32_t n = LoadLe32s(data + kCountOffset);
  uint32_t blob = LoadLe32(data + kBlobSizeOffset);
  // The sign is tested before n serves as a size, since the casts below would turn a negative
  // count into a huge one.
  if (n < 0) return Fail(error, "negative variable count");
  // The sum is made in 64 bits so that a large count cannot wrap round to a matching length. The
  // match must be exact: extra bytes at the end fail too.
  if (kSystemHeaderSize + int64_t{kValueRecordBytes} * n + blob != static_cast<int64_t>(size))
    return Fail(error, "file length differs from what the header announces");
  TBlobCheck check;
  check.blob = data + kSystemHeaderSize + static_cast<size_t>(kValueRecordBytes) * static_cast<size_t>(n);
  check.size = blob;
  // One check object goes through all the records in file order.
  for (int32_t i = 0; i < n; ++i) {
    if (!CheckValueRecord(data + kSystemHeaderSize + static_cast<size_t>(kValueRecordBytes) * static_cast<size_t>(i),
                          &check, error))
      return false;
  }
  return true;
}

void LoadSystemFile() {
  // The persistent table exists once loaded (GetPersistentTable would make it).
  if (g_persistent_vars.v != nullptr) return;
  // Cleared before the read, so each early return below leaves the seen registry empty.
  ClearHeader();
  std::string bytes;
  bool read = ReadWholeOsFile(SaveFolderOsPath(kSystemFileName), &bytes);
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  std::string why;
  if (!read || bytes.size() < static_cast<size_t>(kSystemHeaderSize)) {
    // First start, or a header cut short: silently nothing.
    CreatePersistentTable(1024);
    return;
  }
  if (!CheckSystemBytes(data, bytes.size(), &why)) {
    OutputDebugStringA("エターナルフラグの読み込みに失敗しました");
    CreatePersistentTable(1024);
    return;
  }
  // The check has tied the count and the blob size to the file's length, so the reads below stay
  // inside `bytes`, which must outlive the restore loop.
  int32_t n = LoadLe32s(data + kCountOffset);
  memcpy(g_header.magic, data, sizeof g_header.magic);
  g_header.count = n;
  g_header.blob_size = LoadLe32(data + kBlobSizeOffset);
  for (int i = 0; i < kSeenNameMax; ++i) g_header.seen[i] = LoadLe32(data + kSeenOffset + 4 * i);
  // The table is asked for with 1,024 places more than the file fills: 10 saved variables ask for
  // 1,034.
  CreatePersistentTable(n + 1024);
  TVarTable* table = GetPersistentTable();
  table->count = n;
  TBlobRestore restore;
  restore.blob = data + kSystemHeaderSize + static_cast<size_t>(kValueRecordBytes) * static_cast<size_t>(n);
  restore.size = g_header.blob_size;
  for (int32_t i = 0; i < n; ++i) {
    RestoreValue(&table->v[i], data + kSystemHeaderSize + static_cast<size_t>(kValueRecordBytes) * static_cast<size_t>(i),
                 &restore, kScopePersistent);
  }
}

bool WriteSystemFile() {
  // With saving disabled, writing nothing counts as success.
  if (GetEnvLoadSaveDisable()) return true;
  TVarTable* table = GetPersistentTable();
  int32_t n = table->v != nullptr ? table->count : 0;
  memcpy(g_header.magic, kSystemMagic, sizeof kSystemMagic);
  g_header.count = n;
  // The registry is the player's too: it is kept even in a game without
  // persistent variables.
  if (n == 0 && g_header.seen[0] == 0) return true;
  std::vector<TValue> copies(static_cast<size_t>(n));
  // The marks are cleared once for the whole table before the first copy, not between copies.
  ClearCopyMarks(table->v, n);
  for (int32_t i = 0; i < n; ++i) CopyValueForSave(&copies[static_cast<size_t>(i)], &table->v[i]);
  TValueSpan span{copies.data(), n};
  // The blob is measured first because the header announces its size and the file buffer is
  // allocated in one piece.
  int64_t blob = SizeBlob(&span, 1);
  int64_t total = kSystemHeaderSize + int64_t{kValueRecordBytes} * n + blob;
  bool ok = false;
  // Beyond 2,147,483,647 bytes nothing is written; control still falls through to the release of
  // the copies.
  if (blob <= 0x7FFFFFFF && total <= 0x7FFFFFFF) {
    g_header.blob_size = static_cast<uint32_t>(blob);
    std::vector<uint8_t> file(static_cast<size_t>(total));
    memcpy(file.data(), g_header.magic, sizeof g_header.magic);
    StoreLe32(file.data() + kCountOffset, static_cast<uint32_t>(n));
    StoreLe32(file.data() + kBlobSizeOffset, g_header.blob_size);
    for (int i = 0; i < kSeenNameMax; ++i) StoreLe32(file.data() + kSeenOffset + 4 * i, g_header.seen[i]);
    uint8_t* records = file.data() + kSystemHeaderSize;
    uint8_t* blob_at = records + static_cast<size_t>(kValueRecordBytes) * static_cast<size_t>(n);
    // Bytes that LoadSystemFile would refuse never replace the existing file.
    if (WriteValues(&span, 1, records, blob_at, g_header.blob_size) &&
        CheckSystemBytes(file.data(), file.size(), nullptr)) {
      OsMakeFolders(SaveFolderOsPath("savedata"));
      ok = ReplaceFile(SaveFolderOsPath(kSystemFileName), file.data(), file.size());
    }
  }
  // Each copy is released by hand, on failure as well, so no return may come between the copying
  // and this loop.
  for (TValue& v : copies) ReleaseValue(&v);
  return ok;
}

uint32_t SeenNameKey(const char* name) {
  char key[260];
  const char* p = name != nullptr ? name : "";
  // Names longer than 259 bytes are cut, so two that differ only after that get the same key.
  size_t n = SjisCutLength(p, sizeof key - 1);
  memcpy(key, p, n);
  key[n] = '\0';
  // Cut at the first "." found by characters.
  if (char* dot = SjisStrChr(key, '.')) *dot = '\0';
  // Case and extension do not count: "Start.ovo" and "START.OVO" both become "start" before the
  // checksum.
  SjisToLower(key);
  return Crc32String(key);
}

int SeenNameTest(const char* name) {
  uint32_t key = SeenNameKey(name);
  for (uint32_t k : g_header.seen) {
    // Keys are added from the front and never removed one by one, so the first free place proves
    // the name absent.
    if (k == 0) return 0;
    if (k == key) return 1;
  }
  return 0;
}

int SeenNameAdd(const char* name) {
  uint32_t key = SeenNameKey(name);
  for (uint32_t& k : g_header.seen) {
    // A name already present and one newly added both answer 0; -1 means that every place holds
    // another key.
    if (k == key) return 0;
    if (k == 0) {
      k = key;
      return 0;
    }
  }
  return -1;
}

// Only the header is cleared; while the persistent table exists, LoadSystemFile still returns at
// once.
void ResetSystemFileForTests() { ClearHeader(); }
