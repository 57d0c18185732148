'''A small GeoClue for tests: the manager, its clients and their locations.

Parameters:
  Deny (bool): Start answers AccessDenied, as when the agent or the service refuses.
  Known ([lat, lon, accuracy]): a location GeoClue already has; Start announces it before
    it answers, as GeoClue does.

Control (org.freedesktop.DBus.Mock on the manager):
  EmitLocation(lat, lon, accuracy): a new Location on every started client.
  Revoke(): every started client goes inactive, as when the user takes permission back.
'''

import dbus

from dbusmock import MOCK_IFACE

BUS_NAME = 'org.freedesktop.GeoClue2'
MAIN_OBJ = '/org/freedesktop/GeoClue2/Manager'
MAIN_IFACE = 'org.freedesktop.GeoClue2.Manager'
SYSTEM_BUS = True

CLIENT_IFACE = 'org.freedesktop.GeoClue2.Client'
LOCATION_IFACE = 'org.freedesktop.GeoClue2.Location'
PROPS_IFACE = 'org.freedesktop.DBus.Properties'
DENIED = 'org.freedesktop.DBus.Error.AccessDenied'

START = '''
if self.Get("%(c)s", "DesktopId") == "":
    raise dbus.exceptions.DBusException("DesktopId must be set", name="%(d)s")
if self.gc_deny:
    raise dbus.exceptions.DBusException("positioning denied", name="%(d)s")
self.Set("%(c)s", "Active", True)
if self.gc_known:
    self.gc_announce(*self.gc_known)
''' % {'c': CLIENT_IFACE, 'd': DENIED}

STOP = 'self.Set("%s", "Active", False)' % CLIENT_IFACE


def load(mock, parameters):
    mock.gc_deny = bool(parameters.get('Deny', False))
    mock.gc_known = parameters.get('Known')
    mock.gc_clients = []
    mock.gc_locations = 0
    mock.AddProperties(MAIN_IFACE, dbus.Dictionary({
        'InUse': False,
        'AvailableAccuracyLevel': dbus.UInt32(8),
    }, signature='sv'))
    mock.AddMethods(MAIN_IFACE, [
        ('GetClient', '', 'o', 'ret = self.NewClient()'),
        ('CreateClient', '', 'o', 'ret = self.NewClient()'),
        ('DeleteClient', 'o', '', 'self.RemoveObject(args[0])'),
        ('AddAgent', 's', '', ''),
    ])


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='o')
def NewClient(self):
    path = '/org/freedesktop/GeoClue2/Client/%d' % (len(self.gc_clients) + 1)
    self.AddObject(path, CLIENT_IFACE, {
        'Location': dbus.ObjectPath('/'),
        'DistanceThreshold': dbus.UInt32(0),
        'TimeThreshold': dbus.UInt32(0),
        'DesktopId': '',
        'RequestedAccuracyLevel': dbus.UInt32(0),
        'Active': False,
    }, [('Start', '', '', START), ('Stop', '', '', STOP)])
    client = dbusmock.get_object(path)
    client.gc_deny = self.gc_deny
    client.gc_known = self.gc_known
    client.gc_announce = lambda lat, lon, acc: announce(self, client, lat, lon, acc)
    self.gc_clients.append(path)
    return path


@dbus.service.method(MOCK_IFACE, in_signature='ddd', out_signature='')
def EmitLocation(self, latitude, longitude, accuracy):
    for path in self.gc_clients:
        client = dbusmock.get_object(path)
        if client.Get(CLIENT_IFACE, 'Active'):
            announce(self, client, latitude, longitude, accuracy)


def announce(manager, client, latitude, longitude, accuracy):
    manager.gc_locations += 1
    new = '/org/freedesktop/GeoClue2/Location/%d' % manager.gc_locations
    manager.AddObject(new, LOCATION_IFACE, {
        'Latitude': dbus.Double(latitude),
        'Longitude': dbus.Double(longitude),
        'Accuracy': dbus.Double(accuracy),
        'Altitude': dbus.Double(-1.7976931348623157e308),
        'Speed': dbus.Double(-1),
        'Heading': dbus.Double(-1),
        'Description': '',
        'Timestamp': dbus.Struct((dbus.UInt64(1700000000), dbus.UInt64(500000)), signature='tt'),
    }, [])
    old = client.Get(CLIENT_IFACE, 'Location')
    client.Set(CLIENT_IFACE, 'Location', dbus.ObjectPath(new))
    client.EmitSignal(CLIENT_IFACE, 'LocationUpdated', 'oo', [old, dbus.ObjectPath(new)])


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='')
def Revoke(self):
    for path in self.gc_clients:
        client = dbusmock.get_object(path)
        if client.Get(CLIENT_IFACE, 'Active'):
            client.Set(CLIENT_IFACE, 'Active', False)


import dbusmock  # noqa: E402  (get_object, once the module is loaded by the mock)
