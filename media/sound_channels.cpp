// The sound and voice channels and their built-ins.
#include "media/sound_channels.h"

#include <cstring>

#include "files/user_settings.h"
#include "media/dsound.h"
#include "media/sound_builtin_support.h"
#include "media/stream.h"
#include "vm/dispatch.h"
#include "vm/run_control.h"
#include "vm/script_error.h"
#include "vm/value.h"

namespace {

using namespace sound_builtins;

// The shared volumes and the shared pan serve one start and are then reset. A volume set through
// sound_ch_vol on channel 3 is therefore used up by a sound_ch on channel 5 if that comes first.
TSoundChannels g_channels;

// The channel of argument 1, or null after the range error under the
// built-in's name (the number is tested unsigned: negative ones are out).
TSoundChannel* Channel(TArgs& a, TSoundChannel* family, const char* name) {
  uint32_t n = static_cast<uint32_t>(a.Int(1));
  if (n >= kSoundChannelCount) {
    ScriptError("%s : chは0～%dです", name, kSoundChannelCount - 1);
    return nullptr;
  }
  return &family[n];
}
TSoundChannel* SoundCh(TArgs& a, const char* name) { return Channel(a, g_channels.sound, name); }
TSoundChannel* VoiceCh(TArgs& a, const char* name) { return Channel(a, g_channels.voice, name); }

// Stops the channel's stream and takes the given name; the resolved file or
// null after the report of a miss.
const char* Restart(TSoundChannel* c, const char* name, const char* format, char* file) {
  // The old stream is stopped and the new name noted before the lookup, so after a miss the
  // channel has id 0 but still reports the missing name. The returned pointer is the caller's own
  // `file` buffer.
  StopStream(c->id);
  c->id = 0;
  CopyName(c->name, name);
  if (ResolveSoundFile(file, name)) return file;
  ReportMissingSound(format, name);
  return nullptr;
}

// --- sound channels ------------------------------------------------------------

int BiSoundCh(TArgs& a) {
  // A failure here leaves the channel, its stream and the shared values as they were.
  if (EnsureDirectSound() != 0) return Done();
  TSoundChannel* c = SoundCh(a, "sound_ch");
  if (!c) return Done();
  char buffer[kSlotNameSize];
  const char* file = Restart(c, a.Str(2), "sound_ch : ファイル[%s]が存在しません", buffer);
  if (file && IsSoundOn()) {
    if (!IsSkipEverything())
      c->id = PlayStream(file, ScaledVolume(GetSoundVolume(), g_channels.sound_volume), IntOr(a, 3, 0));
    // The pan is set by stream id, so it has to follow PlayStream.
    if (g_channels.sound_pan != 0) SetStreamPan(c->id, g_channels.sound_pan);
  }
  // Reset even when nothing was started (a missing file, sound switched off, skipping), so that
  // old values do not leak into a later start.
  g_channels.sound_volume = 1000;
  g_channels.sound_pan = 0;
  return Done();
}
int BiSoundChFade(TArgs& a) {
  // The target is scaled by the user's volume setting as at a start, but the shared volume is left
  // alone. Argument 3 does not go through FadeOutLength, so skipping does not shorten this fade.
  if (TSoundChannel* c = SoundCh(a, "sound_ch_fade")) FadeStream(c->id, ScaledVolume(GetSoundVolume(), a.Int(2)), a.Int(3));
  return Done();
}
int BiSoundChFadeout(TArgs& a) {
  if (TSoundChannel* c = SoundCh(a, "sound_ch_fadeout")) {
    FadeOutStream(c->id, 0, FadeOutLength(a.Int(2)));
    // The channel lets go of the stream while it may still be fading. Status and wait on this
    // channel no longer see it, and the next sound_ch here does not stop it.
    c->id = 0;
    g_channels.sound_volume = 1000;
  }
  return Done();
}
int BiSoundChGetFn(TArgs& a) {
  TSoundChannel* c = SoundCh(a, "sound_ch_get_fn");
  PushString(c ? c->name : "");
  return 0;
}
int BiSoundChPan(TArgs& a) {
  if (TSoundChannel* c = SoundCh(a, "sound_ch_pan")) {
    // The pan acts twice: on the channel's present stream and, through the shared value, on the
    // next sound_ch start of whichever channel.
    g_channels.sound_pan = a.Int(2);
    SetStreamPan(c->id, a.Int(2));
  }
  return Done();
}
int BiSoundChStat(TArgs& a) {
  TSoundChannel* c = SoundCh(a, "sound_ch_stat");
  return Done(c ? GetStreamStatus(c->id) : 0);
}
int BiSoundChStop(TArgs& a) {
  if (TSoundChannel* c = SoundCh(a, "sound_ch_stop")) {
    StopStream(c->id);
    c->id = 0;
    g_channels.sound_volume = 1000;
  }
  return Done();
}
int BiSoundChVol(TArgs& a) {
  if (EnsureDirectSound() != 0) return Done();
  if (TSoundChannel* c = SoundCh(a, "sound_ch_vol")) {
    // Kept unscaled; the next start scales it by the volume setting in force at that moment.
    g_channels.sound_volume = a.Int(2);
    SetStreamVolume(c->id, ScaledVolume(GetSoundVolume(), a.Int(2)));
  }
  return Done();
}
int BiSoundChWait(TArgs& a) {
  TSoundChannel* c = SoundCh(a, "sound_ch_wait");
  // The wait gets the address of the id so that it can clear it when skipping stops the stream. A
  // bad number ends the wait at once, so the range error is not repeated on every run.
  return c ? WaitWhilePlaying(&c->id) : EndWait();
}

// --- voice channels ------------------------------------------------------------

int BiVoiceCh(TArgs& a) {
  if (EnsureDirectSound() != 0) return Done();
  TSoundChannel* c = VoiceCh(a, "voice_ch");
  if (!c) return Done();
  char buffer[kSlotNameSize];
  const char* file = Restart(c, a.Str(2), "voice_ch : ファイル[%s]が存在しません", buffer);
  const int32_t loop = IntOr(a, 3, 0);
  // Only the female switch gates voice channels; the male one is not asked.
  if (file && IsFemaleVoiceOn() && !(IsSkipping() && loop == 0)) {
    // The pending pan is handed over before the start, when there is no id yet, and set again on
    // the new stream's id afterwards.
    if (c->pending_pan != 0) SetNextStreamPan(c->pending_pan);
    c->id = PlayStream(file, ScaledVolume(GetVoiceVolume(), g_channels.voice_volume), loop);
    if (c->pending_pan != 0) SetStreamPan(c->id, c->pending_pan);
  }
  // Dropped even if no voice was started, so a pan set for one start does not carry over to a
  // later one.
  c->pending_pan = 0;
  g_channels.voice_volume = 1000;
  return Done();
}
int BiVoiceChFade(TArgs& a) {
  if (TSoundChannel* c = VoiceCh(a, "voice_ch_fade")) FadeStream(c->id, ScaledVolume(GetVoiceVolume(), a.Int(2)), a.Int(3));
  return Done();
}
int BiVoiceChFadeout(TArgs& a) {
  if (TSoundChannel* c = VoiceCh(a, "voice_ch_fadeout")) {
    FadeOutStream(c->id, 0, FadeOutLength(a.Int(2)));
    // As with sound channels, the fading stream is detached, so a following voice_ch can overlap
    // its tail.
    c->id = 0;
    g_channels.voice_volume = 1000;
  }
  return Done();
}
int BiVoiceChGetFn(TArgs& a) {
  TSoundChannel* c = VoiceCh(a, "voice_ch_get_fn");
  PushString(c ? c->name : "");
  return 0;
}
// Reports a bad number with voice_ch_get_fn's text.
int BiVoiceChPan(TArgs& a) {
  if (TSoundChannel* c = VoiceCh(a, "voice_ch_get_fn")) {
    // Unlike sound_ch_pan, the value goes either to the present stream or to this channel's next
    // start, not to both. The id decides this, not the stream's status: an id left over from a
    // voice that has finished playing still counts as present.
    if (c->id != 0) {
      SetStreamPan(c->id, a.Int(2));
    } else {
      c->pending_pan = a.Int(2);
    }
  }
  return Done();
}
int BiVoiceChStat(TArgs& a) {
  TSoundChannel* c = VoiceCh(a, "voice_ch_stat");
  return Done(c ? GetStreamStatus(c->id) : 0);
}
int BiVoiceChStop(TArgs& a) {
  if (TSoundChannel* c = VoiceCh(a, "voice_ch_stop")) {
    StopStream(c->id);
    c->id = 0;
    g_channels.voice_volume = 1000;
  }
  return Done();
}
int BiVoiceChVol(TArgs& a) {
  if (EnsureDirectSound() != 0) return Done();
  if (TSoundChannel* c = VoiceCh(a, "voice_ch_vol")) {
    g_channels.voice_volume = a.Int(2);
    SetStreamVolume(c->id, ScaledVolume(GetVoiceVolume(), a.Int(2)));
  }
  return Done();
}
int BiVoiceChWait(TArgs& a) {
  TSoundChannel* c = VoiceCh(a, "voice_ch_wait");
  return c ? WaitWhilePlaying(&c->id) : EndWait();
}

// The two waits are of kind W because they may answer 1 to be run again; the S rows push one
// result and answer 0 on every path.
const TBuiltinDef kChannelRows[] = {
    {"sound_ch", 0x8424CF12, S, BiSoundCh},
    {"sound_ch_fade", 0x9CABFDF3, S, BiSoundChFade},
    {"sound_ch_fadeout", 0x7B657BAB, S, BiSoundChFadeout},
    {"sound_ch_get_fn", 0xB2F1993B, S, BiSoundChGetFn},
    {"sound_ch_pan", 0xA65B03AE, S, BiSoundChPan},
    {"sound_ch_stat", 0x2B10081B, S, BiSoundChStat},
    {"sound_ch_stop", 0xDFCF9F75, S, BiSoundChStop},
    {"sound_ch_vol", 0xF9D7B692, S, BiSoundChVol},
    {"sound_ch_wait", 0x0BEF00DB, W, BiSoundChWait},
    {"voice_ch", 0x8E8167F2, S, BiVoiceCh},
    {"voice_ch_fade", 0x19FC7CC7, S, BiVoiceChFade},
    {"voice_ch_fadeout", 0x8F905B3F, S, BiVoiceChFadeout},
    {"voice_ch_get_fn", 0x4604B9AF, S, BiVoiceChGetFn},
    {"voice_ch_pan", 0x94EAEFFC, S, BiVoiceChPan},
    {"voice_ch_stat", 0xAE47892F, S, BiVoiceChStat},
    {"voice_ch_stop", 0x5A981E41, S, BiVoiceChStop},
    {"voice_ch_vol", 0xCB665AC0, S, BiVoiceChVol},
    {"voice_ch_wait", 0x8EB881EF, W, BiVoiceChWait},
};

}  // namespace

// A const object at namespace scope is private to its source file by default; `extern` makes the
// table visible to others.
extern const TBuiltinTable kSoundChannelBuiltins = {"sound channels", kChannelRows,
                                                    sizeof kChannelRows / sizeof kChannelRows[0]};

TSoundChannels& SoundChannels() { return g_channels; }

void ResetSoundChannels() {
  // This only forgets the ids and stops nothing: a stream still playing can no longer be reached
  // through its channel afterwards.
  for (TSoundChannel& c : g_channels.sound) c = TSoundChannel{};
  for (TSoundChannel& c : g_channels.voice) c = TSoundChannel{};
  g_channels.sound_volume = 1000;
  g_channels.voice_volume = 1000;
  g_channels.sound_pan = 0;
}

int SoundChannelStatus(int channel) {
  // The unsigned test covers both ends at once: -1 turns into a huge number and gives 0, without
  // touching the array.
  return static_cast<unsigned>(channel) < kSoundChannelCount ? GetStreamStatus(g_channels.sound[channel].id) : 0;
}
int VoiceChannelStatus(int channel) {
  return static_cast<unsigned>(channel) < kSoundChannelCount ? GetStreamStatus(g_channels.voice[channel].id) : 0;
}
