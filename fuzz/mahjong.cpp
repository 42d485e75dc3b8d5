// The mahjong built-ins on a game state as a loaded save can give it: every
// mahjong script variable comes from the input (any ints; arrays short,
// long or of another type; variables missing), then up to 64 built-in calls
// with arguments from the input run through the dispatcher's rows. Nothing
// may reach outside its tables, loop without end, or leave the wall's counts
// apart from its tiles.
//
// Input: for each variable of the table, one shape byte (bits 0-1: 0 as
// declared, 1 missing, 2 a string, 3 an int array whose length is the next
// byte) and its values, one coded value each (see Value); then calls, a
// byte choosing the built-in and three coded arguments each.
#include <cstring>

#include "files/crc.h"
#include "fuzz/fuzz_common.h"
#include "mahjong/state.h"
#include "mahjong/wall.h"
#include "platform/random.h"
#include "vm/dispatch.h"
#include "vm/thread.h"
#include "vm/value.h"

namespace {

struct TReader {
  const uint8_t* p;
  size_t left;
  uint8_t Byte() {
    if (left == 0) return 0;
    --left;
    return *p++;
  }
  // Small numbers, kinds, tile values, the markers and, for the top
  // quarter, any 32-bit int.
  int32_t Value() {
    uint8_t b = Byte();
    switch (b >> 6) {
      case 0: return b;
      case 1: return 10 + (b & 63) * 6;
      case 2: {
        static const int32_t kMarks[8] = {-1, 600, -2, 373, 150, 151, 999, 40};
        return kMarks[b & 7] + ((b >> 3) & 7) * 10;
      }
      default: {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(Byte()) << (8 * i);
        return static_cast<int32_t>(v);
      }
    }
  }
};

TValue* Define(const TMajVarRow& row) {
  TValue key{};
  key.hash = row.key;
  key.scope = static_cast<int16_t>(row.scope);
  return FindOrAddVariable(&key, nullptr);
}

void DefineVariables(TReader& in) {
  ResetSaveGlobals();
  CreatePersistentTable(1024);
  for (const TMajVarRow& row : kMajVarTable) {
    const uint8_t shape = in.Byte() & 3;
    if (shape == 1) continue;  // missing
    TValue* v = Define(row);
    ReleaseValue(v);
    if (shape == 2) {
      v->type = kTypeString;
      v->s = NewStringZ("x");
      continue;
    }
    if (!row.is_array && shape == 0) {
      v->type = kTypeInt;
      v->i = in.Value();
      continue;
    }
    int count = shape == 3 ? in.Byte() % (row.capacity + 5) + 1 : row.capacity;
    v->type = kTypeIntArray;
    v->a = NewArray(kTypeIntArray, 1, 1, count);
    if (v->a == nullptr) abort();
    for (int i = 0; i < count; ++i) ArrayInts(v->a)[i] = in.Value();
  }
}

void CheckWall() {
  const TMajWall& w = g_maj_wall;
  FuzzCheck(w.size >= 0 && w.size <= kMajWallMax && w.draw >= 0 && w.draw <= (w.size > 0 ? w.size : 0));
  int all[40] = {}, free[40] = {};
  for (int i = w.draw; i < w.size; ++i) {
    FuzzCheck(MajIsTileValue(w.tiles[i]));
    ++all[w.tiles[i] / 10];
    if (w.reserved[i] == 0) ++free[w.tiles[i] / 10];
  }
  FuzzCheck(memcmp(all, w.count_all, sizeof all) == 0 && memcmp(free, w.count_free, sizeof free) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzSetUp();
  static TThread* thread = NewScriptThread(0);
  SetCurrentThread(thread);
  MajResetState();
  MajWallClear();
  SRand(1);
  TReader in{data, size};
  DefineVariables(in);

  size_t families = 0;
  const TBuiltinTable* const* tables = GetBuiltinTables(&families);
  const TBuiltinTable* mahjong = nullptr;
  for (size_t i = 0; i < families; ++i)
    if (strcmp(tables[i]->family, "mahjong") == 0) mahjong = tables[i];
  FuzzCheck(mahjong != nullptr);

  for (int call = 0; call < 64 && in.left > 0; ++call) {
    const TBuiltinDef& def = mahjong->rows[in.Byte() % mahjong->count];
    const int32_t base = g_cur_frame->count;
    for (int i = 0; i < 3; ++i) PushInt(in.Value());
    // The arguments as the dispatcher reads them: the first on top.
    TArgs args{3, 0, base, def.key};
    def.fn(args);
    PopArguments(base, g_cur_frame->count, 1);
    CheckWall();
  }
  FreeGlobalTables();
  return 0;
}
