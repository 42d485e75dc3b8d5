// The settings built-ins: scripts that draw their own settings screens read
// and change the user settings (speeds, volumes, voice switches and levels,
// the quick-save and quick-load confirmations, the text font) and open the
// engine's own configuration and font dialogs. Every built-in is one row of
// the settings table below; the family's dispatcher rows are made from it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "vm/dispatch.h"

// What a row does with its setting.
enum class TSettingOp : uint8_t {
  GetField,   // answers the record's field
  SetField,   // field := argument 1, the stored value written, `apply` run with it; 0
  GetStored,  // answers the stored value, read with its default at each call
  SetStored,  // writes the stored value alone; 0
  Own,        // its own handler
};

struct TSettingBuiltin {
  const char* name;
  uint32_t key;
  TSettingOp op;
  const char* stored;   // the name in the settings store (null: none)
  int* (*field)();      // the record's field (GetField, SetField)
  void (*apply)(int);   // run after SetField with the new value (null: none)
  TBuiltinFn own;       // Own
};

const TSettingBuiltin* SettingBuiltins(size_t* count);
