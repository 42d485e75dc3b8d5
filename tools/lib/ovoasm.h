// The object assembler and disassembler: a readable listing language for
// compiled script objects, one instruction per line (docs/assembler.md).
// Listings are UTF-8; names and string literals become CP932 in the object.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Assembles a listing into the bytes of an object file. False with a message
// naming the line on error.
bool AssembleObject(const std::string& listing, std::vector<uint8_t>* object, std::string* error);

// Turns a plain object file into the scrambled variant (magic
// "OvraniObjX1.000", code block scrambled); a scrambled one stays as it is.
// False when the bytes are not an object file.
bool ScrambleObjectFile(std::vector<uint8_t>* object, std::string* error);

struct TDisasmOptions {
  // Names (UTF-8, as written in listings: "_i", "@count@GLOBAL", "$main@GLOBAL")
  // printed in place of the hashes they give.
  std::vector<std::string> names;
};
// Lists an object file so that AssembleObject gives the same bytes back.
bool DisassembleObject(const uint8_t* data, size_t size, std::string* listing, std::string* error,
                       const TDisasmOptions& options = TDisasmOptions());

// Built-ins by name: a script name ("event_add") is looked up in the
// dispatcher's tables; another lookup may be set (null restores the tables).
using TBuiltinNameLookup = bool (*)(const char* name, uint32_t* key);
void SetAsmBuiltinNames(TBuiltinNameLookup lookup);

// The CRC-32 key of a name written in a listing (UTF-8 converted to CP932);
// variables with the sigils "#", "@" and "%" get "@GLOBAL" when they name no
// group. False when the name is not valid CP932.
bool AsmNameHash(const std::string& name, uint32_t* hash);
