// Programs the engine starts (the script compiler, the editor): always by
// posix_spawn with an argument vector, never through a shell, so no text in
// an argument can change what runs. Descriptors the engine keeps are
// close-on-exec and stay behind.
#pragma once
#include <string>
#include <vector>

// Starts argv[0] with the arguments in `folder` ("" : the folder this
// process runs in). With `search` a program name without "/" is looked up on
// PATH; otherwise argv[0] is the program's path. Answers the process id, or
// -1 when it could not be started (no such program, not executable, the
// folder missing).
int ProcessStart(const std::vector<std::string>& argv, const std::string& folder, bool search);
// Whether a started process has ended: 1 ended (it is reaped; *exit_code is
// its exit status, -1 when a signal ended it), 0 still running, -1 not a
// process of ours.
int ProcessPoll(int pid, int* exit_code);
// Ends a started process and reaps it.
void ProcessKill(int pid);
// Starts a program nobody waits for (the editor); it is reaped once it ends,
// at a later start or poll. -1 when it could not be started.
int ProcessStartDetached(const std::vector<std::string>& argv, const std::string& folder, bool search);
