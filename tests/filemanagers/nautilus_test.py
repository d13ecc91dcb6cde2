"""GNOME Files with our module, driven as a person would: in the approved
folder, select the camera movie and the recorder file, open the context
menu, choose the item, and a new movie in sync appears; in a folder never
approved the menu only offers to approve it, and nothing is written."""

import os
import shutil
import subprocess

import accessibility as a11y
import desktop_session
import file_manager_case

# GNOME Files only loads modules from its compiled-in folder.
EXTENSION_FOLDER = "/usr/lib/x86_64-linux-gnu/nautilus/extensions-4"
SYNC_TITLE = "REPLACE FULL AUDIO WITH H.Q. AUDIO"
ADD_TITLE = "Add this location to Brindle Dubber approved locations before syncing!"


def install_module(case):
    """Our module alone in the extension folder, for this test's processes
    only: the machine's own modules (and any installed copy of ours) are
    hidden behind a private folder."""
    if not os.path.isdir(EXTENSION_FOLDER):
        desktop_session.skip(f"GNOME Files has no extension folder {EXTENSION_FOLDER}")
    private = os.path.join(case.args.work, "extensions-4")
    os.makedirs(private)
    shutil.copy(case.args.module, private)
    desktop_session.bind_over(EXTENSION_FOLDER, private)


def open_menu_on_everything(case, folder):
    """A window on folder, every file selected, the selection's context menu
    open; returns the application's accessible."""
    case.session.start(["nautilus", "--new-window", folder], "nautilus.log")
    app = a11y.wait_for(lambda: a11y.application("org.gnome.Nautilus"), "GNOME Files on the bus")
    a11y.open_menu_on_all_files(app, os.path.basename(folder), 2)
    return app


def quit_nautilus():
    subprocess.run(["nautilus", "--quit"], capture_output=True)
    a11y.wait_for(lambda: a11y.application("org.gnome.Nautilus") is None, "GNOME Files to quit")


def test(case):
    install_module(case)

    app = open_menu_on_everything(case, case.approved)
    item = a11y.menu_item(app, SYNC_TITLE)
    print("screenshot:", case.session.screenshot("nautilus-menu-approved"))
    a11y.choose(item)
    case.expect_synced()
    quit_nautilus()

    app = open_menu_on_everything(case, case.elsewhere)
    a11y.menu_item(app, ADD_TITLE)
    print("screenshot:", case.session.screenshot("nautilus-menu-elsewhere"))
    offered = a11y.showing_names(app, "menu item")
    if SYNC_TITLE in offered:
        raise AssertionError(f"the sync item is offered in a folder never approved: {offered}")
    a11y.press("Escape")
    case.expect_nothing_written()


if __name__ == "__main__":
    file_manager_case.main(test, "nautilus")
