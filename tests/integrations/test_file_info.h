/* A NautilusFileInfo of the tests' own: just a location, which is all the
 * module asks a file for. */
#pragma once

#include <nautilus-extension.h>

G_BEGIN_DECLS

NautilusFileInfo *test_file_info_new (const char *path);

G_END_DECLS
