"""Nemo with the per-user action that `dubext integrate` installs, driven as
a person would: in the approved folder, select the camera movie and the
recorder file, open the context menu, choose the action, and a new movie in
sync appears; in a folder never approved the action is not offered, and
nothing is written."""

import configparser
import os

import desktop_session

desktop_session.require("nemo")

import file_manager_case  # noqa: E402  (needs the accessibility bindings)

NEMO = file_manager_case.FileManager(["nemo", "--no-desktop"], "nemo", "{}")
SYSTEM_ACTIONS = "/usr/share/nemo/actions"


def install_action(case):
    """The action in the private home, as a user gets it; the machine's own
    actions (and any installed copy of ours) are hidden from this test."""
    file_manager_case.run([case.args.dubext, "integrate"])
    if os.path.isdir(SYSTEM_ACTIONS):
        empty = os.path.join(case.args.work, "no-system-actions")
        os.makedirs(empty)
        desktop_session.bind_over(SYSTEM_ACTIONS, empty)
    action = configparser.ConfigParser(interpolation=None)
    action.read(os.path.join(os.environ["XDG_DATA_HOME"], "nemo", "actions", "brindle.nemo_action"))
    return action["Nemo Action"]["Name"]


def test(case):
    title = install_action(case)

    case.sync_from_menu(NEMO, title)
    case.refused_elsewhere(NEMO, title)


if __name__ == "__main__":
    file_manager_case.main(test)
