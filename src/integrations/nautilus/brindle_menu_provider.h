/* The module's one type: a NautilusMenuProvider that gives every menu kind
 * (the items' menu and the folder background's menu) the same single item,
 * as `dubext-menu` decides it, and starts `dubext` when the item is picked. */
#pragma once

#include <nautilus-extension.h>

G_BEGIN_DECLS

#define BRINDLE_TYPE_MENU_PROVIDER (brindle_menu_provider_get_type ())

GType brindle_menu_provider_get_type (void);

/* Registers the type with the module that Nautilus loaded us through. */
void brindle_menu_provider_register (GTypeModule *module);

G_END_DECLS
