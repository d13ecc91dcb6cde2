/* Menu building runs on the file manager's main thread and must return; the
 * decision itself (approved locations, media probing) happens in
 * `dubext-menu`, a program quick to start that gives the answer of
 * `dubext menu`, so that a broken media file can never take the file manager
 * down. */
#include "brindle_menu_provider.h"

#include "detached_launch.h"
#include "menu_query.h"

#define PROGRAM_NAME "dubext"
#define MENU_PROGRAM_NAME "dubext-menu"
#define ITEM_TIP "Select Video/Audio Files to replace Low Quality Audio!"
#define ITEM_ICON "brindle"
/* GNOME Files builds the selection menu and the background menu together and
 * names each item's action after the item's name: one name for both would let
 * the background item (which has no files) replace the selection item. */
#define SELECTION_ITEM_NAME "Brindle::selection-item"
#define BACKGROUND_ITEM_NAME "Brindle::background-item"

/* GNOME Files builds the background menu right after the selection menu, at
 * every selection change; the answer for the selection carries the
 * background item too, and it is reused when the background menu of the same
 * folder follows within this time, so one change costs one call. */
#define BACKGROUND_REUSE_US (1 * G_USEC_PER_SEC)

typedef struct {
    GObject parent_instance;
    gchar *answered_folder;
    gchar *background_title;
    BrindleAction background_action;
    gint64 answered_at;
} BrindleMenuProvider;

typedef struct {
    GObjectClass parent_class;
} BrindleMenuProviderClass;

static void brindle_menu_provider_iface_init (NautilusMenuProviderInterface *iface);

G_DEFINE_DYNAMIC_TYPE_EXTENDED (BrindleMenuProvider, brindle_menu_provider, G_TYPE_OBJECT, 0,
                                G_IMPLEMENT_INTERFACE_DYNAMIC (NAUTILUS_TYPE_MENU_PROVIDER,
                                                               brindle_menu_provider_iface_init))

/* What picking the item starts. */
typedef struct {
    BrindleAction action;
    gchar *target;
    GStrv files;
} Activation;

static void
activation_free (gpointer data, GClosure *closure)
{
    (void) closure;
    Activation *activation = data;
    g_free (activation->target);
    g_strfreev (activation->files);
    g_free (activation);
}

static void
on_activate (NautilusMenuItem *item, gpointer data)
{
    (void) item;
    Activation *activation = data;
    gchar *program = g_find_program_in_path (PROGRAM_NAME);
    if (program == NULL) {
        g_message ("cannot start " PROGRAM_NAME ": not found on PATH");
        return;
    }
    GPtrArray *argv = g_ptr_array_new ();
    g_ptr_array_add (argv, program);
    if (activation->action == BRINDLE_ACTION_SYNC) {
        g_ptr_array_add (argv, (gpointer) "sync");
        g_ptr_array_add (argv, (gpointer) "--notify");
        g_ptr_array_add (argv, (gpointer) "--target");
        g_ptr_array_add (argv, activation->target);
        g_ptr_array_add (argv, (gpointer) "--");
        for (gchar **f = activation->files; *f != NULL; f++)
            g_ptr_array_add (argv, *f);
    } else {
        g_ptr_array_add (argv, (gpointer) "add-location");
        g_ptr_array_add (argv, (gpointer) "--chooser-at");
        g_ptr_array_add (argv, activation->target);
    }
    g_ptr_array_add (argv, NULL);

    gchar *why = NULL;
    if (!brindle_launch_detached ((const gchar *const *) argv->pdata, &why)) {
        g_message ("%s", why);
        g_free (why);
    }
    g_ptr_array_free (argv, TRUE);
    g_free (program);
}

/* The local path of a file the file manager shows, or NULL (e.g. a network
 * location without a local mount). */
static gchar *
local_path (GFile *location)
{
    return location != NULL ? g_file_get_path (location) : NULL;
}

/* One item; picking it starts `dubext` for this folder and these files
 * (taken over). */
static GList *
menu_item (const gchar *name, const gchar *title, BrindleAction action, const gchar *target,
           GStrv files)
{
    NautilusMenuItem *item = nautilus_menu_item_new (name, title, ITEM_TIP, ITEM_ICON);
    Activation *activation = g_new0 (Activation, 1);
    activation->action = action;
    activation->target = g_strdup (target);
    activation->files = files;
    g_signal_connect_data (item, "activate", G_CALLBACK (on_activate), activation, activation_free, 0);
    return g_list_append (NULL, item);
}

/* What `dubext-menu` answers for this folder and these files, or NULL (the
 * reason goes to the log). */
static BrindleMenuReply *
ask (const gchar *target, const gchar *const *paths)
{
    gchar *program = g_find_program_in_path (MENU_PROGRAM_NAME);
    gchar *why = NULL;
    BrindleMenuReply *reply = NULL;
    if (program == NULL)
        why = g_strdup (MENU_PROGRAM_NAME " not found on PATH");
    else
        reply = brindle_menu_query (program, target, paths, BRINDLE_MENU_QUERY_TIMEOUT_MS, &why);
    if (reply == NULL)
        g_message ("no menu item: %s", why);
    g_free (why);
    g_free (program);
    return reply;
}

static void
remember_background (BrindleMenuProvider *self, const gchar *target, const BrindleMenuReply *reply)
{
    g_clear_pointer (&self->answered_folder, g_free);
    g_clear_pointer (&self->background_title, g_free);
    if (reply == NULL || reply->background_title == NULL)
        return;
    self->answered_folder = g_strdup (target);
    self->background_title = g_strdup (reply->background_title);
    self->background_action = reply->background_action;
    self->answered_at = g_get_monotonic_time ();
}

static GList *
get_file_items (NautilusMenuProvider *provider, GList *files)
{
    BrindleMenuProvider *self = (BrindleMenuProvider *) provider;
    if (files == NULL)
        return NULL;
    /* Every selected item lies in the folder the menu was opened on. */
    GFile *folder = nautilus_file_info_get_parent_location (NAUTILUS_FILE_INFO (files->data));
    gchar *target = local_path (folder);
    g_clear_object (&folder);
    if (target == NULL) {
        g_message ("no menu item: the folder has no local path");
        return NULL;
    }
    GPtrArray *paths = g_ptr_array_new_with_free_func (g_free);
    for (GList *l = files; l != NULL; l = l->next) {
        GFile *location = nautilus_file_info_get_location (NAUTILUS_FILE_INFO (l->data));
        gchar *path = local_path (location);
        if (path != NULL)
            g_ptr_array_add (paths, path);
        g_clear_object (&location);
    }
    g_ptr_array_add (paths, NULL);

    GList *items = NULL;
    BrindleMenuReply *reply = ask (target, (const gchar *const *) paths->pdata);
    remember_background (self, target, reply);
    if (reply != NULL)
        items = menu_item (SELECTION_ITEM_NAME, reply->title, reply->action, target,
                           (GStrv) g_ptr_array_steal (paths, NULL));
    brindle_menu_reply_free (reply);
    g_ptr_array_unref (paths);
    g_free (target);
    return items;
}

static GList *
get_background_items (NautilusMenuProvider *provider, NautilusFileInfo *current_folder)
{
    BrindleMenuProvider *self = (BrindleMenuProvider *) provider;
    GFile *folder = nautilus_file_info_get_location (current_folder);
    gchar *target = local_path (folder);
    g_clear_object (&folder);
    if (target == NULL) {
        g_message ("no menu item: the folder has no local path");
        return NULL;
    }
    GList *items = NULL;
    GStrv no_files = g_new0 (gchar *, 1);
    if (self->background_title != NULL && g_strcmp0 (self->answered_folder, target) == 0 &&
        g_get_monotonic_time () - self->answered_at < BACKGROUND_REUSE_US) {
        items = menu_item (BACKGROUND_ITEM_NAME, self->background_title, self->background_action,
                           target, no_files);
    } else {
        /* Without files the decision opens none: this answer is quick. */
        BrindleMenuReply *reply = ask (target, (const gchar *const *) no_files);
        if (reply != NULL)
            items = menu_item (BACKGROUND_ITEM_NAME, reply->title, reply->action, target, no_files);
        else
            g_strfreev (no_files);
        brindle_menu_reply_free (reply);
    }
    g_free (target);
    return items;
}

static void
brindle_menu_provider_iface_init (NautilusMenuProviderInterface *iface)
{
    iface->get_file_items = get_file_items;
    iface->get_background_items = get_background_items;
}

static void
brindle_menu_provider_init (BrindleMenuProvider *self)
{
    (void) self;
}

static void
brindle_menu_provider_finalize (GObject *object)
{
    BrindleMenuProvider *self = (BrindleMenuProvider *) object;
    g_free (self->answered_folder);
    g_free (self->background_title);
    G_OBJECT_CLASS (brindle_menu_provider_parent_class)->finalize (object);
}

static void
brindle_menu_provider_class_init (BrindleMenuProviderClass *klass)
{
    G_OBJECT_CLASS (klass)->finalize = brindle_menu_provider_finalize;
}

static void
brindle_menu_provider_class_finalize (BrindleMenuProviderClass *klass)
{
    (void) klass;
}

void
brindle_menu_provider_register (GTypeModule *module)
{
    brindle_menu_provider_register_type (module);
}
