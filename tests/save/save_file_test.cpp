// The save file: a golden file typed field by field from the format's
// offsets, the round trip through a reset and a load, the sharing of
// payloads, and a table of damaged files that must restore nothing.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "files/env.h"
#include "files/le_field.h"
#include "graphics/page.h"
#include "media/sound_slots.h"
#include "platform/file_replace.h"
#include "platform/msgbox.h"
#include "save/thumbnail.h"
#include "save/value_codec.h"
#include "save_fixture.h"
#include "text/backlog.h"
#include "text/message.h"

namespace {

// Checks the save writer and loader against each other and against bytes typed by hand. BuildGame
// sets up a game, TakeSaveSnapshot fixes it, WriteSaveFile puts it on disk, and Golden spells out
// the same file from plain offsets, so a change to one of BuildGame and Golden needs the matching
// change in the other. Loading runs from SaveState().load_path through LoadSaveFile, after which
// pointers and counts show whether shared payloads are shared again. The damage tests edit a good
// file and compare Fingerprint before and after. Damages repeats Golden's offsets and holds only
// for the file of that game.
constexpr uint32_t kA = 0x0A0A0A0A, kB = 0x0B0B0B0B, kC = 0x0C0C0C0C, kD = 0x0D0D0D0D, kE = 0x0E0E0E0E,
                   kF = 0x0F0F0F0F, kT = 0x70707070;
constexpr const char* kComment = "セーブ1";

// An object with 80 bytes of code, so that saved offsets have room.
std::string Listing() {
  // The length matters both ways: BuildGame points at offsets up to 48, while Damages relies on
  // offset 90 lying outside the code.
  std::string s = ".lines 10\n.entry main\n.func \"$main@GLOBAL\" main\nmain:\n";
  for (int i = 0; i < 40; ++i) s += "    nop.191\n";
  return s + "    ret\n";
}

class SaveFileTest : public SaveTest {
 protected:
  void SetUp() override {
    SaveTest::SetUp();
    Reset();
    PutObject("TEST", Listing());
    object_ = LoadScriptObject("TEST");
  }

  // The game of the golden file: six save-globals (an int, a string, an int
  // array twice, a string array holding one string twice and no string,
  // a float), one thread-local sharing the string, three stack entries (the
  // array again), two frames, a thumbnail, a comment, sound, window, backlog.
  void BuildGame() {
    // The order of these calls is the order of the records in the file, so Golden's table follows
    // it row by row.
    SetGlobal(kA, IntValue(5));
    SetGlobal(kB, StringValue("hi"));
    TString* hi = Global(kB)->s;
    TArray* arr = NewArray(kTypeIntArray, 1, 1, 3);
    for (int i = 0; i < 3; ++i) ArrayInts(arr)[i] = i + 1;
    SetGlobal(kC, ArrayValue(arr));
    // References are counted by hand. The array ends up in kC, kD and on the stack, so its count
    // reaches 3, the number the load test expects.
    ++arr->count;
    SetGlobal(kD, ArrayValue(arr));
    TArray* sa = NewArray(kTypeStringArray, 1, 1, 3);
    TString* x = NewStringZ("x");
    // Two slots hold one string and the third stays null, which covers both a shared element and
    // the 0xFFFFFFFF written for no string.
    ArrayStrings(sa)[0] = x;
    ArrayStrings(sa)[1] = x;
    ++x->count;
    SetGlobal(kE, ArrayValue(sa));
    TValue f{};
    f.type = kTypeFloat;
    f.f = 1.5f;
    SetGlobal(kF, f);
    TThread* m = Main();
    TValue* t = AppendVariable(&m->locals);
    *t = TValue{};
    t->hash = kT;
    t->type = kTypeString;
    t->scope = kScopeThread;
    // The thread-local uses the string of kB itself, not a copy, so the file must hold "hi" once.
    t->s = hi;
    ++hi->count;
    // The thread is made current before the pushes. Its stack already has one entry, so 42 lands
    // at index 1 and the array at index 2.
    SetCurrentThread(m);
    PushInt(42);
    ++arr->count;
    TValue av = ArrayValue(arr);
    PushValue(&av);
    uint8_t* code = object_->code;
    // Code pointers are set as code plus an offset, and those offsets, here 20 and 30, are what
    // Golden expects in the file.
    TFrame& f0 = m->frames[0];
    f0.ip = code + 20;
    f0.locals_base = 1;
    f0.count = 2;
    f0.line = 4;
    f0.decide_target = code + 30;
    // The innermost frame's count must equal the number of stack entries, here 3. A locals_base
    // equal to that count is still valid; Damages uses 4 as the first bad value.
    TFrame& f1 = m->frames[1];
    f1 = TFrame{};
    f1.ip = code + 40;
    f1.locals_base = 3;
    f1.count = 3;
    f1.discard = 1;
    f1.line = 7;
    f1.break_target = code + 44;
    f1.return_override = code + 48;
    for (TFrame* fr : {&f0, &f1}) {
      fr->code = code;
      fr->code_size = static_cast<uint32_t>(object_->code_size);
    }
    // depth is the index of the innermost frame, so 1 means two frames.
    m->depth = 1;
    // Called again because the frames and the depth were changed by hand since the first call.
    SetCurrentThread(m);
    TPage* page = PageCreate32(4, 2, 0);
    for (int y = 0; y < 2; ++y) {
      for (int px = 0; px < 4; ++px) {
        uint8_t* p = PageRow(page, y) + 4 * px;
        // Blue changes with column and row, green with the column only and red with the row only,
        // so a wrong cell or a swapped channel changes the result.
        p[0] = static_cast<uint8_t>(10 * px + y);
        p[1] = static_cast<uint8_t>(100 + px);
        p[2] = static_cast<uint8_t>(200 + 7 * y);
        // Golden does not set the fourth byte of a thumbnail pixel, so this value must not reach
        // the file.
        p[3] = 0xEE;
      }
    }
    CaptureSaveThumbnail(page, 2, 1);
    PageFree(page, 1);
    // The music slot as a playing music leaves it (without a stream here).
    strcpy(SoundSlots().music.name, "bgm01.ogg");
    SoundSlots().music.volume = 800;
    SetSaveComment(kComment);
    SetMessageWindowOpen(1);
    // An item is its text, a NUL and a two-byte length that counts everything: 3 + 1 + 2 = 6. The
    // newest item ends at the very end of the buffer, so its length can be found from there.
    static const uint8_t item[] = {'a', 'b', 'c', 0, 6, 0};
    memcpy(GetBacklogBuffer() + kBacklogSize - 6, item, 6);
    SaveState().save_enabled = SaveState().save_menu_enabled = 1;
  }

  // The golden file, from the format's offsets alone.
  std::string Golden() {
    // The parts follow each other without gaps: thumbnail at 42336, frames at 42344, records at
    // 42680, blob at 42840, end at 42941.
    const size_t thumb = 42336, frames = thumb + 8, records = frames + 2 * 168, blob = records + 16 * 10;
    TBytes e(blob + 101);
    e.Text(0, "OvraniSavV1.105").Text(16, kComment);
    // In order: depth, thumbnail width and height, the counts of globals, thread-locals and stack
    // entries, and the blob size.
    e.U32(528, 1).U32(532, 2).U32(536, 1).U32(540, 6).U32(544, 1).U32(548, 3).U32(552, 101);
    e.Text(556, "bgm01.ogg").U32(2092, 800).U32(2332, 1);
    e.Raw(2336 + 40000 - 6, "abc\0\x06\x00", 6);
    // Each thumbnail pixel is the mean of its 2 x 2 cell of the page.
    for (int c = 0; c < 2; ++c) {
      // For the first pixel blue is (0 + 10 + 1 + 11) / 4 = 5, green 402 / 4 = 100 and red 814 / 4
      // = 203. The division drops the remainder.
      int b = 0, g = 0, r = 0;
      for (int y = 0; y < 2; ++y) {
        for (int px = 2 * c; px < 2 * c + 2; ++px) {
          b += 10 * px + y;
          g += 100 + px;
          r += 200 + 7 * y;
        }
      }
      e.b[thumb + 4 * c] = static_cast<uint8_t>(b / 4);
      e.b[thumb + 4 * c + 1] = static_cast<uint8_t>(g / 4);
      e.b[thumb + 4 * c + 2] = static_cast<uint8_t>(r / 4);
    }
    // A frame takes 168 bytes: 128 for the object name, then words for ip, locals_base, count,
    // discard and line, then the targets as code offsets. Targets that are not set stay 0.
    e.Text(frames, "TEST.OVO").U32(frames + 128, 20).U32(frames + 132, 1).U32(frames + 136, 2);
    e.U32(frames + 144, 4).U32(frames + 148, 30);
    size_t f1 = frames + 168;
    e.Text(f1, "TEST.OVO").U32(f1 + 128, 40).U32(f1 + 132, 3).U32(f1 + 136, 3).U32(f1 + 140, 1);
    e.U32(f1 + 144, 7).U32(f1 + 160, 44).U32(f1 + 164, 48);
    // The words are hash, type, a third word and the value. For strings and arrays the third word
    // is the payload's offset in the blob, so kC and kD both say 15. For plain values it is 1
    // among the globals and 3 on the stack. 0x3FC00000 is the bit pattern of 1.5f.
    const uint32_t rec[10][4] = {
        {kA, 0, 1, 5},  {kB, 2, 0, 0}, {kC, 3, 15, 0}, {kD, 3, 15, 0}, {kE, 5, 51, 0}, {kF, 1, 1, 0x3FC00000},
        {kT, 2, 0, 0},  {0, 0, 3, 0},  {0, 0, 3, 42},  {0, 3, 15, 0},
    };
    for (int i = 0; i < 10; ++i) {
      for (int w = 0; w < 4; ++w) e.U32(records + 16 * i + 4 * w, rec[i][w]);
    }
    // A string is a word 1, its own offset, its size with the NUL, and its bytes: 12 + 3 = 15,
    // which is where the array starts. The first word stays 1 even for payloads used several
    // times.
    e.U32(blob, 1).U32(blob + 4, 0).U32(blob + 8, 3).Text(blob + 12, "hi");
    e.U32(blob + 15, 1).U32(blob + 19, 15).U32(blob + 23, 1).U32(blob + 27, 1).U32(blob + 31, 3);
    // An int array has its elements at +20 and a zero word after them, so it takes 24 + 4 * 3 = 36
    // bytes and ends at 51.
    e.U32(blob + 35, 1).U32(blob + 39, 2).U32(blob + 43, 3).U32(blob + 47, 0);
    // In a string array the zero word comes first, so its elements start at +24, here blob + 75.
    e.U32(blob + 51, 1).U32(blob + 55, 51).U32(blob + 59, 1).U32(blob + 63, 1).U32(blob + 67, 3).U32(blob + 71, 0);
    // Elements are blob offsets: both used slots point at the string at 87, and the null slot is
    // all ones.
    e.U32(blob + 75, 87).U32(blob + 79, 87).U32(blob + 83, 0xFFFFFFFFu);
    e.U32(blob + 87, 1).U32(blob + 91, 87).U32(blob + 95, 2).Text(blob + 99, "x");
    return e.Str();
  }

  // What the engine holds of a game, for comparisons before and after.
  std::string Fingerprint() {
    std::ostringstream o;
    auto values = [&o](const TValue* v, int32_t n) {
      for (int32_t i = 0; i < n; ++i) {
        o << v[i].hash << ':' << v[i].type << ':' << v[i].scope << ':';
        if (v[i].type == kTypeString) {
          o << StringText(v[i].s);
        } else if (IsRefType(v[i].type)) {
          // Arrays go in by size and address, so a replaced block counts as a change. This makes
          // the text fit for comparing one running game with itself, not a game before and after a
          // successful load.
          o << v[i].a->dim1 << 'x' << v[i].a->dim2 << 'x' << v[i].a->dim3 << '@' << v[i].a;
        } else {
          o << v[i].i;
        }
        o << ';';
      }
      o << '|';
    };
    const TVarTable* g = GetSaveGlobalTable();
    values(g->v, g->count);
    TThread* m = Main();
    values(m->locals.v, m->locals.count);
    // Just the entries that the innermost frame counts as live are taken.
    values(m->stack, m->frames[m->depth].count);
    o << m->depth << '|';
    for (int k = 0; k <= m->depth; ++k) {
      const TFrame& f = m->frames[k];
      o << static_cast<const void*>(f.ip) << ',' << f.locals_base << ',' << f.count << ',' << f.line << ';';
    }
    const TSaveState& s = SaveState();
    o << s.save_enabled << s.save_menu_enabled << s.snapshot_taken << s.just_loaded << GetRunState() << '|';
    o << std::string(reinterpret_cast<const char*>(s.header.bytes), sizeof s.header.bytes);
    o << std::string(reinterpret_cast<const char*>(GetBacklogBuffer()), kBacklogSize);
    // load_path is part of the text, so a test that changes it must put it back before comparing.
    o << std::string(s.thumbnail.begin(), s.thumbnail.end()) << s.load_path;
    return o.str();
  }

  // Returns the bytes the writer produced, not those of Golden(). It uses EXPECT because ASSERT
  // needs a function that returns void.
  std::string WriteGolden() {
    BuildGame();
    TakeSaveSnapshot();
    EXPECT_TRUE(WriteSaveFile(Os("savedata/ovrani_0001.sav")));
    return ReadOs("savedata/ovrani_0001.sav");
  }

  void TearDown() override {
    SoundSlots() = TSoundSlots{};
    SaveTest::TearDown();
  }

  TScriptObject* object_ = nullptr;
};

TEST_F(SaveFileTest, WriterProducesTheGoldenFile) {
  std::string file = WriteGolden();
  std::string golden = Golden();
  // The sizes are asserted first so that the loop cannot index past the shorter string.
  ASSERT_EQ(file.size(), golden.size());
  for (size_t i = 0; i < golden.size(); ++i) {
    ASSERT_EQ(static_cast<uint8_t>(file[i]), static_cast<uint8_t>(golden[i])) << "byte " << i;
  }
  // 42,336 + 4wh + 168 (depth + 1) + 16 (three counts) + blob size.
  EXPECT_EQ(file.size(), 42336u + 4 * 2 * 1 + 168 * 2 + 16 * 10 + 101);
}

TEST_F(SaveFileTest, SnapshotWriteResetLoadWriteGivesTheSameBytes) {
  std::string first = WriteGolden();
  // Clears the game, so that what is found after the load can come only from the file.
  Reset();
  EXPECT_EQ(GetSaveGlobalTable()->count, 0);
  SaveState().load_path = Os("savedata/ovrani_0001.sav");
  std::string why;
  ASSERT_TRUE(LoadSaveFile(&why)) << why;
  EXPECT_EQ(IsLineRead(), 1);
  EXPECT_EQ(SaveState().save_enabled, 1);
  EXPECT_EQ(SaveState().save_menu_enabled, 1);
  EXPECT_EQ(SaveState().snapshot_taken, 0);
  EXPECT_EQ(GetSavedWindowOpen(), 1);
  EXPECT_EQ(g_cur_thread, Main());
  // The saved depth was 1, so execution continues in the second frame.
  EXPECT_EQ(g_cur_frame, &Main()->frames[1]);
  EXPECT_EQ(memcmp(GetBacklogBuffer() + kBacklogSize - 6, "abc\0\x06\x00", 6), 0);
  // Arrays shared when saved are one block again, strings too.
  TArray* c = Global(kC)->a;
  EXPECT_EQ(Global(kD)->a, c);
  EXPECT_EQ(Main()->stack[2].a, c);
  // The file stores 1 for each payload, so the loader has to count the references itself: kC, kD
  // and the stack entry.
  EXPECT_EQ(c->count, 3);
  ArrayInts(c)[1] = 77;
  EXPECT_EQ(ArrayInts(Global(kD)->a)[1], 77);
  // Puts the element back to its saved value, because the second file is compared with the first
  // byte for byte.
  ArrayInts(c)[1] = 2;
  TString** e = ArrayStrings(Global(kE)->a);
  EXPECT_EQ(e[0], e[1]);
  EXPECT_EQ(e[2], nullptr);
  EXPECT_EQ(Main()->locals.v[0].s, Global(kB)->s);
  // The record has no room for a string's scope, since that word holds the blob offset; the loader
  // must set it for thread-locals.
  EXPECT_EQ(Main()->locals.v[0].scope, kScopeThread);
  EXPECT_EQ(Global(kF)->f, 1.5f);
  // A save before the next save point is refused: the counts are 0.
  EXPECT_FALSE(WriteSaveFile(Os("savedata/refused.sav")));
  EXPECT_FALSE(Exists("savedata/refused.sav"));
  // The script reopens its window at the start event; the next save point
  // then writes the game exactly as it was.
  SetMessageWindowOpen(GetSavedWindowOpen());
  TakeSaveSnapshot();
  ASSERT_TRUE(WriteSaveFile(Os("savedata/ovrani_0002.sav")));
  EXPECT_EQ(ReadOs("savedata/ovrani_0002.sav"), first);
}

TEST_F(SaveFileTest, TheSnapshotKeepsTheGameAsItWasAtTheSavePoint) {
  BuildGame();
  TakeSaveSnapshot();
  // One change is made inside a payload and one replaces a value, so a snapshot that kept only
  // pointers to arrays would fail here.
  ArrayInts(Global(kC)->a)[0] = 1000;
  SetGlobal(kA, IntValue(6));
  ASSERT_TRUE(WriteSaveFile(Os("savedata/a.sav")));
  std::string file = ReadOs("savedata/a.sav");
  EXPECT_EQ(file, Golden());
}

TEST_F(SaveFileTest, WithoutAThumbnailNoThumbnailBytes) {
  BuildGame();
  CaptureSaveThumbnail(nullptr, 0, 0);
  TakeSaveSnapshot();
  ASSERT_TRUE(WriteSaveFile(Os("savedata/a.sav")));
  std::string file = ReadOs("savedata/a.sav");
  std::string golden = Golden();
  // Removes the 8 thumbnail bytes right after the header; width and height become 0 to match.
  golden.erase(42336, 8);
  TBytes g;
  g.b.assign(golden.begin(), golden.end());
  g.U32(532, 0).U32(536, 0);
  EXPECT_EQ(file, g.Str());
}

TEST_F(SaveFileTest, DepthThreeWritesFourFrames) {
  BuildGame();
  TThread* m = Main();
  for (int k = 2; k <= 3; ++k) {
    m->frames[k] = m->frames[1];
    m->frames[k].line = 10 + k;
  }
  m->depth = 3;
  SetCurrentThread(m);
  TakeSaveSnapshot();
  ASSERT_TRUE(WriteSaveFile(Os("savedata/a.sav")));
  std::string file = ReadOs("savedata/a.sav");
  ASSERT_EQ(file.size(), Golden().size() + 2 * 168);
  const auto* p = reinterpret_cast<const uint8_t*>(file.data());
  EXPECT_EQ(LoadLe32(p + 528), 3u);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(std::string(file.data() + 42344 + 168 * k), "TEST.OVO") << k;
  // Offset 144 in a frame is its line; the fourth frame has 10 + 3.
  EXPECT_EQ(LoadLe32(p + 42344 + 168 * 3 + 144), 13u);
}

TEST_F(SaveFileTest, LoadSavePointRunsAgainAndSavesTheSamePosition) {
  // main calls f, whose save point is taken at depth 1; after the load the
  // save point runs again with its argument, and a save then writes the same.
  const std::string listing =
      ".lines 20\n.entry main\n.func \"$main@GLOBAL\" main\n.func \"$f@GLOBAL\" f\n"
      "main:\n    line 1\n    builtin.drop save_point_arm 0\n    builtin.drop save_enable 0\n"
      "    push.i 5\n    set.i int @x\n    call.drop \"$f@GLOBAL\" 0\n    ret\n"
      "f:\n    line 5\n    push.s \"comment\"\n    builtin.drop save_point 1\n"
      "    load int @x\n    builtin.drop 0x10 1\n"
      "    push.i 3\n    builtin.drop save_slot 1\n"
      "    push.i 99\n    set.i int @x\n"
      "    push.i 3\n    builtin.drop load_slot 1\n    push.i 0\n    ret\n";
  PutObject("TEST", listing, 99);
  SetCurrentThread(Main());
  ASSERT_TRUE(StartScriptFile("TEST"));
  // The script saves slot 3 with @x at 5, sets @x to 99 and then asks for slot 3 again. The main
  // loop does not load by itself: it returns kRunLoadGame and leaves the load to its caller.
  ASSERT_EQ(RunMainLoop(), kRunLoadGame);
  std::string first = ReadOs("savedata/ovrani_0003.sav");
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(std::string(first.data() + 16), "comment");
  EXPECT_EQ(LoadLe32(reinterpret_cast<const uint8_t*>(first.data()) + 528), 1u);
  Reset();
  ASSERT_TRUE(LoadSaveFile());
  EXPECT_EQ(RunMainLoop(), kRunLoadGame);
  // The second entry was logged after the load. It is 5 and not 99, so @x came back from the file
  // and the code after the save point ran again.
  EXPECT_EQ(RunLog(), (std::vector<int>{5, 5}));
  EXPECT_EQ(ReadOs("savedata/ovrani_0003.sav"), first);
}

// --- damaged files ---------------------------------------------------------------

struct TDamage {
  const char* what;
  // Edits the bytes of a good file in place and may also change their number.
  std::function<void(TBytes&)> apply;
};

std::vector<TDamage> Damages() {
  const size_t records = 42336 + 8 + 2 * 168, blob = records + 160;
  // Offset of one word of a record; rec(1, 2), for example, is the blob offset of kB's string.
  auto rec = [records](int i, int word) { return records + 16 * i + 4 * word; };
  auto truncate = [](size_t n) { return [n](TBytes& b) { b.b.resize(n); }; };
  auto word = [](size_t at, uint32_t v) { return [at, v](TBytes& b) { b.U32(at, v); }; };
  auto add = [](size_t at, int32_t d) {
    // The sum is unsigned, so adding -1 wraps round to one less.
    return [at, d](TBytes& b) { b.U32(at, LoadLe32(b.b.data() + at) + static_cast<uint32_t>(d)); };
  };
  // Some rows keep the total size right so that a deeper check has to catch them: "stack 0" drops
  // three records and adds their 3 * 16 = 48 bytes to the blob size. Others aim at overflow:
  // 0x10000 * 0x10000 is 0 in 32 bits, so an unguarded product would look small.
  std::vector<TDamage> d = {
      {"empty", truncate(0)},
      {"magic only", truncate(16)},
      {"header cut", truncate(42335)},
      {"header alone", truncate(42336)},
      {"thumbnail cut", truncate(42340)},
      {"frames cut", truncate(42344 + 200)},
      {"records cut", truncate(rec(3, 2))},
      {"blob cut", truncate(blob + 50)},
      {"last byte gone", [](TBytes& b) { b.b.pop_back(); }},
      {"a byte too many", [](TBytes& b) { b.b.push_back(0); }},
      {"other magic", [](TBytes& b) { b.b[14] = '6'; }},
      {"depth + 1", add(528, 1)},
      {"depth - 1", add(528, -1)},
      {"depth 256", word(528, 256)},
      {"depth -1", word(528, 0xFFFFFFFFu)},
      {"thumbnail width + 1", add(532, 1)},
      {"thumbnail height - 1", add(536, -1)},
      {"huge thumbnail", [](TBytes& b) { b.U32(532, 0x7FFFFFFF).U32(536, 0x7FFFFFFF); }},
      {"thumbnail larger than a page", [](TBytes& b) { b.U32(532, 40000).U32(536, 1); }},
      {"negative thumbnail", word(532, 0xFFFFFFFEu)},
      {"globals + 1", add(540, 1)},
      {"globals - 1", add(540, -1)},
      {"thread-locals + 1", add(544, 1)},
      {"stack + 1", add(548, 1)},
      {"stack - 1", add(548, -1)},
      {"stack 0", [](TBytes& b) { b.U32(548, 0).U32(552, LoadLe32(b.b.data() + 552) + 48); }},
      {"blob + 1", add(552, 1)},
      {"blob - 1", add(552, -1)},
      {"string offset at the blob's end", word(rec(1, 2), 101)},
      {"string offset beyond the blob", word(rec(1, 2), 0xFFFFFFF0u)},
      {"array offset inside another record", word(rec(2, 2), 16)},
      {"array read as a float array too", word(rec(3, 1), 4)},
      {"string array slot outside", word(blob + 75, 200)},
      {"string array slot inside a string", word(blob + 79, 90)},
      {"own offset word wrong", word(blob + 19, 14)},
      {"string size beyond the blob", word(blob + 95, 100)},
      {"string size 0", word(blob + 8, 0)},
      {"string without its NUL", [](TBytes& b) { b.b[blob + 14] = 'x'; }},
      {"array dimension 0", word(blob + 23, 0)},
      {"array too large", [](TBytes& b) { b.U32(blob + 23, 0x10000).U32(blob + 27, 0x10000); }},
      {"value type 6", word(rec(0, 1), 6)},
      {"value type -1", word(rec(5, 1), 0xFFFFFFFFu)},
      {"unknown object", [](TBytes& b) { b.Text(42344, "NOPE.OVO"); }},
      {"object name without NUL", [](TBytes& b) { memset(b.b.data() + 42344, 'A', 128); }},
      {"empty object name", [](TBytes& b) { b.b[42344 + 168] = 0; }},
      {"ip outside the code", word(42344 + 128, 100000)},
      {"negative ip", word(42344 + 128, 0xFFFFFFFFu)},
      {"target outside the code", word(42344 + 168 + 160, 90)},
      {"locals base beyond the stack", word(42344 + 132, 4)},
      {"frame count 0", word(42344 + 136, 0)},
      {"innermost count differs", word(42344 + 168 + 136, 2)},
      {"backlog item of 2 bytes", [](TBytes& b) { b.b[2336 + 39998] = 2; }},
      {"backlog item without its NUL", [](TBytes& b) { b.b[2336 + 39997] = 'z'; }},
      {"backlog item with a NUL inside", [](TBytes& b) { b.b[2336 + 39995] = 0; }},
  };
  return d;
}

TEST_F(SaveFileTest, DamagedSavesRestoreNothingAndLeaveTheGameUntouched) {
  std::string good = WriteGolden();
  // The game runs on after its save: a changed value shows it is untouched.
  SetGlobal(kA, IntValue(9));
  SetRunState(kRunOn);
  std::string before = Fingerprint();
  for (const TDamage& d : Damages()) {
    TBytes b;
    b.b.assign(good.begin(), good.end());
    d.apply(b);
    WriteOs("savedata/ovrani_0005.sav", b.Str());
    // The load request refuses it (the outer loop is never asked)...
    EXPECT_FALSE(RequestLoadOf(Os("savedata/ovrani_0005.sav"))) << d.what;
    EXPECT_EQ(Fingerprint(), before) << d.what;
    // ...and the loader itself restores nothing of it.
    std::string saved_path = SaveState().load_path;
    // Sets the path directly to get past the refusal of the request above, so the loader's own
    // checks are tested as well.
    SaveState().load_path = Os("savedata/ovrani_0005.sav");
    std::string why;
    EXPECT_FALSE(LoadSaveFile(&why)) << d.what;
    EXPECT_FALSE(why.empty()) << d.what;
    // Must come before the comparison, because the fingerprint includes the path.
    SaveState().load_path = saved_path;
    EXPECT_EQ(Fingerprint(), before) << d.what;
  }
  // The undamaged file still loads.
  EXPECT_TRUE(RequestLoadOf(Os("savedata/ovrani_0001.sav")));
}

TEST_F(SaveFileTest, EveryPrefixOfAGoodFileIsRefused) {
  std::string good = WriteGolden();
  const auto* data = reinterpret_cast<const uint8_t*>(good.data());
  TParsedSave parsed;
  std::string why;
  ASSERT_TRUE(ParseSaveBytes(data, good.size(), &parsed, &why)) << why;
  // Runs over the lengths from 0 to one byte short of the whole file, which was accepted just
  // before. The parser works on memory, so no file is written for each length.
  for (size_t n = 0; n < good.size(); ++n) ASSERT_FALSE(ParseSaveBytes(data, n, &parsed, &why)) << n;
}

TEST_F(SaveFileTest, AStringSharedByTwoArrayEntriesIsWrittenOnce) {
  // Two arrays share one element string, and one array holds it twice.
  TString* s = NewStringZ("shared");
  TArray* a = NewArray(kTypeStringArray, 1, 1, 2);
  TArray* b = NewArray(kTypeStringArray, 1, 1, 1);
  ArrayStrings(a)[0] = ArrayStrings(a)[1] = ArrayStrings(b)[0] = s;
  // One reference for each of the three slots that hold the string.
  s->count = 3;
  SetGlobal(kA, ArrayValue(a));
  SetGlobal(kB, ArrayValue(b));
  Main()->frames[0].ip = object_->code + 10;
  SaveState().save_enabled = SaveState().save_menu_enabled = 1;
  TakeSaveSnapshot();
  ASSERT_TRUE(WriteSaveFile(Os("savedata/a.sav")));
  std::string file = ReadOs("savedata/a.sav");
  const auto* p = reinterpret_cast<const uint8_t*>(file.data());
  // a: 24 + 8, the string 12 + 7, b: 24 + 4.
  EXPECT_EQ(LoadLe32(p + 552), 32u + 19u + 28u);
  // The blob is the last part of the file, so its start is found by counting back from the end.
  size_t blob = file.size() - (32 + 19 + 28);
  EXPECT_EQ(LoadLe32(p + blob + 24), 32u);
  EXPECT_EQ(LoadLe32(p + blob + 28), 32u);
  // b starts at 51 and its first element is 24 bytes in; it names the same offset 32 as both slots
  // of a.
  EXPECT_EQ(LoadLe32(p + blob + 51 + 24), 32u);
}

TEST_F(SaveFileTest, LoadSaveDisableWritesNothing) {
  BuildGame();
  TakeSaveSnapshot();
  std::string path = folder_ + "/ovrani.env";
  {
    FILE* f = fopen(path.c_str(), "wb");
    fputs("LOADSAVEDISABLE 1\n", f);
    fclose(f);
  }
  // The opener is set first, so that LoadEnvFile takes the name as a plain path.
  SetEnvFileOpener(EnvOpenAsPath);
  LoadEnvFile(path.c_str());
  // Asserted so that the refusal below is known to come from the setting; a snapshot has been
  // taken, so a save would otherwise be possible.
  ASSERT_EQ(GetEnvLoadSaveDisable(), 1);
  EXPECT_FALSE(WriteSaveFile(Os("savedata/a.sav")));
  EXPECT_FALSE(Exists("savedata/a.sav"));
  // This refusal is silent, unlike a write error, which shows a box.
  EXPECT_TRUE(HeadlessBoxes().empty());
}

TEST_F(SaveFileTest, AFileThatCannotBeCreatedIsReportedAndTheSystemFileStillWritten) {
  BuildGame();
  TakeSaveSnapshot();
  ASSERT_EQ(SeenNameAdd("bg01"), 0);
  // The parent folders do not exist, so the file cannot be created.
  EXPECT_FALSE(WriteSaveFile(Os("no/such/folder/a.sav")));
  ASSERT_FALSE(HeadlessBoxes().empty());
  // Looks at the last box, so earlier ones would not disturb the check.
  EXPECT_EQ(HeadlessBoxes().back().text, "ファイルの書き込みでエラーが発生しました");
  EXPECT_TRUE(Exists("savedata/ovrani_system.oss"));
}

}  // namespace
