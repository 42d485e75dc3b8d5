// Hands written the way players write them, turned into the script rows.
//   "234m567m23478s22p+6s"        concealed tiles; "+" puts the next tile in slot 13
//   "chi:234s pon:777s 11z+1z"     called melds first (chi, pon, kan = open kan,
//                                  ankan = closed kan), then the concealed part
// Suits m, p, s; z is 1-7 for east, south, west, north, white, green, red;
// 0p is a red five.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct THand {
  int32_t tiles[14];
  int32_t flags[14];
  int32_t called[14];
};

THand Hand(const std::string& text);
// The kinds of a tile text ("19m1z" -> 1, 9, 31).
std::vector<int> Kinds(const std::string& text);
int Kind(const std::string& one_tile);

// Puts the hand into the human's rows (player 3) or computer c's rows.
void SetPlayerHand(int player, const THand& hand);
// Fresh state: everything zero, 4 players, rule options at their defaults.
void ResetTable(int players = 4);

// A wall laid out by the test: tiles in this order, counts to match, nothing
// reserved.
void LayWall(const std::vector<int>& tiles);
// The wall's counts agree with a recount of its undrawn entries.
void ExpectCountsMatch();
