// The copy's reach into the script core's variable tables.
#include "mahjong/state.h"

// Until the script core's tables are linked in, no variable is found and every
// copy reports the missing variables.
bool MajFindScriptVariable(uint32_t, int, int16_t*, TMajVariable*) { return false; }
