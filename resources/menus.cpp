// The main window's menus by template name.
#include "platform/menu.h"
#include "resources/resources.h"

void RegisterMenuTemplates() {}
