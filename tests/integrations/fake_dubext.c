/* A stand-in for `dubext`, found first on PATH by the tests. It records the
 * arguments of every call in $BRINDLE_FAKE_DIR/<subcommand>.args (one
 * NUL-terminated argument after another, written whole by a rename) and
 * answers `menu` as $BRINDLE_FAKE_MENU asks: "reply" prints
 * $BRINDLE_FAKE_REPLY, "fail" exits with status 3, "slow" sleeps first. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static void
record (int argc, char **argv)
{
    const char *dir = getenv ("BRINDLE_FAKE_DIR");
    if (dir == NULL || argc < 2)
        return;
    char path[4096], temporary[4200];
    snprintf (path, sizeof path, "%s/%s.args", dir, argv[1]);
    snprintf (temporary, sizeof temporary, "%s.%ld", path, (long) getpid ());
    FILE *out = fopen (temporary, "wb");
    if (out == NULL)
        return;
    for (int i = 1; i < argc; i++)
        fwrite (argv[i], 1, strlen (argv[i]) + 1, out);
    fclose (out);
    rename (temporary, path);
}

int
main (int argc, char **argv)
{
    record (argc, argv);
    if (argc < 2 || strcmp (argv[1], "menu") != 0)
        return 0;
    const char *mode = getenv ("BRINDLE_FAKE_MENU");
    if (mode == NULL || strcmp (mode, "fail") == 0) {
        fputs ("no settings file\n", stderr);
        return 3;
    }
    if (strcmp (mode, "slow") == 0)
        sleep (120);
    const char *reply = getenv ("BRINDLE_FAKE_REPLY");
    fputs (reply != NULL ? reply : "", stdout);
    return 0;
}
