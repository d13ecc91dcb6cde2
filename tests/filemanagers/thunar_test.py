"""Thunar with the custom action that `dubext integrate` merges into the
user's uca.xml, driven as a person would: in the approved folder the action
writes a new movie in sync. Thunar's actions carry no condition, so it offers
the action in a folder never approved too; choosing it there writes nothing."""

import os
from xml.etree import ElementTree

import desktop_session

desktop_session.require("thunar")

import file_manager_case  # noqa: E402  (needs the accessibility bindings)

THUNAR = file_manager_case.FileManager(["thunar"], "thunar", "{} - Thunar", "Selection: {} files")
ACTION_ID = "brindle-dubber-sync"


def install_action(case):
    """The user's uca.xml as `dubext integrate` leaves it; returns our
    action's title (Thunar itself reads the file when it starts)."""
    file_manager_case.run([case.args.dubext, "integrate"])
    actions = ElementTree.parse(os.path.join(os.environ["XDG_CONFIG_HOME"], "Thunar", "uca.xml"))
    for action in actions.getroot().iter("action"):
        if action.findtext("unique-id") == ACTION_ID:
            return action.findtext("name")
    raise AssertionError(f"uca.xml has no action {ACTION_ID}")


def test(case):
    title = install_action(case)
    case.sync_from_menu(THUNAR, title)
    case.choose_on_all_files(THUNAR, case.elsewhere, title)
    case.expect_nothing_written()


if __name__ == "__main__":
    file_manager_case.main(test)
