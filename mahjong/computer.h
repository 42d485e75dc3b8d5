// The computer players. A computer does not search for good moves: the
// generator gave it a target hand, and everything here serves that target
// (calling chi or pon on a discard, which wall tile it draws, which slot it
// discards, making its hand complete or ready from the wall when the scripts
// say so). The human's lucky and unlucky draws use the same candidates.
// Every operation takes a computer 0..2 (the built-ins check it).
#pragma once
#include <cstdint>

#include "mahjong/state.h"

// 1 when computer c called chi (pon) on the last discard and made the meld.
int MajComTryChi(int c);
int MajComTryPon(int c);
void MajComDoChi(int c, int slot);
void MajComDoPon(int c);
// Moves the three-slot block of c's target at `src` to the earlier slot
// `dest`, shifting the entries between them up by three.
void MajComMoveTiles(int c, int dest, int src);

// The drawn tile value (-1 when the wall has none left).
int MajComDraw(int c);
int MajComLuckyDraw(int c);
// Higher is closer to the target counted in the draw counters.
int MajComTileValue(int tile);

// 1 when the wall still holds every concealed target tile of c.
int MajComTargetAvailable(int c);
int MajComCompleteHand(int c);
// Makes c ready from the wall; `tile` is a tile whose kind it should not
// wait on. 1 on success, 0 when the wall lacks a tile.
int MajComMakeTenpai(int c, int tile);
void MajComLoadTarget(int c);
// The hand slot 0..13 the computer discards from (13: the drawn tile).
int MajComDiscardPos(int c);

// The human's draw with its lucky and unlucky chances.
int MajMyDraw();
int MajMyLuckyDraw();
int MajMyUnluckyDraw();
int MajMyTileValue(int tile);

// The draw counters: 40 ints by kind.
void MajCountHandKinds(const int32_t* tiles, const int32_t* flags);
void MajCountRowKinds(const int32_t* tiles);
const int32_t* MajDrawCounters();
