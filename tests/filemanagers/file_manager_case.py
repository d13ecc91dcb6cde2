"""What every file-manager test shares: the command line CMake passes, a
private desktop with our settings (strength 0.5, one approved folder), the
two folders of the shoot (approved and not), and the checks on what the menu
command wrote."""

import argparse
import glob
import os
import shutil
import subprocess
import sys
import time
import traceback
import typing

import accessibility as a11y
import desktop_session
import scene

# The job ends long before this even on a loaded machine; it bounds a failure.
JOB_TIMEOUT = 90.0
# How far the new movie's sound may lie from the camera's (a quarter frame).
SYNC_TOLERANCE = 0.010


def arguments():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dubext", required=True)
    parser.add_argument("--dubhost", required=True)
    parser.add_argument("--bus-config", required=True)
    parser.add_argument("--work", required=True, help="the test's own folder, made anew")
    parser.add_argument("--sources", required=True, help="where the shoot is made once")
    parser.add_argument("--module", help="the GNOME Files module")
    args = parser.parse_args()
    for name in ("dubext", "dubhost", "bus_config", "work", "sources", "module"):
        if getattr(args, name):
            setattr(args, name, os.path.abspath(getattr(args, name)))
    return args


class FileManager(typing.NamedTuple):
    argv: list  # starts it; the folder to show is added
    app: str  # its name on the accessibility bus
    window: str  # the title of its window on a folder, from the folder's name
    selection: str = "{} items selected"  # how its status begins, from the count


def run(argv):
    done = subprocess.run(argv, capture_output=True, text=True)
    if done.returncode != 0:
        raise AssertionError(f"{' '.join(argv)} failed ({done.returncode}): {done.stderr}")
    return done.stdout


class Case:
    """One test's desktop and shoot. `approved` holds the camera movie and
    the recorder file in an approved folder, `elsewhere` the same files in a
    folder that was never approved."""

    def __init__(self, args):
        self.args = args
        shutil.rmtree(args.work, ignore_errors=True)
        os.makedirs(args.work)
        self.session = desktop_session.DesktopSession(args.work, args.bus_config)
        os.environ["PATH"] = os.path.dirname(args.dubext) + os.pathsep + os.environ["PATH"]
        self.approved = os.path.join(self.session.home, "Card", "DCIM")
        self.elsewhere = os.path.join(self.session.home, "Elsewhere")
        for folder in (self.approved, self.elsewhere):
            scene.make_shoot(folder, args.sources)
        run([args.dubhost, "--strength", "0.5"])
        run([args.dubext, "add-location", self.approved])

    def close(self):
        self.session.close()

    def open_menu_on_all_files(self, manager, folder):
        """Starts the file manager on folder, selects every file and opens
        the selection's context menu; returns the application's accessible."""
        self.session.start([*manager.argv, folder], manager.app + ".log")
        app = a11y.wait_for(lambda: a11y.application(manager.app), f"{manager.app} on the accessibility bus")
        a11y.open_menu_on_all_files(app, manager.window.format(os.path.basename(folder)),
                                    manager.selection.format(2))
        return app

    def quit(self, manager):
        subprocess.run([manager.argv[0], "--quit"], capture_output=True)
        a11y.wait_for(lambda: a11y.application(manager.app) is None, f"{manager.app} to quit")

    def choose_on_all_files(self, manager, folder, item_title):
        """Picks the item from the context menu of every file in folder."""
        app = self.open_menu_on_all_files(manager, folder)
        item = a11y.menu_item(app, item_title)
        print("screenshot:", self.session.screenshot(f"{manager.app}-menu-{os.path.basename(folder)}"))
        a11y.choose(item)

    def sync_from_menu(self, manager, title):
        """In the approved folder, the item `title` chosen from the context
        menu of every file writes a new movie in sync."""
        self.choose_on_all_files(manager, self.approved, title)
        self.expect_synced()
        self.quit(manager)

    def refused_elsewhere(self, manager, title, instead=None):
        """In the folder never approved, the context menu of every file does
        not offer `title` (but `instead`, when given), and nothing is
        written."""
        app = self.open_menu_on_all_files(manager, self.elsewhere)
        if instead is not None:
            a11y.menu_item(app, instead)
        offered = a11y.wait_for(lambda: a11y.showing_names(app, "menu item"), "the context menu")
        print("screenshot:", self.session.screenshot(f"{manager.app}-menu-elsewhere"))
        if title in offered:
            raise AssertionError(f"{title!r} is offered in a folder never approved: {offered}")
        a11y.press("Escape")
        self.expect_nothing_written()
        self.quit(manager)

    def expect_synced(self):
        """Waits for the new movie beside the camera movie and checks that its
        sound lines up with the camera's."""
        output = os.path.join(self.approved, scene.OUTPUT)
        started = time.monotonic()
        while not os.path.exists(output):
            if time.monotonic() - started > JOB_TIMEOUT:
                self.session.screenshot("no-output")
                raise AssertionError(f"{output} did not appear within {JOB_TIMEOUT:.0f} s; "
                                     f"the folder holds {sorted(os.listdir(self.approved))}")
            time.sleep(0.2)
        print(f"{scene.OUTPUT} appeared {time.monotonic() - started:.1f} s after the command was given")
        camera = os.path.join(self.approved, scene.CAMERA)
        lag = scene.lag_seconds(camera, output)
        print(f"its sound lies {lag * 1000:+.1f} ms from the camera's")
        if abs(lag) > SYNC_TOLERANCE:
            raise AssertionError(f"the new movie is out of sync by {lag:+.4f} s")
        streams = run(["ffprobe", "-v", "error", "-show_entries", "stream=codec_type",
                       "-of", "csv=p=0", output]).split()
        if sorted(streams) != ["audio", "video"]:
            raise AssertionError(f"the new movie has the streams {streams}")

    def expect_nothing_written(self, wait=5.0):
        """Gives a wrongly started job time to write, then checks that the
        folder holds the shoot alone."""
        time.sleep(wait)
        written = sorted(set(os.listdir(self.elsewhere)) - {scene.CAMERA, scene.RECORDER})
        if written:
            raise AssertionError(f"written in a folder never approved: {written}")
        print(f"nothing written in {self.elsewhere}")


def main(test):
    """Runs test(case) on a private desktop; a failure leaves a screenshot
    and the file manager's log in the test's folder."""
    args = arguments()
    desktop_session.enter_private_mounts()
    case = None
    try:
        case = Case(args)
        test(case)
    except Exception:
        traceback.print_exc()
        if case is not None:
            print("screenshot:", case.session.screenshot("failure"))
            for log in sorted(glob.glob(os.path.join(args.work, "*.log"))):
                print(f"--- {log}")
                with open(log, errors="replace") as text:
                    print(text.read()[-4000:])
        sys.exit(1)
    finally:
        if case is not None:
            case.close()
    print("passed")
