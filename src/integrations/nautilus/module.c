/* The three functions Nautilus looks up in every module it loads; nothing
 * else of this library is visible from outside (see exports.map). */
#include "brindle_menu_provider.h"

static GType provider_types[1];

G_MODULE_EXPORT void
nautilus_module_initialize (GTypeModule *module)
{
    brindle_menu_provider_register (module);
    provider_types[0] = BRINDLE_TYPE_MENU_PROVIDER;
}

G_MODULE_EXPORT void
nautilus_module_shutdown (void)
{
}

G_MODULE_EXPORT void
nautilus_module_list_types (const GType **types, int *num_types)
{
    *types = provider_types;
    *num_types = G_N_ELEMENTS (provider_types);
}
