/* Starts the program a menu item stands for, apart from the file manager: it
 * is not the file manager's child, so it runs on when the file manager quits
 * and never leaves a zombie behind. */
#pragma once

#include <glib.h>

G_BEGIN_DECLS

/* argv[0] is an absolute path. Returns FALSE with *why set when it cannot start. */
gboolean brindle_launch_detached (const gchar *const *argv, gchar **why);

G_END_DECLS
