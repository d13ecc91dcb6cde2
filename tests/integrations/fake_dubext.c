/* A stand-in for `dubext` and `dubext-menu` (the same program under both
 * names), found first on PATH by the tests. It records the arguments of every
 * call in $BRINDLE_FAKE_DIR/<name>.args, where <name> is the subcommand of
 * `dubext` or the name `dubext-menu` (one NUL-terminated argument after
 * another, written whole by a rename), and answers `dubext menu` and
 * `dubext-menu` as $BRINDLE_FAKE_MENU asks: "reply" prints
 * $BRINDLE_FAKE_REPLY, "fail" exits with status 3, "slow" sleeps first. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static void
record (const char *name, int argc, char **argv)
{
    const char *dir = getenv ("BRINDLE_FAKE_DIR");
    if (dir == NULL)
        return;
    char path[4096], temporary[4200];
    snprintf (path, sizeof path, "%s/%s.args", dir, name);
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
    const char *slash = strrchr (argv[0], '/');
    const char *self = slash != NULL ? slash + 1 : argv[0];
    const int menu_program = strcmp (self, "dubext-menu") == 0;
    if (!menu_program && argc < 2)
        return 0;
    record (menu_program ? self : argv[1], argc, argv);
    if (!menu_program && strcmp (argv[1], "menu") != 0)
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
