/* Asks `dubext-menu --json` which one item the menu shows, the way the file
 * manager's menu needs it: synchronously, with a short time limit, and with
 * an argument vector (no shell ever sees a file name). */
#pragma once

#include "menu_reply.h"

G_BEGIN_DECLS

/* How long the menu waits for the answer before it shows no item: a backstop,
 * as the program answers within its own budget. */
#define BRINDLE_MENU_QUERY_TIMEOUT_MS 2000

/* Runs `program --json --target TARGET -- FILES...`. Returns the reply,
 * or NULL with *why set (not started, timed out, failed, unreadable answer). */
BrindleMenuReply *brindle_menu_query (const gchar        *program,
                                      const gchar        *target,
                                      const gchar *const *files,
                                      guint               timeout_ms,
                                      gchar             **why);

G_END_DECLS
