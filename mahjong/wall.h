// The wall and the table steps that decide nothing for a computer player:
// building, drawing, taking and reserving tiles, dora indicators, seat winds,
// dealing, sorting, chi/pon/kan, furiten, the human's kan and reach checks and
// the exhaustive-draw payments. They run on `g_maj_state` between the copies.
#pragma once
#include <cstdint>

#include "mahjong/state.h"

constexpr int kMajWallMax = 150;

// Native only; not part of the scripts' variables nor of saved games.
struct TMajWall {
  int32_t tiles[kMajWallMax];     // 0..size-1 the wall, the rest -1
  int32_t reserved[kMajWallMax];  // 1: kept for the priority computer
  int32_t size;                   // 0 until the first build
  int32_t draw;                   // entries from here to size-1 are undrawn
  int32_t count_all[40];          // undrawn tiles per kind
  int32_t count_free[40];         // unreserved undrawn tiles per kind
};

extern TMajWall g_maj_wall;

void MajWallBuild();   // 136 tiles (2 or 4 players)
void MajWallBuild3();  // 108 tiles (3 players: no 2m..8m)
// Each answers the tile value, or -1 (nothing changes then).
int MajWallDraw();
int MajWallTakeKind(int kind);
int MajWallTakeFreeKind(int kind);
int MajWallReserve(int kind);
void MajWallReturn(int tile);
int MajWallCountAll(int kind);
int MajWallCountFree(int kind);
// Forgets the wall (as a new process that loaded a save has none).
void MajWallClear();

int MajDrawDoraIndicator();
void MajSetWinds();
void MajDealMyHand();

// The tile-row operations work on the three rows of one player.
void MajSortHand(int32_t* tiles, const int32_t* flags);
void MajMeldChi(int32_t* tiles, int32_t* flags, int32_t* called, int tile, int first_kind);
void MajMeldPon(int32_t* tiles, int32_t* flags, int32_t* called, int tile);
int MajMeldKan(int32_t* tiles, int32_t* flags, int32_t* called, int tile);
// The slot of a computer's pon, counted from the meld's first slot, that takes
// the called-tile flag, by discarder; -1 for a discarder it cannot call from.
int MajComputerPonCalledSlot(int computer, int discarder);

int MajCheckFuriten(int player);
int MajReachKanKeepsWaits();
// The human's kan check (mode 0: with the drawn tile; else any four alike).
int MajMyCanKan(int mode);
// The human's reach check; marks the discards that leave the hand ready.
int MajMyReachCheck();
int MajSettleDraw();
