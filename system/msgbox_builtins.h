// The message boxes and the text-input dialog scripts open (table
// kMsgBoxBuiltins). A box shows the script's arguments formatted into one
// text. The error boxes are for the game's authors: in development mode
// they first write the arguments and the script call chain to the error
// log; in release mode they show nothing and answer as if the default
// button had been chosen.
#pragma once
#include <string>

#include "platform/dialog.h"

struct TArgs;

// Formatted argument text and trace text: at most 2,047 bytes, cut between
// characters.
constexpr size_t kFormatArgsMax = 2047;
// The buffers of the input dialog: 2,047 bytes of text each.
constexpr int kEnterStringSize = 2048;

// The call's arguments, first to last, each by its type and followed by one
// blank: int "%d", float "%f" (widened to double), string its text, arrays
// "[INT_ARRAY]", "[FIXED_ARRAY]", "[STRING_ARRAY]".
std::string FormatArgs(const TArgs& args);

// The trace of a call: its formatted arguments, then for every call frame
// of the current script thread from the innermost out a line with the
// frame's object and line, in lower case ("\nstart.ovs(12)"), then a line of
// 19 "-"; every ".ovo" in the text reads ".ovs" (the source names). It is
// appended to the error log. In release mode nothing happens and the answer
// is false.
bool DebugTraceText(const TArgs& args, std::string* out);

// The procedure of the ENTER_STRING dialog (its template is among the
// program's resources): the prompt, an edit field and an OK button; Escape
// and the close box do not end it. The prompt and the default text are
// those of the enter_string call that runs it.
INT_PTR EnterStringDlgProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
constexpr int kEnterStringPromptId = 1049;
constexpr int kEnterStringEditId = 1011;
