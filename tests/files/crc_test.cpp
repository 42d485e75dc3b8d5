/*
 * Checks the CRC-32 and CRC-64 functions against fixed vectors and zlib, and the scramble
 * functions by undoing them. The scramble tests change a copy in place, reverse it and compare it
 * with the original. Image and script object scrambling each use a key set beforehand through a
 * separate call and kept between calls, so a block comes back only if the same key is in force
 * both times.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "files/crc.h"
#include "files/scramble.h"
#include "platform/random.h"

namespace {

TEST(Crc, KnownVectors) {
  struct { const char* text; uint32_t c32; uint64_t c64; } cases[] = {
      {"123456789", 0xCBF43926u, 0xB86883E6FA710A9Full},
      {"abc", 0x352441C2u, 0xE11E20057089DB01ull},
      {"", 0u, 0ull},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Crc32String(c.text), c.c32) << c.text;
    EXPECT_EQ(Crc64String(c.text), c.c64) << c.text;
  }
  // Reads table entries directly, so a wrong table can be told from a wrong update loop.
  EXPECT_EQ(Crc64TableEntry(1), 0x3C3B78E888D80FE1ull);
  EXPECT_EQ(Crc64TableEntry(255), 0x1416D7A787B7FAA0ull);
}

TEST(Crc, CaseIsKeptAndHighBytesAreUnsigned) {
  EXPECT_NE(Crc32String("ABC"), Crc32String("abc"));
  EXPECT_NE(Crc64String("ABC"), Crc64String("abc"));
  const char sjis[] = "\x83\x5C\x83\x74\x83\x67.ovo";
  // The size leaves out the terminator, where Crc32String stops. As a signed char 0x83 would be
  // -125, while zlib reads it as 131.
  EXPECT_EQ(Crc32String(sjis), static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(sjis), sizeof sjis - 1)));
}

TEST(Crc, ZeroLengthUpdateKeepsValue) {
  EXPECT_EQ(Crc32Update(0x12345678u, "x", 0), 0x12345678u);
  // A negative length counts as nothing to do and must not turn into a huge unsigned size.
  EXPECT_EQ(Crc32Update(0x12345678u, "x", -5), 0x12345678u);
  EXPECT_EQ(Crc64Update(77u, "x", 0), 77u);
}

TEST(Crc, AgreesWithZlibOnRandomTexts) {
  // The fixed seed repeats the same texts on each run, so a failure can be reproduced.
  SRand(12345);
  for (int n = 0; n < 500; ++n) {
    std::string s;
    int len = Rand() % 200;
    // Adding 1 keeps zero bytes out; one would end the text early for Crc32String while zlib still
    // reads the full size.
    for (int i = 0; i < len; ++i) s.push_back(static_cast<char>(1 + Rand() % 255));
    EXPECT_EQ(Crc32String(s.c_str()),
              static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size()))));
  }
}

TEST(Scramble, RoundTripsAnyLength) {
  InitImageDescrambler("secret key");
  for (size_t len : {0u, 1u, 2u, 3u, 5u, 7u, 64u, 1001u}) {
    std::string orig;
    for (size_t i = 0; i < len; ++i) orig.push_back(static_cast<char>(i * 37 + 11));
    std::string a = orig;
    ScrambleScriptObject(a.data(), a.size());
    // Shorter blocks only have to survive the round trip; an empty one could not differ anyway.
    if (len >= 4) {
      EXPECT_NE(a, orig);
    }
    DescrambleScriptObject(a.data(), a.size());
    EXPECT_EQ(a, orig);
    std::string b = orig;
    ScrambleImage(b.data(), b.size());
    DescrambleImage(b.data(), b.size());
    EXPECT_EQ(b, orig);
  }
}

TEST(Scramble, EmptyImageKeyKeepsPreviousState) {
  InitImageDescrambler("first");
  std::string a = "some image bytes";
  ScrambleImage(a.data(), a.size());
  InitImageDescrambler("");
  DescrambleImage(a.data(), a.size());
  EXPECT_EQ(a, "some image bytes");
  // Shows that the key matters: text scrambled under "second" must not come back under "first".
  InitImageDescrambler("second");
  std::string b = "some image bytes";
  ScrambleImage(b.data(), b.size());
  InitImageDescrambler("first");
  DescrambleImage(b.data(), b.size());
  EXPECT_NE(b, "some image bytes");
}

}  // namespace

namespace {

TEST(Scramble, ObjectKeyIsTheGamesAndDefaultsToTheFixedSeed) {
  EXPECT_EQ(GetScriptObjectKey(), kDefaultScriptObjectKey);
  std::string orig = "object code block";
  std::string a = orig, b = orig;
  ScrambleScriptObject(a.data(), a.size());
  SetScriptObjectKey(12345);
  ScrambleScriptObject(b.data(), b.size());
  EXPECT_NE(a, b);
  DescrambleScriptObject(b.data(), b.size());
  EXPECT_EQ(b, orig);
  // The key outlives the test, and the check at its top needs the default again on a repeated run.
  SetScriptObjectKey(kDefaultScriptObjectKey);
}

}  // namespace
