// The hand generator: at the start of a hand every computer receives a target
// of 14 tile kinds with a meld code per slot, a reach intent, a call intent
// and a progress counter, chosen by its hand code (1..135). Each code names a
// recipe that adds a pair, sets and runs from groups of kinds at random; the
// computer players then steer the hand towards that target.
#pragma once
#include <cstdint>

#include "mahjong/state.h"

// Kind groups. A group number means a different set of kinds for sets, pairs
// and runs (see the mask table in generator.cpp); these names say which.
constexpr int kGenAny = 0;
constexpr int kGenSimple = 1;         // numbers 2..8 (runs start 2..6)
constexpr int kGenSuit = 2;           // + suit: 2 characters, 3 circles, 4 bamboo
constexpr int kGenHonour = 5;         // sets and pairs of honours; no runs
constexpr int kGenSetDragon = 6;
constexpr int kGenSetSeatWind = 7;    // computer 0's seat wind
constexpr int kGenSetTermHonour = 8;
constexpr int kGenPairTermHonour = 6;
constexpr int kGenPairDragon = 7;
constexpr int kGenRunTermStart = 6;   // runs starting on 1 or 7
// Suits, for the builders that take one.
constexpr int kGenCharacters = 0;
constexpr int kGenCircles = 1;
constexpr int kGenBamboo = 2;

constexpr int kMajHandCodes = 135;

// The work area of the target being built.
struct TMajGenWork {
  int32_t pool[40];   // tiles of each kind still free for this target
  int32_t kinds[kMajRow];  // -1 = empty; a primitive appends at the first -1
  int32_t codes[kMajRow];  // 1, 2, 3 positions in a run, 4 a set tile, 0 pair
  int32_t reach;      // reach intent
  int32_t call;       // call intent
  int32_t players;    // the player count the pool was made for
  bool first;         // the first computer of the priority order
};
extern TMajGenWork g_maj_gen;

// Generates every computer's target from the state's hand codes.
void MajGenComHands();
// Sorts the priorities, highest first, carrying their indices (ties keep
// the lower index first).
void MajGenSortPriority(int32_t* priorities, int32_t* order, int count);

// An empty target and a full pool for the player count.
void GenReset(int players);
// Runs the builder of one hand code on the work area (the gate and the
// progress counter are MajGenComHands' part).
void GenBuildCode(int code);
// Whether the code's builder runs every time (no random replacement).
bool GenAlwaysBuilt(int code);

// Primitives: each appends to the target and takes its tiles from the pool.
int GenTileCount();
void GenAddPung(int group);
void GenAddPair(int group);
void GenAddRun(int group);
void GenAddPungOnePin();
void GenAddPairOnePin();
void GenAddPungWhite();
void GenAddPairWhite();
void GenAddPungFromTable();
void GenAddPairFromTable();
void GenAddRedPung();
void GenAddRedPair();
void GenAddPungOfSevens();
void GenAddPairOfSevens();
void GenAddWindPung();
void GenAddWindPair();
// A kind set: 40 flags by kind.
void GenAddPungFromSet(const bool* kinds);
void GenAddPairFromSet(const bool* kinds);
void GenAddRunFromSet(const bool* starts);

// Named builders (suit -1: drawn at random).
void GenHandClosed();
void GenHandTanyao();
void GenHandHonitsu(int suit = -1);
void GenHandChinitsu(int suit = -1);
void GenHandChiitoi();
void GenHandKokushi();
void GenHandSanshoku();
void GenHandSanshokuOpen();
void GenHandIipeikou();
void GenHandYakuhai();
void GenHandChanta();
void GenHandPinfu();
void GenHandToitoi();
void GenHandDragonSet();
void GenHandSangen();
void GenHandIttsuu();
void GenHandShousangen();
void GenHandTanyaoPeikou();
void GenHandHonours();

// Tries an accept loop makes before it falls back to its plain primitive.
// Feasible loops succeed long before it (the rarest acceptable candidate is
// one kind in 40); only loops that cannot succeed reach it.
constexpr int kGenAcceptTries = 1000;
