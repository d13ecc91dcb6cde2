/* Without G_SPAWN_DO_NOT_REAP_CHILD and without a pid asked for, GLib starts
 * the program through an intermediate child that exits at once, so the
 * program is adopted by init; setsid keeps the file manager's terminal
 * signals away from it. */
#include "detached_launch.h"

#include <unistd.h>

static void
leave_session (gpointer data)
{
    (void) data;
    setsid ();
}

gboolean
brindle_launch_detached (const gchar *const *argv, gchar **why)
{
    GError *error = NULL;
    if (!g_spawn_async (NULL, (gchar **) argv, NULL, G_SPAWN_STDIN_FROM_DEV_NULL, leave_session,
                        NULL, NULL, &error)) {
        *why = g_strdup_printf ("cannot start %s: %s", argv[0], error->message);
        g_error_free (error);
        return FALSE;
    }
    return TRUE;
}
