/*
 * Turns written hands into rows of fourteen slots and prepares the shared state and wall for the
 * mahjong tests. Text is parsed into kinds first, then each kind becomes a tile value of kind * 10
 * + copy, which is why tile / 10 gives the kind back everywhere. The table helpers write straight
 * into g_maj_state and g_maj_wall, so ResetTable has to run before a hand or a wall is put in
 * place.
 */
#include "hand.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "mahjong/state.h"
#include "mahjong/wall.h"

namespace {

// The base is the tens part of a kind: 3s is 20 + 3 = 23 and 7z is 37. An unknown letter gives -1,
// which the parser reports as bad text.
int SuitBase(char suit) {
  switch (suit) {
    case 'm': return 0;
    case 'p': return 10;
    case 's': return 20;
    case 'z': return 30;
    default: return -1;
  }
}

// Parses "123m45p" into kinds; a red five is reported as -15 (its kind negated).
std::vector<int> ParseGroups(const std::string& text, int* plus_index) {
  std::vector<int> kinds;
  std::string digits;
  // Runs parallel to digits: the suit letter comes after its digits, so a mark has to wait with
  // its digit until the kind can be worked out.
  std::vector<bool> plus_marks;
  bool plus = false;
  if (plus_index) *plus_index = -1;
  for (char ch : text) {
    if (ch == '+') {
      plus = true;
    } else if (ch >= '0' && ch <= '9') {
      digits.push_back(ch);
      plus_marks.push_back(plus);
      // The mark is used up by one digit, so "+67s" marks the 6 and not the 7.
      plus = false;
    } else {
      int base = SuitBase(ch);
      if (base < 0) {
        ADD_FAILURE() << "bad tile text " << text;
        return {};
      }
      for (size_t i = 0; i < digits.size(); ++i) {
        int number = digits[i] - '0';
        int kind = number == 0 ? base + 5 : base + number;
        if (plus_marks[i] && plus_index) *plus_index = static_cast<int>(kinds.size());
        // Only circles keep the red five apart: 0p becomes -15, while 0m and 0s become the plain
        // kinds 5 and 25.
        kinds.push_back(number == 0 && base == 10 ? -kind : kind);
      }
      digits.clear();
      plus_marks.clear();
    }
  }
  if (!digits.empty()) ADD_FAILURE() << "tile text without suit: " << text;
  return kinds;
}

// Hands out distinct copies: plain fives of circles take the copies that are
// not red first.
struct TCopies {
  int used[40] = {};
  bool red_used[2] = {};
  int Take(int kind) {
    if (kind == -15) {
      for (int i = 0; i < 2; ++i)
        if (!red_used[i]) {
          red_used[i] = true;
          // A red five also counts towards the four copies of kind 15; the plain branch subtracts
          // it again.
          ++used[15];
          return 150 + i;
        }
      ADD_FAILURE() << "more than two red fives";
      return 150;
    }
    if (kind == 15) {
      // copies 3 and 2 are plain; the red ones (0, 1) only when needed
      int plain = used[15] - (red_used[0] ? 1 : 0) - (red_used[1] ? 1 : 0);
      ++used[15];
      if (plain < 2) return 153 - plain;
      for (int i = 0; i < 2; ++i)
        if (!red_used[i]) {
          red_used[i] = true;
          return 150 + i;
        }
      ADD_FAILURE() << "more than four of 5p";
      return 150;
    }
    if (used[kind] >= 4) ADD_FAILURE() << "more than four of kind " << kind;
    // The remainder keeps a fifth copy inside its own kind after the failure has been reported.
    return kind * 10 + (used[kind]++ % 4);
  }
};

}  // namespace

std::vector<int> Kinds(const std::string& text) {
  std::vector<int> kinds = ParseGroups(text, nullptr);
  for (int& k : kinds) k = k < 0 ? -k : k;
  return kinds;
}

int Kind(const std::string& one_tile) {
  std::vector<int> k = Kinds(one_tile);
  return k.size() == 1 ? k[0] : -1;
}

THand Hand(const std::string& text) {
  THand h;
  for (int i = 0; i < 14; ++i) {
    // 600 marks an empty slot. It is above the highest tile, 373, so empty slots sort to the end.
    h.tiles[i] = 600;
    h.flags[i] = 0;
    h.called[i] = 0;
  }
  TCopies copies;
  int slot = 0;
  std::vector<int> concealed;
  int plus_tile = -1;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find(' ', pos);
    if (end == std::string::npos) end = text.size();
    std::string token = text.substr(pos, end - pos);
    pos = end + 1;
    if (token.empty()) continue;
    size_t colon = token.find(':');
    if (colon != std::string::npos) {
      std::string what = token.substr(0, colon);
      std::vector<int> kinds = ParseGroups(token.substr(colon + 1), nullptr);
      // Melds start at slots 0, 3, 6 and 9; a fifth would start at 12 and run past the row.
      if (slot > 9) {
        ADD_FAILURE() << "too many melds in " << text;
        break;
      }
      if (what == "chi" && kinds.size() == 3) {
        for (int i = 0; i < 3; ++i) {
          h.tiles[slot + i] = copies.Take(kinds[i]);
          h.flags[slot + i] = i + 1;
        }
        h.called[slot] = 1;
      } else if (what == "pon" && kinds.size() == 3) {
        for (int i = 0; i < 3; ++i) {
          h.tiles[slot + i] = copies.Take(kinds[i]);
          h.flags[slot + i] = 4;
        }
        h.called[slot + 1] = 1;
      } else if ((what == "kan" || what == "ankan") && kinds.size() == 4) {
        int k = kinds[0] < 0 ? -kinds[0] : kinds[0];
        // Uses up all four copies, so a further tile of this kind in the text is reported. The row
        // itself holds three slots per kan, with copies 0 to 2.
        for (int i = 0; i < 4; ++i) copies.Take(kinds[i]);
        for (int i = 0; i < 3; ++i) {
          h.tiles[slot + i] = k * 10 + i;
          h.flags[slot + i] = what == "kan" ? 5 : -1;
        }
        if (what == "kan") h.called[slot + 1] = 1;
      } else {
        ADD_FAILURE() << "bad meld " << token;
      }
      slot += 3;
      continue;
    }
    int plus_index = -1;
    std::vector<int> kinds = ParseGroups(token, &plus_index);
    for (size_t i = 0; i < kinds.size(); ++i) {
      int v = copies.Take(kinds[i]);
      if (static_cast<int>(i) == plus_index) {
        plus_tile = v;
      } else {
        concealed.push_back(v);
      }
    }
  }
  std::sort(concealed.begin(), concealed.end());
  // A drawn tile keeps slot 13 for itself. After one meld that leaves 13 - 3 = 10 slots for
  // concealed tiles.
  int room = (plus_tile >= 0 ? 13 : 14) - slot;
  if (static_cast<int>(concealed.size()) > room) {
    ADD_FAILURE() << "too many tiles in " << text;
    concealed.resize(room > 0 ? room : 0);
  }
  for (int v : concealed) h.tiles[slot++] = v;
  if (plus_tile >= 0) h.tiles[13] = plus_tile;
  return h;
}

void SetPlayerHand(int player, const THand& hand) {
  int32_t *tiles, *flags, *called;
  // The assertion returns from here on failure, so nothing is copied through pointers that were
  // not filled in.
  ASSERT_TRUE(MajPlayerRows(player, &tiles, &flags, &called));
  memcpy(tiles, hand.tiles, sizeof hand.tiles);
  memcpy(flags, hand.flags, sizeof hand.flags);
  memcpy(called, hand.called, sizeof hand.called);
}

void ResetTable(int players) {
  MajResetState();
  MajWallClear();
  g_maj_state.maj_mode = players;
  // Discard lists end at -1; left at zero, their entries would not read as empty.
  for (int p = 0; p < 3; ++p)
    for (int i = 0; i < 40; ++i) g_maj_state.com_sute[p][i] = -1;
  for (int i = 0; i < 40; ++i) g_maj_state.my_sute[i] = -1;
}

void LayWall(const std::vector<int>& tiles) {
  MajWallClear();
  for (size_t i = 0; i < tiles.size(); ++i) {
    g_maj_wall.tiles[i] = tiles[i];
    ++g_maj_wall.count_all[tiles[i] / 10];
    ++g_maj_wall.count_free[tiles[i] / 10];
  }
  g_maj_wall.size = static_cast<int>(tiles.size());
}

void ExpectCountsMatch() {
  int all[40] = {}, free[40] = {};
  for (int i = g_maj_wall.draw; i < g_maj_wall.size; ++i) {
    ++all[g_maj_wall.tiles[i] / 10];
    // A reserved tile is still in the wall, so it counts in all but not in free.
    if (g_maj_wall.reserved[i] == 0) ++free[g_maj_wall.tiles[i] / 10];
  }
  for (int k = 0; k < 40; ++k) {
    ASSERT_EQ(g_maj_wall.count_all[k], all[k]) << "kind " << k;
    ASSERT_EQ(g_maj_wall.count_free[k], free[k]) << "kind " << k;
  }
}

