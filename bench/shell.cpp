// The message pump with nothing pending, and one message through a chain of
// ten handlers (headless backend), in microseconds.
#include <benchmark/benchmark.h>

#include "platform/backend.h"
#include "platform/window.h"
#include "shell/main_window.h"

namespace {

// The handlers add to this and the dispatch benchmark passes it to DoNotOptimize, so their work
// has a visible result.
int g_sink = 0;
// Every N makes a separate function, so the table below holds ten distinct handlers.
template <int N>
int Handler(HWND, UINT msg, WPARAM wp, LPARAM) {
  // One message with wp = 1 that reaches N = 0 to 9 adds 10 + 45 = 55.
  if (msg == WM_USER) g_sink += static_cast<int>(wp) + N;
  return 0;
}

HWND MakeWindow() {
  PlatformSelectBackend(TBackend::Headless);
  HeadlessResetWindows();
  ResetMainWindowState();
  RegisterMainWindowClass(nullptr);
  return CreateMainWindow("bench", WS_CAPTION, 0, 0, 640, 480);
}

void BM_EmptyPump(benchmark::State& state) {
  MakeWindow();
  // Takes out whatever creating the window queued, so the timed calls start from an empty queue.
  PumpMessages();
  for (auto _ : state) benchmark::DoNotOptimize(PumpMessages());
}
BENCHMARK(BM_EmptyPump)->Unit(benchmark::kMicrosecond);

void BM_DispatchThroughTenHandlers(benchmark::State& state) {
  HWND w = MakeWindow();
  TWindowHandler handlers[] = {&Handler<0>, &Handler<1>, &Handler<2>, &Handler<3>, &Handler<4>,
                               &Handler<5>, &Handler<6>, &Handler<7>, &Handler<8>, &Handler<9>};
  for (TWindowHandler h : handlers) AddWindowHandler(h);
  PumpMessages();
  for (auto _ : state) {
    // Posting only queues the message, so the measured time covers the post as well as the pump.
    PostMessageA(w, WM_USER, 1, 0);
    benchmark::DoNotOptimize(PumpMessages());
  }
  benchmark::DoNotOptimize(g_sink);
}
BENCHMARK(BM_DispatchThroughTenHandlers)->Unit(benchmark::kMicrosecond);

}  // namespace
