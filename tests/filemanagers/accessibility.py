"""Reading what a file manager shows through the accessibility bus (AT-SPI),
the way GNOME tests its own applications, and acting on it with the X
pointer and keyboard (xdotool), as a person would."""

import subprocess
import time

import pyatspi


def wait_for(find, what, timeout=30.0):
    """Polls find() until it returns something; fails with `what` after the
    timeout."""
    deadline = time.monotonic() + timeout
    problem = ""
    while True:
        try:
            found = find()
        except Exception as error:  # the tree changes under us while a menu opens
            found, problem = None, f" (last error: {error!r})"
        if found:
            return found
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout:.0f} s waiting for {what}{problem}")
        time.sleep(0.2)


def application(name):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == name:
            return app
    return None


def _reports_showing(root):
    """GTK 4.8 marks what is on screen only as visible (never as showing);
    GTK 3 marks both, and keeps the items of closed menus visible."""
    version = root.getApplication().toolkitVersion
    return not version.startswith("4.")


def showing(root, role=None):
    """Every accessible under root with this role name (any role if None)
    that is on screen.
    Nothing under a hidden widget (a closed popover) counts."""
    needs_showing = _reports_showing(root)
    found = []
    pending = [root]
    while pending:
        node = pending.pop()
        if node is None:
            continue
        states = node.getState()
        if not states.contains(pyatspi.STATE_VISIBLE) and node.getRoleName() != "application":
            continue
        if role in (None, node.getRoleName()) and (not needs_showing or states.contains(pyatspi.STATE_SHOWING)):
            found.append(node)
        pending.extend(node)
    return found


def showing_names(root, role=None):
    return [node.name for node in showing(root, role)]


def frame(app, title):
    """The application's window with this title, once it is on screen."""
    return wait_for(lambda: [f for f in showing(app, "frame") if f.name == title],
                    f"a window titled {title!r}")[0]


def menu_item(app, title, timeout=15.0):
    return wait_for(lambda: [m for m in showing(app, "menu item") if m.name == title],
                    f"the menu item {title!r}", timeout)[0]


def _xdotool(*arguments):
    subprocess.run(["xdotool", *arguments], check=True)


def choose(item):
    """Picks a menu item through its own action (GTK 4 on X11 reports no
    screen positions, so a pointer click could not be aimed at it)."""
    actions = item.queryAction()
    names = [actions.getName(i) for i in range(actions.nActions)]
    for wanted in ("click", "activate", "press"):
        if wanted in names:
            actions.doAction(names.index(wanted))
            return
    raise AssertionError(f"the menu item {item.name!r} offers no action to pick it: {names}")


def click_at(x, y, button=1):
    _xdotool("mousemove", "--sync", str(x), str(y))
    _xdotool("click", str(button))


def press(*keys):
    _xdotool("key", "--delay", "100", *keys)


def empty_spot(title):
    """A point inside the window's file view, below the two icons of a small
    folder, where a click lands on no file. The window's place comes from the
    X server: GTK 4 does not report it over the accessibility bus."""
    window = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
                            capture_output=True, text=True).stdout.split()
    if not window:
        raise AssertionError(f"no window titled {title!r} on the screen")
    geometry = dict(line.split("=", 1) for line in subprocess.run(
        ["xdotool", "getwindowgeometry", "--shell", window[-1]],
        capture_output=True, text=True, check=True).stdout.split())
    x, y, width, height = (int(geometry[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))
    return x + width * 2 // 3, y + height * 3 // 4


def open_menu_on_all_files(app, title, status):
    """In the window titled `title`: a click on an empty spot of the file
    view, Ctrl+A, and once the status begins with `status`, the selection's
    context menu (Shift+F10)."""
    frame(app, title)
    click_at(*empty_spot(title))
    press("ctrl+a")
    wait_for(lambda: any(name.startswith(status) for name in showing_names(app)),
             f"the status {status!r} that shows the files selected")
    press("shift+F10")
