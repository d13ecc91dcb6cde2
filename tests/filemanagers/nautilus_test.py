"""GNOME Files with our module, driven as a person would: in the approved
folder, select the camera movie and the recorder file, open the context
menu, choose the item, and a new movie in sync appears; in a folder never
approved the menu only offers to approve it, and nothing is written."""

import os
import shutil

import desktop_session

desktop_session.require("nautilus")

import file_manager_case  # noqa: E402  (needs the accessibility bindings)

# GNOME Files only loads modules from its compiled-in folder.
EXTENSION_FOLDER = "/usr/lib/x86_64-linux-gnu/nautilus/extensions-4"
NAUTILUS = file_manager_case.FileManager(["nautilus", "--new-window"], "org.gnome.Nautilus", "{}")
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


def test(case):
    install_module(case)

    case.sync_from_menu(NAUTILUS, SYNC_TITLE)
    case.refused_elsewhere(NAUTILUS, SYNC_TITLE, instead=ADD_TITLE)


if __name__ == "__main__":
    file_manager_case.main(test)
