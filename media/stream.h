// The stream engine: every sound that plays (music, effects, voices) is a
// stream, a file decoded piece by piece into a looping ring buffer by the one
// streaming thread. The rest of the engine knows a stream by its id, a
// positive int never reused during a run (0 = no stream).
#pragma once
#include <cstdint>

int32_t PlayStream(const char* name, int volume, int32_t loop);
int32_t PlayStreamPair(const char* name, const char* loop_name, int volume, int32_t loop);
int32_t CreateStream(const char* name, const char* loop_name, int volume, int32_t loop);
void SetNextStreamFast();
void SetNextStreamPan(int32_t pan);
void FadeStream(int32_t id, int target, int milliseconds);
void FadeOutStream(int32_t id, int target, int milliseconds);
void SetStreamVolume(int32_t id, int volume);
void SetStreamPan(int32_t id, int32_t pan);
void SetStreamFreq(int32_t id, int32_t hertz);
void PauseStream(int32_t id);
void ResumeStream(int32_t id);
// 0 no such stream or stopped, -1 its end has been heard, 1 playing.
int GetStreamStatus(int32_t id);
void ClearStreamEndMark(int32_t id);
int StopStream(int32_t id);
void QueueStreamFiles(int32_t id, const char* name, const char* loop_name, int32_t loop);

// Stops every stream and returns once the thread has freed them all; the
// first call starts the streaming thread.
void InitDDS();
void StreamExitHook();

// One turn of the streaming thread: a 100 ms sleep, then a pass over the
// streams when one is due. The thread runs it in a loop.
void StreamThreadStep();
// A turn taken by the frame loop of a headless run on the virtual clock: the
// pass alone, without the thread's sleeps, which would otherwise be charged to
// every frame.
void StreamFrameStep();
// Tests: with `manual` no thread runs (a running one is stopped and joined)
// and InitDDS runs the turns itself while it waits; without it the thread
// runs again once InitDDS has started it.
void StreamUseManualThread(bool manual);
int StreamCount();

// Failures on the streaming thread (a sound file that cannot be played) are
// reports for the window thread: the thread never shows a box itself. The
// post function receives the stream's first file name; by default it queues
// it, and the window thread shows the queued reports with ShowStreamReports.
using TStreamReportPost = void (*)(const char* name);
void SetStreamReportPost(TStreamReportPost post);
void QueueStreamReport(const char* name);
// Window thread: shows each queued report as an error box, oldest first.
void ShowStreamReports();
// Window thread: the box for one report.
void ShowStreamReport(const char* name);
