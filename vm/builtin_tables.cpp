// Every family of built-ins, in one list: the dispatcher indexes it by key,
// the assembler finds names in it, and a test checks that no key repeats.
#include <vector>

#include "shell/input.h"
#include "vm/dispatch.h"

// The tables are const, and a const at namespace scope is private to its file unless declared
// extern; hence the extern here and on the definitions.
extern const TBuiltinTable kDispatcherBuiltins;
extern const TBuiltinTable kEventBuiltins;
extern const TBuiltinTable kGlyphCacheBuiltins;
extern const TBuiltinTable kFlowBuiltins;
extern const TBuiltinTable kVariableBuiltins;
extern const TBuiltinTable kStringBuiltins;
extern const TBuiltinTable kGraphicsBuiltins;
extern const TBuiltinTable kPageBuiltins;
extern const TBuiltinTable kPageBmpBuiltins;
extern const TBuiltinTable kSpriteBuiltins;
extern const TBuiltinTable kSaveBuiltins;
extern const TBuiltinTable kSoundSlotBuiltins;
extern const TBuiltinTable kSoundChannelBuiltins;
extern const TBuiltinTable kMovieBuiltins;
extern const TBuiltinTable kMahjongBuiltins;
extern const TBuiltinTable kClickRegionBuiltins;
extern const TBuiltinTable kConsoleBuiltins;
extern const TBuiltinTable kFontoutBuiltins;
extern const TBuiltinTable kBacklogBuiltins;
extern const TBuiltinTable kScreenModeBuiltins;
extern const TBuiltinTable kTextFileBuiltins;
extern const TBuiltinTable kOsBuiltins;
extern const TBuiltinTable kMsgBoxBuiltins;
extern const TBuiltinTable kSettingsBuiltins;

const TBuiltinTable* const* GetBuiltinTables(size_t* count) {
  // Held in a static because the list below stores its address, which has to outlive this call; it
  // must therefore come before the list.
  static const TBuiltinTable input = InputBuiltinTable();
  // Filled on the first call. The order matters only for a repeated key: the dispatcher's index
  // keeps list order among equal keys and its lookup takes the last, so the row of the later table
  // would win.
  static const std::vector<const TBuiltinTable*> tables = {
      &kDispatcherBuiltins,
      &kEventBuiltins,
      &input,
      &kGlyphCacheBuiltins,
      &kFlowBuiltins,
      &kVariableBuiltins,
      &kStringBuiltins,
      &kGraphicsBuiltins,
      &kPageBuiltins,
      &kPageBmpBuiltins,
      &kSpriteBuiltins,
      &kSaveBuiltins,
      &kSoundSlotBuiltins,
      &kSoundChannelBuiltins,
      &kMovieBuiltins,
      &kMahjongBuiltins,
      &kClickRegionBuiltins,
      &kConsoleBuiltins,
      &kFontoutBuiltins,
      &kBacklogBuiltins,
      &kScreenModeBuiltins,
      &kTextFileBuiltins,
      &kOsBuiltins,
      &kMsgBoxBuiltins,
      &kSettingsBuiltins,
  };
  *count = tables.size();
  // The pointer stays valid because the vector is static and never changes; callers don't free it.
  return tables.data();
}
