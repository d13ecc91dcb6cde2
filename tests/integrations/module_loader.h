/* Loads a Nautilus module the way the file manager does: a GTypeModule whose
 * load opens the shared object with GModule and calls its entry points. */
#pragma once

#include <glib-object.h>

G_BEGIN_DECLS

/* The loaded module (already in use), or NULL with *why set. */
GTypeModule *module_loader_load (const char *path, char **why);

/* The types the module listed. */
void module_loader_types (GTypeModule *module, const GType **types, int *count);

G_END_DECLS
