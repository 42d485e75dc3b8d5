#include "media/sound_file.h"

#include "files/pack.h"

namespace {

// The packs: a non-reporting open (the streaming thread must not ask
// Retry/Cancel), the located OS path, the size, and the plain open of a
// located path.
TSoundFileSource g_source = {OpenPackFileRead, LocatePackFileOs, PackFileSize64, OpenLocatedPackFile};

}  // namespace

void SetSoundFileSource(const TSoundFileSource& source) { g_source = source; }
const TSoundFileSource& GetSoundFileSource() { return g_source; }
