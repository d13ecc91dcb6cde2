"""Dolphin's service menu as `dubext integrate` installs it for a user: a
file KIO takes up (the keys it reads, executable in the user's folder, our
action offered for movies and recordings), and its command, started the way
KIO starts it with the selection for %F, writes a new movie in sync in an
approved folder and nothing in a folder never approved."""

import os
import shutil
import stat
import subprocess

import desktop_session

desktop_session.require("dolphin")

from gi.repository import GLib  # noqa: E402
import file_manager_case  # noqa: E402  (needs the accessibility bindings)
import scene  # noqa: E402


def service_menu(case):
    """The installed service menu's sync action: (its title, its command)."""
    file_manager_case.run([case.args.dubext, "integrate"])
    path = os.path.join(os.environ["XDG_DATA_HOME"], "kio", "servicemenus", "brindle.desktop")
    if not os.stat(path).st_mode & stat.S_IXUSR:
        raise AssertionError(f"{path} is not executable: KIO ignores it in a user's folder")
    entry = GLib.KeyFile()
    entry.load_from_file(path, GLib.KeyFileFlags.NONE)
    group = "Desktop Entry"
    problems = []
    if entry.get_string(group, "Type") != "Service":
        problems.append("Type is not Service")
    if "KonqPopupMenu/Plugin" not in entry.get_string_list(group, "X-KDE-ServiceTypes"):
        problems.append("X-KDE-ServiceTypes lacks KonqPopupMenu/Plugin")
    mime_types = entry.get_string_list(group, "MimeType")
    for kind in ("video", "audio"):
        if f"{kind}/*" not in mime_types:
            problems.append(f"MimeType does not cover {kind} files: {mime_types}")
    keys = entry.get_keys(group)[0]
    if "TryExec" in keys and shutil.which(entry.get_string(group, "TryExec")) is None:
        problems.append("TryExec names no program there is: KIO hides the entry")
    actions = entry.get_string_list(group, "Actions")
    if len(actions) != 1 or not entry.has_group(f"Desktop Action {actions[0]}"):
        problems.append(f"Actions {actions} does not name the one action group")
    if problems:
        raise AssertionError(f"{path}: " + "; ".join(problems))
    action = f"Desktop Action {actions[0]}"
    return entry.get_locale_string(action, "Name", None), entry.get_string(action, "Exec")


def launch(command, folder):
    """Runs the command as KIO does for a selection of the folder's two
    files: field codes expanded, no shell."""
    argv = []
    for word in GLib.shell_parse_argv(command)[1]:
        if word == "%F":
            argv += [os.path.join(folder, scene.CAMERA), os.path.join(folder, scene.RECORDER)]
        elif word == "%f":
            argv.append(os.path.join(folder, scene.CAMERA))
        else:
            argv.append(word)
    done = subprocess.run(argv, capture_output=True, text=True)
    print(f"{' '.join(argv[1:])}: exit {done.returncode}\n{done.stdout}{done.stderr}")
    return done.returncode


def test(case):
    title, command = service_menu(case)
    print(f"Dolphin offers {title!r}, which runs {command!r}")
    if launch(command, case.approved) != 0:
        raise AssertionError("the command failed in the approved folder")
    case.expect_synced()
    if launch(command, case.elsewhere) == 0:
        raise AssertionError("the command succeeded in a folder never approved")
    case.expect_nothing_written(wait=0)


if __name__ == "__main__":
    file_manager_case.main(test)
