/*
 * Prints each debug text to stderr as UTF-8 and keeps the unconverted bytes in a list; a null text
 * changes nothing.
 */
#include "platform/debug_output.h"

#include <cstdio>

#include "platform/codec.h"

namespace {

std::vector<std::string>& Texts() {
  static std::vector<std::string> texts;
  return texts;
}

}  // namespace

void OutputDebugStringA(const char* text) {
  if (text == nullptr) return;
  Texts().push_back(text);
  fprintf(stderr, "%s\n", SjisToUtf8(text).c_str());
}

const std::vector<std::string>& DebugOutputTexts() { return Texts(); }
void ClearDebugOutputTexts() { Texts().clear(); }
