/* The child runs while a private main context is iterated, so that none of
 * the file manager's own sources are dispatched from inside its menu code. */
#include "menu_query.h"

#include <gio/gio.h>
#include <string.h>

/* State of one query, kept on the stack of brindle_menu_query and written by the callbacks through
   their data pointer. The loop there must therefore run until done is set: returning with an
   operation pending would let a late callback write into a dead frame. */
typedef struct {
    GSubprocess *process;
    GCancellable *cancellable;
    gchar *out;
    gchar *err;
    GError *error;
    gboolean done;
    gboolean timed_out;
} Call;

/* Ends the loop whether the wait succeeded or was cancelled; a cancelled wait leaves its reason in
   error. */
static void
on_waited (GObject *source, GAsyncResult *result, gpointer data)
{
    Call *call = data;
    g_subprocess_wait_finish (G_SUBPROCESS (source), result, &call->error);
    call->done = TRUE;
}

/* On success this does not set done but chains to on_waited, because the exit status can be asked
   for only once the process has been waited for. */
static void
on_communicated (GObject *source, GAsyncResult *result, gpointer data)
{
    Call *call = data;
    if (!g_subprocess_communicate_utf8_finish (G_SUBPROCESS (source), result, &call->out,
                                               &call->err, &call->error)) {
        call->done = TRUE;
        return;
    }
    /* Output ends before the process may have been reaped. */
    g_subprocess_wait_async (call->process, call->cancellable, on_waited, call);
}

/* Does not set done itself: the cancelled operation still has to complete, and its callback ends
   the loop. */
static gboolean
on_timeout (gpointer data)
{
    Call *call = data;
    call->timed_out = TRUE;
    g_cancellable_cancel (call->cancellable);
    return G_SOURCE_REMOVE;
}

/* Returns a new string in each case, so the caller can free it without a check: "bad
   file\ndetails" gives "bad file", and NULL gives an empty string. */
static gchar *
first_line (const gchar *text)
{
    if (text == NULL)
        return g_strdup ("");
    const gchar *end = strchr (text, '\n');
    return end != NULL ? g_strndup (text, (gsize) (end - text)) : g_strdup (text);
}

BrindleMenuReply *
brindle_menu_query (const gchar        *program,
                    const gchar        *target,
                    const gchar *const *files,
                    guint               timeout_ms,
                    gchar             **why)
{
    /* The array borrows its strings and has no free function, so freeing it at the end leaves the
       caller's arguments alone. */
    GPtrArray *argv = g_ptr_array_new ();
    g_ptr_array_add (argv, (gpointer) program);
    g_ptr_array_add (argv, (gpointer) "--json");
    g_ptr_array_add (argv, (gpointer) "--target");
    g_ptr_array_add (argv, (gpointer) target);
    /* Ends the options, so that a file name starting with a dash is not taken for one. */
    g_ptr_array_add (argv, (gpointer) "--");
    for (const gchar *const *f = files; f != NULL && *f != NULL; f++)
        g_ptr_array_add (argv, (gpointer) *f);
    g_ptr_array_add (argv, NULL);

    Call call = { 0 };
    BrindleMenuReply *reply = NULL;
    GMainContext *context = g_main_context_new ();
    /* Must come before the asynchronous calls start, as GIO delivers each result to the context
       that was the thread's default at that moment; otherwise the loop below would wait for
       callbacks that arrive elsewhere. */
    g_main_context_push_thread_default (context);

    call.process = g_subprocess_newv ((const gchar *const *) argv->pdata,
                                      G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_PIPE |
                                          G_SUBPROCESS_FLAGS_STDERR_PIPE,
                                      &call.error);
    if (call.process == NULL) {
        *why = g_strdup_printf ("cannot start %s: %s", program, call.error->message);
        goto done;
    }

    call.cancellable = g_cancellable_new ();
    GSource *timeout = g_timeout_source_new (timeout_ms);
    g_source_set_callback (timeout, on_timeout, &call, NULL);
    g_source_attach (timeout, context);
    g_subprocess_communicate_utf8_async (call.process, NULL, call.cancellable, on_communicated,
                                         &call);
    while (!call.done)
        g_main_context_iteration (context, TRUE);
    g_source_destroy (timeout);
    g_source_unref (timeout);

    /* Tested before error, since the cancellation also fills error and would hide the real reason
       behind a message about cancelling. */
    if (call.timed_out) {
        g_subprocess_force_exit (call.process);
        *why = g_strdup_printf ("%s gave no answer within %u ms", program, timeout_ms);
    } else if (call.error != NULL) {
        *why = g_strdup_printf ("%s: %s", program, call.error->message);
    } else if (!g_subprocess_get_successful (call.process)) {
        /* The exit status has a meaning only after a normal exit; a child ended by a signal is
           reported as -1. */
        gchar *line = first_line (call.err);
        *why = g_strdup_printf ("%s failed (status %d): %s", program,
                                g_subprocess_get_if_exited (call.process)
                                    ? g_subprocess_get_exit_status (call.process)
                                    : -1,
                                line);
        g_free (line);
    } else {
        gchar *problem = NULL;
        reply = brindle_menu_reply_parse (call.out, &problem);
        if (reply == NULL)
            *why = g_strdup_printf ("%s gave an unreadable answer: %s", program, problem);
        g_free (problem);
    }

/* Reached from a failed start as well, when process and cancellable are still NULL; the clearing
   calls accept that. */
done:
    g_main_context_pop_thread_default (context);
    g_main_context_unref (context);
    g_clear_object (&call.process);
    g_clear_object (&call.cancellable);
    g_clear_error (&call.error);
    g_free (call.out);
    g_free (call.err);
    g_ptr_array_free (argv, TRUE);
    return reply;
}
