/* The answer of `dubext-menu --json` (the same as `dubext menu --json`): one
 * JSON object with the item's "title" and its "action" ("sync" or
 * "add-location"). Read here with a small parser of our own, as the module
 * links against GLib only. */
#pragma once

#include <glib.h>

G_BEGIN_DECLS

typedef enum { BRINDLE_ACTION_SYNC, BRINDLE_ACTION_ADD_LOCATION } BrindleAction;

/* The item for the selection, and the item for the folder's background when
 * the answer carries one ("background_title", "background_action"; else NULL). */
typedef struct {
    gchar *title;
    BrindleAction action;
    gchar *background_title;
    BrindleAction background_action;
} BrindleMenuReply;

/* Returns the reply, or NULL with *error set to why the text is not one. */
BrindleMenuReply *brindle_menu_reply_parse (const gchar *text, gchar **error);

void brindle_menu_reply_free (BrindleMenuReply *reply);

G_END_DECLS
