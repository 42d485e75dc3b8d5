// The script interface of the message window ("console"), of free text
// output ("fontout", with a stack of text states per script thread) and of
// the backlog, and how start-up wires the message engine into the program.
#pragma once

struct TThread;

// The interpreter's message hook, the voice built-in's command runner and
// the thread reset's release of the fontout stack.
void InstallTextEngine();
// Frees a thread's fontout stack (run by every thread reset).
void FreeFontoutStack(TThread* t);
// The top fontout state of the current thread, made from the template (on
// the screen page) when the stack is empty; null without a current thread.
struct TTextState;
TTextState* FontoutTop();
int FontoutDepth(const TThread* t);
