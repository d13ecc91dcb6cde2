/*
 * Loads an extension module through GTypeModule. module_loader_load() stores the path and takes a
 * use of the module, which makes GObject call the load method; that opens the library, finds its
 * entry points and initialises it. module_loader_types() calls into the library, so it needs a
 * successful load first.
 */
#include "module_loader.h"

#include <gmodule.h>

typedef struct {
    GTypeModule parent_instance;
    char *path;
    char *error;
    GModule *library;
    void (*initialize) (GTypeModule *module);
    void (*shutdown) (void);
    void (*list_types) (const GType **types, int *count);
} ModuleLoader;

typedef struct {
    GTypeModuleClass parent_class;
} ModuleLoaderClass;

G_DEFINE_TYPE (ModuleLoader, module_loader, G_TYPE_TYPE_MODULE)

static gboolean
module_loader_load_library (GTypeModule *type_module)
{
    ModuleLoader *self = (ModuleLoader *) type_module;
    self->library = g_module_open (self->path, G_MODULE_BIND_LAZY | G_MODULE_BIND_LOCAL);
    if (self->library == NULL) {
        self->error = g_strdup (g_module_error ());
        return FALSE;
    }
    /* All three symbols must resolve before any is called; otherwise the library is closed again
       and the load counts as failed. */
    if (!g_module_symbol (self->library, "nautilus_module_initialize", (gpointer *) &self->initialize) ||
        !g_module_symbol (self->library, "nautilus_module_shutdown", (gpointer *) &self->shutdown) ||
        !g_module_symbol (self->library, "nautilus_module_list_types", (gpointer *) &self->list_types)) {
        self->error = g_strdup (g_module_error ());
        g_module_close (self->library);
        self->library = NULL;
        return FALSE;
    }
    self->initialize (type_module);
    return TRUE;
}

static void
module_loader_unload_library (GTypeModule *type_module)
{
    ModuleLoader *self = (ModuleLoader *) type_module;
    /* Must precede the close, since the function's code lives in the library. */
    self->shutdown ();
    g_module_close (self->library);
    self->library = NULL;
}

static void
module_loader_init (ModuleLoader *self)
{
    (void) self;
}

static void
module_loader_class_init (ModuleLoaderClass *klass)
{
    G_TYPE_MODULE_CLASS (klass)->load = module_loader_load_library;
    G_TYPE_MODULE_CLASS (klass)->unload = module_loader_unload_library;
}

GTypeModule *
module_loader_load (const char *path, char **why)
{
    ModuleLoader *self = g_object_new (module_loader_get_type (), NULL);
    self->path = g_strdup (path);
    /* The first use triggers the load method, and FALSE means it failed, with its reason left in
       error. */
    if (!g_type_module_use (G_TYPE_MODULE (self))) {
        *why = g_strdup (self->error != NULL ? self->error : "cannot load");
        return NULL;
    }
    return G_TYPE_MODULE (self);
}

void
module_loader_types (GTypeModule *module, const GType **types, int *count)
{
    ((ModuleLoader *) module)->list_types (types, count);
}
