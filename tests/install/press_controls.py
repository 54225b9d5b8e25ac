'''Presses controls of a running application through the accessibility bus, as a person's assistive tool
would: python3 press_controls.py <pid> <name>... presses, in order, the control whose accessible name is
each <name>, in the application whose process is <pid>. A control counts once it is showing, enabled and
the only showing one of its name (a window fading out may still show its twin for a moment). Prints the
state of each control after its press ("<name>: on" or "<name>: off" for a switch, "<name>: pressed"
for a button); exits 1 when a control did not turn up within the time allowed.
'''

import os
import sys
import time

import pyatspi

# How long a control may take to turn up or to show its press: the tests' shared patience, which the
# test that runs this passes on.
WAIT_SECONDS = float(os.environ.get('VT_TEST_PATIENCE', '60'))


def application(pid):
    for app in pyatspi.Registry.getDesktop(0):
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:
            pass  # an application leaving the bus while it is asked
    return None


def showing(accessible):
    states = accessible.getState()
    return states.contains(pyatspi.STATE_SHOWING) and states.contains(pyatspi.STATE_ENABLED)


def controls(app, name):
    return pyatspi.findAllDescendants(app, lambda a: a is not None and a.name == name and showing(a))


def find(pid, name):
    end = time.monotonic() + WAIT_SECONDS
    while time.monotonic() < end:
        try:
            app = application(pid)
            found = controls(app, name) if app is not None else []
            if len(found) == 1:
                return found[0]
        except Exception:
            pass  # the tree changed under the walk: look again
        time.sleep(0.2)
    return None


SWITCHES = (pyatspi.ROLE_CHECK_BOX, pyatspi.ROLE_TOGGLE_BUTTON)


def switch(accessible):
    return accessible.getRole() in SWITCHES


def checked(accessible):
    return accessible.getState().contains(pyatspi.STATE_CHECKED)


def press(accessible):
    action = accessible.queryAction()
    before = checked(accessible)
    action.doAction(0)
    # The press lands on one of the application's next turns of its event loop; a switch shows it by
    # its state.
    if not switch(accessible):
        return
    end = time.monotonic() + WAIT_SECONDS
    while time.monotonic() < end and checked(accessible) == before:
        time.sleep(0.05)


def main(args):
    pid = int(args[0])
    for name in args[1:]:
        control = find(pid, name)
        if control is None:
            print(f'{name}: not found', flush=True)
            return 1
        press(control)
        if switch(control):
            print(f'{name}: {"on" if checked(control) else "off"}', flush=True)
        else:
            print(f'{name}: pressed', flush=True)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
