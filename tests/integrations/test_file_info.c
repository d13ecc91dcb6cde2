/*
 * Implements the NautilusFileInfo interface with a small GObject that holds a single GFile and
 * answers every query it supports from it. The constructor creates the object first and stores the
 * GFile afterwards, the interface functions read it, and finalize gives it up.
 */
#include "test_file_info.h"

typedef struct {
    GObject parent_instance;
    GFile *location;
} TestFileInfo;

typedef struct {
    GObjectClass parent_class;
} TestFileInfoClass;

static void test_file_info_iface_init (NautilusFileInfoInterface *iface);

G_DEFINE_TYPE_WITH_CODE (TestFileInfo, test_file_info, G_TYPE_OBJECT,
                         G_IMPLEMENT_INTERFACE (NAUTILUS_TYPE_FILE_INFO, test_file_info_iface_init))

static GFile *
get_location (NautilusFileInfo *info)
{
    /* The caller gets a reference of its own; unreffing the result leaves the one held here until
       finalize intact. */
    return g_object_ref (((TestFileInfo *) info)->location);
}

static GFile *
get_parent_location (NautilusFileInfo *info)
{
    /* A root such as "/" has no parent, so the result is NULL there. */
    return g_file_get_parent (((TestFileInfo *) info)->location);
}

static char *
get_uri (NautilusFileInfo *info)
{
    return g_file_get_uri (((TestFileInfo *) info)->location);
}

static char *
get_name (NautilusFileInfo *info)
{
    return g_file_get_basename (((TestFileInfo *) info)->location);
}

static gboolean
is_gone (NautilusFileInfo *info)
{
    (void) info;
    return FALSE;
}

static void
test_file_info_iface_init (NautilusFileInfoInterface *iface)
{
    iface->get_location = get_location;
    iface->get_parent_location = get_parent_location;
    iface->get_uri = get_uri;
    iface->get_name = get_name;
    iface->is_gone = is_gone;
}

static void
test_file_info_finalize (GObject *object)
{
    /* Copes with a NULL location; the parent's finalize has to run last. */
    g_clear_object (&((TestFileInfo *) object)->location);
    G_OBJECT_CLASS (test_file_info_parent_class)->finalize (object);
}

static void
test_file_info_init (TestFileInfo *self)
{
    (void) self;
}

static void
test_file_info_class_init (TestFileInfoClass *klass)
{
    G_OBJECT_CLASS (klass)->finalize = test_file_info_finalize;
}

NautilusFileInfo *
test_file_info_new (const char *path)
{
    TestFileInfo *info = g_object_new (test_file_info_get_type (), NULL);
    /* Until this assignment location is NULL, so no interface function may be called earlier. */
    info->location = g_file_new_for_path (path);
    return NAUTILUS_FILE_INFO (info);
}
