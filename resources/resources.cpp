/*
 * Registers menus, dialogs, icon and cursors once per process.
 */
#include "resources/resources.h"

void RegisterResources() {
  static bool done = false;
  if (done) return;
  done = true;
  RegisterMenuTemplates();
  RegisterDialogTemplates();
  RegisterIconsAndCursors();
}
