/*
 * Points run control's hooks at the save code's functions, which are then reached through
 * g_run_hooks; until LinkSaveToRunControl runs, these seven hooks keep their earlier values.
 */
#include "save/save_file.h"
#include "save/save_hooks.h"
#include "save/system_command.h"
#include "save/system_file.h"
#include "vm/readmark.h"
#include "vm/run_control.h"

void LinkSaveToRunControl() {
  g_run_hooks.clear_system_command = &ResetSystemCommands;
  g_run_hooks.clear_save_state = &ClearSaveFlags;
  g_run_hooks.load_read_marks = &LoadReadMarks;
  g_run_hooks.load_system_file = &LoadSystemFile;
  g_run_hooks.reset_save_snapshot = &ResetSaveSnapshot;
  g_run_hooks.notify_system_mode_interrupt = &NotifySystemModeInterrupt;
  g_run_hooks.run_system_command = &RunSystemCommand;
}
