#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "files/sjis.h"
#include "platform/codec.h"

namespace {

std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int v : b) s.push_back(static_cast<char>(v));
  return s;
}

TEST(Sjis, LeadBytesAreExactlyTheTwoRanges) {
  for (int b = 0; b < 256; ++b) {
    bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    EXPECT_EQ(IsSjisLeadByte(static_cast<unsigned char>(b)), lead ? 1 : 0) << b;
  }
}

// The helpers' idea of a character must be the codec's: every two-byte text
// that CP932 reads as one character starts with a lead byte, and every single
// byte CP932 reads alone is not one.
TEST(Sjis, BoundariesAgreeWithCodec) {
  for (int b = 1; b < 256; ++b) {
    std::string one = Bytes({b});
    std::string u = SjisToUtf8(one);
    if (u != "\xEF\xBF\xBD") {
      EXPECT_EQ(IsSjisLeadByte(static_cast<unsigned char>(b)), 0) << b;
    }
  }
  int two_byte_chars = 0;
  for (int lead = 0x80; lead < 256; ++lead) {
    for (int trail = 0x40; trail < 256; ++trail) {
      std::string s = Bytes({lead, trail});
      std::string u = SjisToUtf8(s);
      if (u.find("\xEF\xBF\xBD") != std::string::npos) continue;
      std::string back;
      // One character from two bytes: both form a single code point.
      if (Utf8ToSjis(u, &back) && back.size() == 2 && SjisToUtf8(std::string(1, static_cast<char>(lead))) == "\xEF\xBF\xBD") {
        ++two_byte_chars;
        EXPECT_EQ(IsSjisLeadByte(static_cast<unsigned char>(lead)), 1) << lead << " " << trail;
        EXPECT_EQ(SjisStrLen(s.c_str()), 1);
        EXPECT_EQ(SjisNextChar(s.c_str()), s.c_str() + 2);
      }
    }
  }
  EXPECT_GT(two_byte_chars, 7000);
}

// Folding touches exactly ASCII and full-width Latin letters, which the codec
// maps to U+FF21..U+FF3A / U+FF41..U+FF5A.
TEST(Sjis, FoldingAgreesWithCodecOverEveryCharacter) {
  for (int lead = 0; lead < 256; ++lead) {
    for (int trail = 0; trail < 256; ++trail) {
      std::string s = IsSjisLeadByte(static_cast<unsigned char>(lead)) ? Bytes({lead, trail}) : Bytes({lead});
      if (lead == 0 || (s.size() == 2 && trail == 0)) continue;
      if (!IsSjisLeadByte(static_cast<unsigned char>(lead)) && trail > 0) break;
      std::string u = SjisToUtf8(s);
      if (u.find("\xEF\xBF\xBD") != std::string::npos) continue;
      std::string lower = s;
      SjisToLower(lower.data());
      std::string expect = u;
      if (u.size() == 1 && u[0] >= 'A' && u[0] <= 'Z') expect[0] = static_cast<char>(u[0] + 32);
      // Full-width capitals U+FF21..FF3A (EF BC A1..BA) become U+FF41..FF5A (EF BD 81..9A).
      if (u.size() == 3 && static_cast<unsigned char>(u[0]) == 0xEF && static_cast<unsigned char>(u[1]) == 0xBC &&
          static_cast<unsigned char>(u[2]) >= 0xA1 && static_cast<unsigned char>(u[2]) <= 0xBA) {
        expect = "\xEF\xBD";
        expect.push_back(static_cast<char>(static_cast<unsigned char>(u[2]) - 0xA1 + 0x81));
      }
      EXPECT_EQ(SjisToUtf8(lower), expect) << std::hex << lead << " " << trail;
    }
  }
}

TEST(Sjis, LengthAndAdvance) {
  struct { std::string text; int len; } cases[] = {
      {"\x82\x60" "b", 2},          // full-width A, small ASCII b
      {"ab\x83", 3},                // lone lead byte at the end counts once
      {"", 0},
      {"\x83\x5C\x83\x5C", 2},
      {"\xB1\xB2", 2},              // half-width kana are single bytes
  };
  for (const auto& c : cases) EXPECT_EQ(SjisStrLen(c.text.c_str()), c.len) << c.text;
  std::string t = "a\x82\x60" "b\x83";
  EXPECT_EQ(SjisAdvance(t.c_str(), 1), t.c_str() + 1);
  EXPECT_EQ(SjisAdvance(t.c_str(), 2), t.c_str() + 3);
  EXPECT_EQ(SjisAdvance(t.c_str(), 3), t.c_str() + 4);
  EXPECT_EQ(SjisAdvance(t.c_str(), 9), t.c_str() + 5);
  EXPECT_EQ(SjisNextChar(t.c_str() + 4), t.c_str() + 5);  // lead byte before the terminator
  EXPECT_EQ(SjisNextChar(t.c_str() + 5), t.c_str() + 5);
}

TEST(Sjis, CutsNeverSplitACharacter) {
  // "a", then the two bytes of a full-width character, then "b", then a lead
  // byte with nothing after it (a broken character counts as one byte).
  const std::string text = Bytes({'a', 0x82, 0xA0, 'b', 0x82});
  struct {
    size_t max, keep;
  } rows[] = {{0, 0}, {1, 1}, {2, 1}, {3, 3}, {4, 4}, {5, 5}, {100, 5}};
  for (const auto& r : rows) EXPECT_EQ(SjisCutLength(text.c_str(), r.max), r.keep) << r.max;
  EXPECT_EQ(SjisCutLength("", 10), 0u);
  // The copy into a buffer of `size` bytes keeps size - 1 of them at most.
  for (const auto& r : rows) {
    char out[8];
    SjisCopyCut(out, std::min<size_t>(r.max + 1, sizeof out), text.c_str());
    EXPECT_EQ(std::string(out), text.substr(0, std::min<size_t>(r.keep, sizeof out - 1))) << r.max;
  }
  char out[4] = "xyz";
  SjisCopyCut(out, sizeof out, nullptr);
  EXPECT_STREQ(out, "");
}

TEST(Sjis, StrChrSkipsTrailBytes) {
  std::string t = "\x83\x5C" "a\\b";  // "ソa\b"
  EXPECT_EQ(SjisStrChr(t.c_str(), '\\'), t.c_str() + 3);
  EXPECT_EQ(SjisStrChr("\x83\x5C", '\\'), nullptr);
  EXPECT_EQ(SjisStrChr(t.c_str(), 0), nullptr);
  EXPECT_EQ(SjisStrChr("ab\x83", 'z'), nullptr);  // a broken character ends the walk
  EXPECT_EQ(SjisStrChr(t.c_str(), 0x835C), t.c_str());
  // Two-byte search is a plain byte search: it can start on a trail byte.
  std::string u = "\x82\x83\x5C";
  EXPECT_EQ(SjisStrChr(u.c_str(), 0x835C), u.c_str() + 1);
}

TEST(Sjis, StrStrOnCharacterBoundaries) {
  std::string t = "\x82\x83\x5C" "x";
  EXPECT_EQ(SjisStrStr(t.c_str(), "\x83\x5C"), nullptr);  // would start on a trail byte
  EXPECT_EQ(SjisStrStr(t.c_str(), "x"), t.c_str() + 3);
  EXPECT_EQ(SjisStrStr("ab", "abc"), nullptr);
  EXPECT_EQ(SjisStrStr(t.c_str(), ""), t.c_str());
  const char* s = "abcabc";
  EXPECT_EQ(SjisStrStr(s, "ca"), s + 2);
}

TEST(Sjis, Compare) {
  struct { std::string a, b; int cmp; } cases[] = {
      {"abc", "abc", 0},
      {"abc", "abd", -1},
      {"abd", "abc", 1},
      {"ab", "abc", -1},
      {"abc", "ab", 1},
      {"", "", 0},
      {"\x82\xA0", "\x82\xA0", 0},
      {"\x82\xA0", "\x82\xA2", -1},
      {"\xB1", "\x82\xA0", 1},      // half-width kana sorts after 0x81-0x9F leads
      {"\x82\xA0", "\x82", 1},      // b ends inside the character: never read past it
      {"a\x82", "a\x82", 0},        // matching broken characters
      {"\x82", "", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(SjisStrCmp(c.a.c_str(), c.b.c_str()), c.cmp) << c.a << " vs " << c.b;
}

TEST(Sjis, CaseFreeCompare) {
  // "ＡＢＣ.OGG" against "ａｂｃ.ogg"
  EXPECT_EQ(SjisStrICmp("\x82\x60\x82\x61\x82\x62.OGG", "\x82\x81\x82\x82\x82\x83.ogg"), 0);
  EXPECT_EQ(SjisStrICmp("Abc", "aBD"), -1);
  // Greek and kana are not folded.
  EXPECT_NE(SjisStrICmp("\x83\x9F", "\x83\xBF"), 0);
  // Only the first 2,047 bytes take part.
  std::string a(2047, 'x'), b(2047, 'X');
  a += "1";
  b += "2";
  EXPECT_EQ(SjisStrICmp(a.c_str(), b.c_str()), 0);
  std::string c(2046, 'x'), d(2046, 'x');
  c += "1";
  d += "2";
  EXPECT_EQ(SjisStrICmp(c.c_str(), d.c_str()), -1);
  // Arguments are not changed.
  char e[] = "ABC";
  SjisStrICmp(e, "abc");
  EXPECT_STREQ(e, "ABC");
}

TEST(Sjis, UpperLowerRoundTrip) {
  std::string t = "ABC123\x82\x60\x82\x79\x83\x41\xB1";  // capitals, digits, full-width A..Z, katakana, half-width kana
  std::string l = t;
  SjisToLower(l.data());
  EXPECT_EQ(l, "abc123\x82\x81\x82\x9A\x83\x41\xB1");
  SjisToUpper(l.data());
  EXPECT_EQ(l, t);
  std::string broken = "A\x82";
  SjisToLower(broken.data());
  EXPECT_EQ(broken, "a\x82");
}

TEST(Sjis, Reverse) {
  struct { std::string in, out; } cases[] = {
      {"abc", "cba"},
      {"a\x82\xA0" "b", "b\x82\xA0" "a"},
      {"ab\x82", "ba\x82"},  // the broken character stays at the end
      {"", ""},
      {"\x83\x5C\x83\x41", "\x83\x41\x83\x5C"},
  };
  for (const auto& c : cases) {
    std::string s = c.in;
    SjisReverse(s.data());
    EXPECT_EQ(s, c.out);
  }
  std::string longer(5000, 'a');
  longer += "\x82\xA0" "z";
  SjisReverse(longer.data());
  EXPECT_EQ(longer.substr(0, 3), "z\x82\xA0");
}

TEST(Sjis, HasExtension) {
  EXPECT_EQ(HasExtension("bgm01.OGG", ".ogg"), 1);
  EXPECT_EQ(HasExtension("noext", ".ogg"), 0);
  EXPECT_EQ(HasExtension("a.ogg.wav", ".ogg"), 0);
  EXPECT_EQ(HasExtension("a.ogg.wav", ".wav"), 1);
  EXPECT_EQ(HasExtension("\x83\x5C.lnk", ".LNK"), 1);
}

}  // namespace

namespace {

// The case-free compare must give what comparing lower-cased copies of the
// first 2,047 bytes gives, whatever the character boundaries of each side.
TEST(Sjis, CaseFreeCompareEqualsCompareOfFoldedCopies) {
  const char* pieces[] = {"A", "a", "Z", "\x82\x60", "\x82\x81", "\x82\x79", "\x82\x9A", "\x82", "\x60", "\x81",
                          "\x83\x5C", "\xB1", "\x9A", "1"};
  uint32_t seed = 7;
  auto next = [&seed] { seed = seed * 1103515245u + 12345u; return (seed >> 16) & 0x7FFF; };
  for (int n = 0; n < 20000; ++n) {
    std::string a, b;
    int la = static_cast<int>(next() % 6), lb = static_cast<int>(next() % 6);
    for (int i = 0; i < la; ++i) a += pieces[next() % 14];
    for (int i = 0; i < lb; ++i) b += pieces[next() % 14];
    std::string fa = a.substr(0, 2047), fb = b.substr(0, 2047);
    SjisToLower(fa.data());
    SjisToLower(fb.data());
    ASSERT_EQ(SjisStrICmp(a.c_str(), b.c_str()), SjisStrCmp(fa.c_str(), fb.c_str())) << a << " / " << b;
  }
  // A lead byte at the 2,047th byte becomes a broken character.
  std::string l(2046, 'x');
  std::string r = l;
  l += "\x82\x60";
  r += "\x82\x61";
  EXPECT_EQ(SjisStrICmp(l.c_str(), r.c_str()), 0);
}

}  // namespace
