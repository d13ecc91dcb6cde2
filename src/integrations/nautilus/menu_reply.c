/* A strict reader of one flat JSON object: string members are kept, numbers
 * and literals are skipped, anything else (nesting, trailing text) is refused.
 * That is all `dubext-menu --json` ever prints. */
#include "menu_reply.h"

#include <string.h>

/* A cursor into the caller's NUL-terminated text, which is neither copied nor changed, and the
   reason of the first failure. The reasons are string literals, so error is not freed. */
typedef struct {
    const gchar *p;
    const gchar *error;
} Reader;

static void
skip_space (Reader *r)
{
    while (*r->p == ' ' || *r->p == '\t' || *r->p == '\n' || *r->p == '\r')
        r->p++;
}

static gboolean
fail (Reader *r, const gchar *why)
{
    if (r->error == NULL)
        r->error = why;
    return FALSE;
}

/* Reads four hex digits and moves the cursor only when all are good: 00e9 gives 0xE9. The
   terminating NUL is not a hex digit, so a cut-off escape stops the loop before it reads past the
   end. */
static gboolean
read_hex4 (Reader *r, gunichar *out)
{
    gunichar value = 0;
    for (int i = 0; i < 4; i++) {
        const int digit = g_ascii_xdigit_value (r->p[i]);
        if (digit < 0)
            return fail (r, "bad \\u escape");
        value = value * 16 + (gunichar) digit;
    }
    r->p += 4;
    *out = value;
    return TRUE;
}

/* Reads a JSON string at r->p (which is at the opening quote). */
static gboolean
read_string (Reader *r, GString *out)
{
    r->p++;
    for (;;) {
        /* Unsigned, because bytes of 0x80 and above would be negative in a signed char and fail
           the control character test, refusing text beyond ASCII. */
        const guchar c = (guchar) *r->p;
        if (c == '\0')
            return fail (r, "unterminated string");
        if (c < 0x20)
            return fail (r, "control character in a string");
        r->p++;
        if (c == '"')
            return TRUE;
        /* Multi-byte characters are copied byte by byte; the whole text was checked as UTF-8
           before the reading began. */
        if (c != '\\') {
            g_string_append_c (out, (gchar) c);
            continue;
        }
        /* After a final backslash this takes the NUL itself and steps beyond it; the default case
           then fails, and nothing reads on from there. */
        const gchar e = *r->p++;
        switch (e) {
        case '"': g_string_append_c (out, '"'); break;
        case '\\': g_string_append_c (out, '\\'); break;
        case '/': g_string_append_c (out, '/'); break;
        case 'b': g_string_append_c (out, '\b'); break;
        case 'f': g_string_append_c (out, '\f'); break;
        case 'n': g_string_append_c (out, '\n'); break;
        case 'r': g_string_append_c (out, '\r'); break;
        case 't': g_string_append_c (out, '\t'); break;
        case 'u': {
            gunichar unit;
            if (!read_hex4 (r, &unit))
                return FALSE;
            /* Characters above U+FFFF arrive as two escapes, a high half and a low half, and
               either half alone is refused. */
            if (unit >= 0xD800 && unit < 0xDC00) {
                gunichar low;
                if (r->p[0] != '\\' || r->p[1] != 'u')
                    return fail (r, "lone surrogate");
                r->p += 2;
                if (!read_hex4 (r, &low) || low < 0xDC00 || low > 0xDFFF)
                    return fail (r, "lone surrogate");
                unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
                return fail (r, "lone surrogate");
            }
            /* Keys and values are handled as C strings later, so an embedded NUL would silently
               cut them short. */
            if (unit == 0)
                return fail (r, "NUL in a string");
            g_string_append_unichar (out, unit);
            break;
        }
        default:
            return fail (r, "bad escape");
        }
    }
}

/* Numbers, true, false and null: checked loosely and skipped. */
static gboolean
skip_scalar (Reader *r)
{
    /* The value runs up to a comma, a closing brace, white space or the end. An array such as
       [1,2] thus yields "[1", which is neither a literal nor a number and is refused. */
    const gchar *start = r->p;
    while (*r->p != '\0' && strchr (",} \t\r\n", *r->p) == NULL)
        r->p++;
    const gsize length = (gsize) (r->p - start);
    if (length == 0)
        return fail (r, "missing value");
    if ((length == 4 && (strncmp (start, "true", 4) == 0 || strncmp (start, "null", 4) == 0)) ||
        (length == 5 && strncmp (start, "false", 5) == 0))
        return TRUE;
    if (*start == '-' || g_ascii_isdigit (*start)) {
        for (const gchar *q = start; q < r->p; q++)
            if (strchr ("0123456789+-.eE", *q) == NULL)
                return fail (r, "bad number");
        return TRUE;
    }
    return fail (r, "unsupported value");
}

/* Accepts NULL, which is what a missing member leaves, and returns FALSE for it. The output is
   written only on a match. */
static gboolean
action_named (const gchar *name, BrindleAction *action)
{
    if (g_strcmp0 (name, "sync") == 0)
        *action = BRINDLE_ACTION_SYNC;
    else if (g_strcmp0 (name, "add-location") == 0)
        *action = BRINDLE_ACTION_ADD_LOCATION;
    else
        return FALSE;
    return TRUE;
}

/* Collects the four known string members while walking the object, then checks them once the whole
   text has been read. Members with other names must still be well formed but are dropped. The
   caller owns the reply and the error text. */
BrindleMenuReply *
brindle_menu_reply_parse (const gchar *text, gchar **error)
{
    /* NULL text is read as an empty one and so fails as "not a JSON object". */
    Reader r = { text != NULL ? text : "", NULL };
    gchar *title = NULL;
    gchar *action = NULL;
    gchar *background_title = NULL;
    gchar *background_action = NULL;
    GString *key = g_string_new (NULL);
    GString *value = g_string_new (NULL);
    BrindleMenuReply *reply = NULL;

    if (!g_utf8_validate (r.p, -1, NULL)) {
        fail (&r, "not UTF-8");
        goto done;
    }
    skip_space (&r);
    if (*r.p != '{') {
        fail (&r, "not a JSON object");
        goto done;
    }
    r.p++;
    skip_space (&r);
    if (*r.p == '}') {
        r.p++;
    } else {
        /* A comma leads back to the demand for a member name, so a trailing comma as in
           {"title":"x",} is refused. */
        for (;;) {
            skip_space (&r);
            if (*r.p != '"') {
                fail (&r, "expected a member name");
                goto done;
            }
            /* read_string appends, so the reused buffer has to be emptied first. */
            g_string_truncate (key, 0);
            if (!read_string (&r, key))
                goto done;
            skip_space (&r);
            if (*r.p++ != ':') {
                fail (&r, "expected ':'");
                goto done;
            }
            skip_space (&r);
            if (*r.p == '"') {
                g_string_truncate (value, 0);
                if (!read_string (&r, value))
                    goto done;
                if (strcmp (key->str, "title") == 0) {
                    /* A repeated member replaces the earlier string, which is freed here. A later
                       null or number does not: it is skipped and the string stays. */
                    g_free (title);
                    title = g_strdup (value->str);
                } else if (strcmp (key->str, "action") == 0) {
                    g_free (action);
                    action = g_strdup (value->str);
                } else if (strcmp (key->str, "background_title") == 0) {
                    g_free (background_title);
                    background_title = g_strdup (value->str);
                } else if (strcmp (key->str, "background_action") == 0) {
                    g_free (background_action);
                    background_action = g_strdup (value->str);
                }
            } else if (!skip_scalar (&r)) {
                goto done;
            }
            skip_space (&r);
            if (*r.p == ',') {
                r.p++;
                continue;
            }
            if (*r.p == '}') {
                r.p++;
                break;
            }
            fail (&r, "expected ',' or '}'");
            goto done;
        }
    }
    skip_space (&r);
    if (*r.p != '\0') {
        fail (&r, "text after the object");
        goto done;
    }
    if (title == NULL || *title == '\0') {
        fail (&r, "no \"title\"");
        goto done;
    }
    BrindleAction chosen;
    if (!action_named (action, &chosen)) {
        fail (&r, "\"action\" is neither \"sync\" nor \"add-location\"");
        goto done;
    }
    /* Allocated only after the required members have passed, so a NULL reply at the end stands for
       failure. */
    reply = g_new0 (BrindleMenuReply, 1);
    /* Stealing leaves title NULL, which keeps the shared cleanup from freeing what the reply now
       owns. */
    reply->title = g_steal_pointer (&title);
    reply->action = chosen;
    /* The background item is an extra: without a usable one the folder's
     * menu asks for itself. */
    if (background_title != NULL && *background_title != '\0' &&
        action_named (background_action, &reply->background_action))
        reply->background_title = g_steal_pointer (&background_title);

/* Success and failure both end here; strings not moved into the reply are released. */
done:
    if (reply == NULL && error != NULL)
        *error = g_strdup (r.error);
    g_free (title);
    g_free (action);
    g_free (background_title);
    g_free (background_action);
    g_string_free (key, TRUE);
    g_string_free (value, TRUE);
    return reply;
}

void
brindle_menu_reply_free (BrindleMenuReply *reply)
{
    /* Lets callers free the result of a failed query without testing it first. */
    if (reply == NULL)
        return;
    g_free (reply->title);
    g_free (reply->background_title);
    g_free (reply);
}
