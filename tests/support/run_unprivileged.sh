#!/bin/sh
# Runs a test program as an ordinary user. Tests of file permissions prove
# nothing as root, which permissions do not bind, and CI runs as root: started
# as root, this drops to the unprivileged "nobody" with a scratch folder of its
# own as TMPDIR and HOME; started as anyone else, it runs the program as is.
set -eu
if [ "$(id -u)" -ne 0 ]; then
    exec "$@"
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
chown 65534:65534 "$scratch"
TMPDIR=$scratch HOME=$scratch setpriv --reuid=65534 --regid=65534 --clear-groups "$@"
