// The program's resources: the main window's menus, the dialog templates,
// the icon and the cursors, kept here as data and handed to the platform
// layer by name at start-up.
#pragma once

// Registers every menu template, dialog template, icon and cursor; start-up
// calls it first. Calling it again changes nothing.
void RegisterResources();

// The parts, for tests.
void RegisterDialogTemplates();
void RegisterMenuTemplates();
void RegisterIconsAndCursors();
