// The built-ins of the music slot, the four sound slots and the voice slot.
#include <cstdio>
#include <cstring>

#include "files/sjis.h"
#include "files/user_settings.h"
#include "media/dsound.h"
#include "media/sound_builtin_support.h"
#include "media/sound_slots.h"
#include "media/stream.h"
#include "vm/dispatch.h"
#include "vm/flow_builtins.h"
#include "vm/run_control.h"
#include "vm/thread.h"
#include "vm/value.h"

namespace {

using namespace sound_builtins;

constexpr size_t kVoiceCommandSize = 324;

TSoundSlot& Music() { return SoundSlots().music; }
TSoundSlot& Voice() { return SoundSlots().voice; }
// The names go together with the stream id, because a name left in the slot still counts as music:
// StoreSoundState would save it and ApplySoundSwitches would start it again. The loop value and
// the current volume stay.
void StopMusicAndForget() {
  TSoundSlot& m = Music();
  StopStream(m.id);
  m.id = 0;
  m.pending_volume = 1000;
  m.name[0] = m.loop_name[0] = '\0';
}

// --- music -------------------------------------------------------------------

int BiMusic(TArgs& a) {
  StartMusic(a.Str(1), "", IntOr(a, 2, 1));
  return Done();
}
int BiMusicIntro(TArgs& a) {
  StartMusic(a.Str(1), a.Str(2), 1);
  return Done();
}
int BiMusicReplace(TArgs& a) {
  ReplaceMusic(a.Str(1), "", IntOr(a, 2, 1));
  return Done();
}
int BiMusicReplaceIntro(TArgs& a) {
  ReplaceMusic(a.Str(1), a.Str(2), 1);
  return Done();
}
int BiMusicFade(TArgs& a) {
  // The slot takes the fade's target as its volume at once, while the stream gets there step by
  // step, so a save during the fade stores the target. With a music setting of 800 and a target of
  // 500 the stream fades to 800 x 500 / 1000 = 400.
  Music().volume = a.Int(1);
  FadeStream(Music().id, ScaledVolume(GetMusicVolumeIfOn(), a.Int(1)), a.Int(2));
  return Done();
}
// Lets go of the stream while it still sounds: the streaming thread finishes the fade and frees
// it, and the slot can start other music meanwhile. MusicStatus answers 0 from here on, so the
// length of the fade has to be timed by the caller.
void MusicFadeOut(int32_t milliseconds) {
  TSoundSlot& m = Music();
  FadeOutStream(m.id, 0, milliseconds);
  m.id = 0;
  m.volume = 0;
  m.pending_volume = 1000;
  m.name[0] = m.loop_name[0] = '\0';
}
int BiMusicFadeout(TArgs& a) {
  MusicFadeOut(FadeOutLength(a.Int(1)));
  return Done();
}
// The first run fades out and sets the wake-up time; the later runs wait
// for it (a frame's wake-up time is 0 until a wait sets it).
int BiMusicFadeoutWait(TArgs& a) {
  TFrame* f = g_cur_frame;
  if (f == nullptr) return Done();
  if (f->wait_until == 0) {
    int32_t n = FadeOutLength(a.Int(1));
    MusicFadeOut(n);
    // For a length of 0 FadeOutStream has already marked the stream inactive, so there is nothing
    // to wait for and no wake-up time is set.
    if (n == 0) return Done();
    f->wait_until = WakeTimeAfter(GetFrameTime(), n);
    return 1;
  }
  // Not more than 12 hours: a clock set back never holds the thread.
  if (WaitGoesOn(f->wait_until, GetFrameTime())) return 1;
  return EndWait();
}
int BiMusicFreq(TArgs& a) {
  SetStreamFreq(Music().id, a.Int(1));
  return Done();
}
// A paused stream keeps a nonzero status, so music_vol still changes it rather than the next
// start. Pausing it twice has no further effect.
int BiMusicPause(TArgs&) {
  PauseStream(Music().id);
  return Done();
}
int BiMusicResume(TArgs&) {
  ResumeStream(Music().id);
  return Done();
}
int BiMusicStat(TArgs&) { return Done(MusicStatus()); }
int BiMusicStatReset(TArgs&) {
  ClearStreamEndMark(Music().id);
  return Done();
}
int BiMusicStop(TArgs&) {
  StopMusicAndForget();
  return Done();
}
int BiMusicVol(TArgs& a) {
  TSoundSlot& m = Music();
  // The status is 1 while playing and -1 once the end has been heard; both count as a running
  // stream. Without one the value waits in pending_volume, where the next StartMusic uses it once.
  if (GetStreamStatus(m.id) != 0) {
    m.volume = a.Int(1);
    SetStreamVolume(m.id, ScaledVolume(GetMusicVolumeIfOn(), a.Int(1)));
  } else {
    m.pending_volume = a.Int(1);
  }
  return Done();
}
// While skipping the music stops but keeps its names.
int BiMusicWait(TArgs&) { return WaitWhilePlaying(&Music().id); }
// Copies the names whether or not a stream is running. With no music the copy is empty, which
// makes a later music_pop stop whatever plays then. A second push overwrites the first.
int BiMusicPush(TArgs&) {
  TSoundSlots& s = SoundSlots();
  std::memcpy(s.push_name, s.music.name, kSlotNameSize);
  std::memcpy(s.push_loop_name, s.music.loop_name, kSlotNameSize);
  s.push_loop = s.music.loop;
  return Done();
}
int BiMusicPop(TArgs&) {
  TSoundSlots& s = SoundSlots();
  // Compares the slot's names, not the stream, so equal names and loop value leave everything as
  // it is, even when the music has ended. The copy is not used up: the same push can be popped
  // again until ResetSound empties it.
  if (SjisStrICmp(s.push_name, s.music.name) == 0 && SjisStrICmp(s.push_loop_name, s.music.loop_name) == 0 &&
      s.push_loop == s.music.loop) {
    return Done();
  }
  if (s.push_name[0] == '\0') {
    StopMusicAndForget();
    return Done();
  }
  // The stored names carry an extension already; StartMusic strips it and looks the file up again.
  StartMusic(s.push_name, s.push_loop_name, s.push_loop);
  return Done();
}

// --- sound slots 1 to 4 ------------------------------------------------------
// Slot 1 keeps the volumes of sound_vol and sound_fade as its pending volume
// (its next start's), and its fade-out leaves the current volume alone.

template <int N>
TSoundSlot& Slot() {
  // Slots count from 1 in the scripts and from 0 in the array: sound3 is sound[2].
  return SoundSlots().sound[N - 1];
}

// The old effect stops before the new name is looked up, so a missing file leaves the slot silent.
// If the sound output cannot be had, nothing in the slot changes.
template <int N>
int BiSound(TArgs& a) {
  if (EnsureDirectSound() != 0) return Done();
  StopStream(Slot<N>().id);
  // StartSoundSlot sets the id only when it really starts a stream. With sound effects off or
  // everything skipped, an id not cleared here would go on naming the stopped stream.
  Slot<N>().id = 0;
  StartSoundSlot(N, a.Str(1), "", IntOr(a, 2, 0));
  return Done();
}
template <int N>
int BiSoundIntro(TArgs& a) {
  if (EnsureDirectSound() != 0) return Done();
  StopStream(Slot<N>().id);
  Slot<N>().id = 0;
  StartSoundSlot(N, a.Str(1), a.Str(2), 1);
  return Done();
}
template <int N>
int BiSoundFade(TArgs& a) {
  // For slot 1 the target also becomes the volume of the next start; for slots 2 to 4 it becomes
  // the current volume, which a settings change scales again.
  if (N == 1) {
    Slot<N>().pending_volume = a.Int(1);
  } else {
    Slot<N>().volume = a.Int(1);
  }
  FadeStream(Slot<N>().id, ScaledVolume(GetSoundVolume(), a.Int(1)), a.Int(2));
  return Done();
}
template <int N>
int BiSoundFadeout(TArgs& a) {
  TSoundSlot& s = Slot<N>();
  FadeOutStream(s.id, 0, FadeOutLength(a.Int(1)));
  // As with the music, the stream fades on by itself and the slot is free at once. The name stays,
  // but sound_get_fn hides it because the status is now 0.
  s.id = 0;
  if (N != 1) s.volume = 0;
  s.pending_volume = 1000;
  return Done();
}
// Gives the resolved name with its extension, and only while the status is 1: once the end has
// been heard (-1) the answer is empty.
template <int N>
int BiSoundGetFn(TArgs&) {
  PushString(GetStreamStatus(Slot<N>().id) == 1 ? Slot<N>().name : "");
  return 0;
}
// Looks at the id, not at the status. An id stays in the slot after its stream has ended by
// itself, so the loop value is still answered then; sound_stop and sound_fadeout clear the id and
// make it 0.
template <int N>
int BiSoundGetLoop(TArgs&) {
  return Done(Slot<N>().id != 0 ? Slot<N>().loop : 0);
}
template <int N>
int BiSoundPan(TArgs& a) {
  // Stored even when a stream is playing, so the pan reaches both the current sound and the next
  // one started in this slot. StartSoundSlot sets it back to 0 after use.
  Slot<N>().pending_pan = a.Int(1);
  SetStreamPan(Slot<N>().id, a.Int(1));
  return Done();
}
template <int N>
int BiSoundStat(TArgs&) {
  return Done(SoundSlotStatus(N));
}
// Drops a volume set for the next start, but a pending pan stays.
template <int N>
int BiSoundStop(TArgs&) {
  StopStream(Slot<N>().id);
  Slot<N>().id = 0;
  Slot<N>().pending_volume = 1000;
  return Done();
}
template <int N>
int BiSoundVol(TArgs& a) {
  TSoundSlot& s = Slot<N>();
  // Slot 1 does both things at once: the value waits for the next start and also goes to the
  // stream, if there is one. The other slots choose one or the other by the status.
  if (N == 1) {
    s.pending_volume = a.Int(1);
    SetStreamVolume(s.id, ScaledVolume(GetSoundVolume(), a.Int(1)));
  } else if (GetStreamStatus(s.id) != 0) {
    s.volume = a.Int(1);
    SetStreamVolume(s.id, ScaledVolume(GetSoundVolume(), a.Int(1)));
  } else {
    s.pending_volume = a.Int(1);
  }
  return Done();
}
template <int N>
int BiSoundWait(TArgs&) {
  return WaitWhilePlaying(&Slot<N>().id);
}
// Answers 1 or 0 without reporting a miss. The buffer is there because ResolveSoundFile writes the
// name it tries into it.
int BiSoundExists(TArgs& a) {
  char file[kSlotNameSize];
  return Done(ResolveSoundFile(file, a.Str(1)));
}

// --- voice -------------------------------------------------------------------

int BiVoice(TArgs& a) {
  if (EnsureDirectSound() != 0) return Done();
  const char* name = a.Str(1);
  // Keeps the name as the script gave it, since voice_get_fn answers from here and StartVoice does
  // not store one.
  CopyName(Voice().name, name);
  // The message text's voice command: "v", the loop digit, the file.
  char command[kVoiceCommandSize];
  // For loop 1 and the file "abc" the command is "v1abc". `head` is the length written so far, so
  // the name lands right behind the digit and gets only the rest of the buffer.
  int head = std::snprintf(command, sizeof command, "v%01d", IntOr(a, 2, 0));
  CopyCut(command + head, sizeof command - static_cast<size_t>(head), name);
  RunSoundTextCommand(command);
  return Done();
}
int BiVoicePlay(TArgs& a) {
  if (EnsureDirectSound() != 0) return Done();
  CopyName(Voice().name, a.Str(1));
  // Calls the voice worker directly with `ungated` set, so this voice starts even with the voice
  // switch off or the voice volume at 0, where the plain voice command would be held back.
  StartVoice(a.Str(1), IntOr(a, 2, 0), 1, 0, 0);
  return Done();
}
int BiVoiceFade(TArgs& a) {
  FadeStream(Voice().id, ScaledVolume(GetVoiceVolume(), a.Int(1)), a.Int(2));
  return Done();
}
int BiVoiceFadeout(TArgs& a) {
  TSoundSlot& v = Voice();
  FadeOutStream(v.id, 0, FadeOutLength(a.Int(1)));
  v.id = 0;
  v.volume = 0;
  v.pending_volume = 1000;
  return Done();
}
// Has no status check, unlike the sound slots: the last name is answered after the voice has
// ended, stopped or faded out, until ResetSound empties it.
int BiVoiceGetFn(TArgs&) {
  PushString(Voice().name);
  return 0;
}
int BiVoicePan(TArgs& a) {
  if (EnsureDirectSound() != 0) return Done();
  // With no voice in the slot the pan waits for the next StartVoice, which uses it once.
  if (Voice().id != 0) {
    SetStreamPan(Voice().id, a.Int(1));
  } else {
    Voice().pending_pan = a.Int(1);
  }
  return Done();
}
int BiVoiceStat(TArgs&) { return Done(VoiceStatus()); }
int BiVoiceStop(TArgs&) {
  StopStream(Voice().id);
  Voice().id = 0;
  Voice().pending_volume = 1000;
  return Done();
}
int BiVoiceVol(TArgs& a) {
  if (EnsureDirectSound() != 0) return Done();
  TSoundSlot& v = Voice();
  // A voice that still has a stream changes now; otherwise the value waits for the next voice and
  // counts for that one only.
  if (GetStreamStatus(v.id) != 0) {
    v.volume = a.Int(1);
    SetStreamVolume(v.id, ScaledVolume(GetVoiceVolume(), a.Int(1)));
  } else {
    v.pending_volume = a.Int(1);
  }
  return Done();
}
int BiVoiceWait(TArgs&) { return WaitWhilePlaying(&Voice().id); }

// Each row ties a script name and its key to a handler. The four sound groups share the same
// templates and differ only in the slot number, so a change to one template reaches all four
// slots, and a new sound built-in needs a row per slot.
const TBuiltinDef kSlotRows[] = {
    {"music", 0x4980F82C, S, BiMusic},
    {"music_intro", 0x0DC634C4, S, BiMusicIntro},
    {"music_replace", 0xABB7FCFB, S, BiMusicReplace},
    {"music_replace_intro", 0x844D2028, S, BiMusicReplaceIntro},
    {"music_fade", 0x4F6367B3, S, BiMusicFade},
    {"music_fadeout", 0x15EEDEAA, S, BiMusicFadeout},
    {"music_fadeout_wait", 0x379FDB39, W, BiMusicFadeoutWait},
    {"music_freq", 0xEEAA9104, S, BiMusicFreq},
    {"music_pause", 0x2626FE02, S, BiMusicPause},
    {"music_resume", 0xD011FF32, S, BiMusicResume},
    {"music_stat", 0xF8D8925B, S, BiMusicStat},
    {"music_stat_reset", 0x91CEACF2, S, BiMusicStatReset},
    {"music_stop", 0x0C070535, S, BiMusicStop},
    {"music_vol", 0xE7B90DF5, S, BiMusicVol},
    {"music_wait", 0xD8279A9B, W, BiMusicWait},
    {"music_push", 0xA589DBD1, S, BiMusicPush},
    {"music_pop", 0xF86FC950, S, BiMusicPop},

    {"sound", 0xF62E3CA7, S, BiSound<1>},
    {"sound_intro", 0xB268F04F, S, BiSoundIntro<1>},
    {"sound_fade", 0xC0C15D7C, S, BiSoundFade<1>},
    {"sound_fadeout", 0x926C13E5, S, BiSoundFadeout<1>},
    {"sound_get_fn", 0x5BF8F175, S, BiSoundGetFn<1>},
    {"sound_get_loop", 0x5C4020E6, S, BiSoundGetLoop<1>},
    {"sound_pan", 0x7F918815, S, BiSoundPan<1>},
    {"sound_stat", 0x777AA894, S, BiSoundStat<1>},
    {"sound_stop", 0x83A53FFA, S, BiSoundStop<1>},
    {"sound_vol", 0x201D3D29, S, BiSoundVol<1>},
    {"sound_wait", 0x5785A054, W, BiSoundWait<1>},
    // Two keys, one handler; the second row's name only keeps the names
    // apart for the assembler.
    {"sound_exists", 0x45AD5F4D, S, BiSoundExists},
    {"sound_exists.2", 0x649CFC79, S, BiSoundExists},

    {"sound2", 0x708B0256, S, BiSound<2>},
    {"sound2_intro", 0xDE1E2ED0, S, BiSoundIntro<2>},
    {"sound2_fade", 0x170B0B45, S, BiSoundFade<2>},
    {"sound2_fadeout", 0x2E861C51, S, BiSoundFadeout<2>},
    {"sound2_get_fn", 0xE712FEC1, S, BiSoundGetFn<2>},
    {"sound2_get_loop", 0xE0AA2F52, S, BiSoundGetLoop<2>},
    {"sound2_pan", 0xB8155FF4, S, BiSoundPan<2>},
    {"sound2_stat", 0xA0B0FEAD, S, BiSoundStat<2>},
    {"sound2_stop", 0x546F69C3, S, BiSoundStop<2>},
    {"sound2_vol", 0xE799EAC8, S, BiSoundVol<2>},
    {"sound2_wait", 0x804FF66D, W, BiSoundWait<2>},

    {"sound3", 0xED84E320, S, BiSound<3>},
    {"sound3_intro", 0x4311CFA6, S, BiSoundIntro<3>},
    {"sound3_fade", 0xC0E98B1D, S, BiSoundFade<3>},
    {"sound3_fadeout", 0x39AE7891, S, BiSoundFadeout<3>},
    {"sound3_get_fn", 0xF03A9A01, S, BiSoundGetFn<3>},
    {"sound3_get_loop", 0xF7824B92, S, BiSoundGetLoop<3>},
    {"sound3_pan", 0x5747E915, S, BiSoundPan<3>},
    {"sound3_stat", 0x77527EF5, S, BiSoundStat<3>},
    {"sound3_stop", 0x838DE99B, S, BiSoundStop<3>},
    {"sound3_vol", 0x08CB5C29, S, BiSoundVol<3>},
    {"sound3_wait", 0x57AD7635, W, BiSoundWait<3>},

    {"sound4", 0x884949E0, S, BiSound<4>},
    {"sound4_intro", 0x26DC6566, S, BiSoundIntro<4>},
    {"sound4_fade", 0x8AD70056, S, BiSoundFade<4>},
    {"sound4_fadeout", 0x5C7746D1, S, BiSoundFadeout<4>},
    {"sound4_get_fn", 0x95E3A441, S, BiSoundGetFn<4>},
    {"sound4_get_loop", 0x925B75D2, S, BiSoundGetLoop<4>},
    {"sound4_pan", 0xB669E371, S, BiSoundPan<4>},
    {"sound4_stat", 0x3D6CF5BE, S, BiSoundStat<4>},
    {"sound4_stop", 0xC9B362D0, S, BiSoundStop<4>},
    {"sound4_vol", 0xE9E5564D, S, BiSoundVol<4>},
    {"sound4_wait", 0x1D93FD7E, W, BiSoundWait<4>},

    {"voice", 0x32D0236C, S, BiVoice},
    {"voice_play", 0x90D5298A, S, BiVoicePlay},
    {"voice_fade", 0x46B28FEF, S, BiVoiceFade},
    {"voice_fadeout", 0x173B92D1, S, BiVoiceFadeout},
    {"voice_get_fn", 0xDEAF7041, S, BiVoiceGetFn},
    {"voice_pan", 0xDF91CFC5, S, BiVoicePan},
    {"voice_stat", 0xF1097A07, S, BiVoiceStat},
    {"voice_stop", 0x05D6ED69, S, BiVoiceStop},
    {"voice_vol", 0x801D7AF9, S, BiVoiceVol},
    {"voice_wait", 0xD1F672C7, W, BiVoiceWait},
};

}  // namespace

// A const object at namespace scope is local to its file in C++; `extern` makes this one visible
// to the linker. The row count comes from the array, so it follows added rows.
extern const TBuiltinTable kSoundSlotBuiltins = {"sound slots", kSlotRows, sizeof kSlotRows / sizeof kSlotRows[0]};
