'''The service manager of a user's graphical session, as far as `vantory --mcp` asks it: the environment
it keeps for the session's programs (the Environment property of org.freedesktop.systemd1.Manager), given
as the parameter "environment", a list of "NAME=value" entries.
'''

import dbus

BUS_NAME = 'org.freedesktop.systemd1'
MAIN_OBJ = '/org/freedesktop/systemd1'
MAIN_IFACE = 'org.freedesktop.systemd1.Manager'
SYSTEM_BUS = False


def load(mock, parameters):
    mock.AddProperties(MAIN_IFACE, dbus.Dictionary({
        'Environment': dbus.Array(parameters.get('environment', []), signature='s'),
    }, signature='sv'))
