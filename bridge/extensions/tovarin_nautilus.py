# Tovarin's extension for Nautilus 43 (loaded by python3-nautilus 4.0 from
# ~/.local/share/nautilus-python/extensions/). It tells Tovarin's bridge, on
# the person's session bus, which folder and which selection each Nautilus
# window shows, keyed by the window's X id, and answers the bridge's question
# for all of that when the bridge starts after Nautilus.
#
# Nautilus hands an extension no window: its menu providers are called with
# the selection (on every selection change) and the folder (on every folder
# change) of the view being worked in, which is the active window's active
# tab. Every call to the bridge is asynchronous and every handler catches its
# own faults, so a bridge that hangs or is gone never blocks or breaks
# Nautilus.

import sys

import gi

gi.require_version("Nautilus", "4.0")
gi.require_version("Gtk", "4.0")
from gi.repository import Gio, GLib, GObject, Gtk, Nautilus  # noqa: E402

try:
    gi.require_version("GdkX11", "4.0")
    from gi.repository import GdkX11  # noqa: F401  (gives surfaces their X ids)
except (ImportError, ValueError):
    GdkX11 = None

FM = "nautilus"
BRIDGE_NAME = "com.varnoke.TovarinBridge"
BRIDGE_PATH = "/com/varnoke/TovarinBridge"
BRIDGE_INTERFACE = "com.varnoke.TovarinBridge1"
OWN_NAME = "com.varnoke.TovarinExtension." + FM
OWN_PATH = "/com/varnoke/TovarinExtension"
CALL_TIMEOUT_MS = 1000
# The side pane of a window (its places sidebar), whose top the bridge docks
# Tovarin's window at: never over the header bar above it.
SIDE_PANE_TYPES = ("NautilusGtkPlacesSidebar",)
# A window just shown is laid out a little later: measured again after this.
SIDE_PANE_RETRY_MS = 250

INTERFACE_XML = """
<node>
  <interface name="com.varnoke.TovarinExtension1">
    <method name="State">
      <arg type="a(tsas)" name="windows" direction="out"/>
    </method>
    <method name="OpenLocation">
      <arg type="t" name="xid" direction="in"/>
      <arg type="s" name="uri" direction="in"/>
      <arg type="b" name="shown" direction="out"/>
    </method>
  </interface>
</node>
"""


def _say(what, error):
    # Only for faults of our own; Nautilus's stderr is where they can be seen.
    try:
        sys.stderr.write("tovarin_nautilus: %s: %s\n" % (what, error))
    except Exception:
        pass


def _xid(window):
    """The X id of a realised GTK 4 window on X; 0 elsewhere (Wayland, not yet shown)."""
    if window is None or GdkX11 is None:
        return 0
    surface = window.get_surface()
    if surface is None or not hasattr(surface, "get_xid"):
        return 0
    return int(surface.get_xid())


def _find(widget, wanted):
    if wanted(widget):
        return widget
    child = widget.get_first_child()
    while child is not None:
        found = _find(child, wanted)
        if found is not None:
            return found
        child = child.get_next_sibling()
    return None


def _side_pane_top(window):
    """How far below the window's top, where X shows it, its side pane starts,
    in pixels; -1 when it shows none (hidden, or not laid out yet)."""
    pane = _find(window, lambda w: GObject.type_name(w) in SIDE_PANE_TYPES)
    if pane is None or not pane.get_mapped() or pane.get_height() <= 0:
        return -1
    translated = pane.translate_coordinates(window, 0, 0)
    if not translated or len(translated) < 2:
        return -1
    if len(translated) == 3:
        if not translated[0]:
            return -1
        translated = translated[1:]
    # The window's coordinates start inside its X window by the surface's
    # margin. Composited, that margin is the shadow, which the window tells
    # X (_GTK_FRAME_EXTENTS) and the bridge's bounds leave out; otherwise it
    # is a resize border that X counts as the window's own.
    top = translated[1]
    if not window.get_display().is_composited():
        top += window.get_native().get_surface_transform()[1]
    return int(round(top))


class _Bridge:
    """What the extension knows of Nautilus's windows and its link to the bridge.

    Windows are kept from their first sign (a menu provider call while they
    are active, or the application adding them) until the application removes
    them; each keeps its X id, so that its closing can still be told.
    """

    def __init__(self):
        self.connection = None
        self.owner = False
        self.registration = 0
        # window -> {"xid": int, "uri": str or None, "selection": [str]}
        self.windows = {}
        self.application = None
        self.node = Gio.DBusNodeInfo.new_for_xml(INTERFACE_XML)
        # Extensions load during Nautilus's start-up, before its application
        # has windows and while its main loop does not run yet: the name is
        # taken once the loop is idle, so that the bridge's state question
        # that follows the name's appearance is answered at once.
        GLib.idle_add(self._start)

    # --- the bus -----------------------------------------------------------

    def _on_bus(self, connection, name):
        try:
            self.connection = connection
            self.registration = connection.register_object(OWN_PATH, self.node.interfaces[0], self._on_call)
        except Exception as error:
            _say("exporting the state", error)

    def _on_name(self, connection, name):
        self.owner = True

    def _on_name_lost(self, connection, name):
        # Another Nautilus holds the name (or the bus is gone): stay quiet.
        try:
            self.owner = False
            if self.connection is not None and self.registration:
                self.connection.unregister_object(self.registration)
            self.registration = 0
        except Exception as error:
            _say("leaving the bus", error)

    def _on_call(self, connection, sender, path, interface, method, parameters, invocation):
        try:
            if method == "State":
                invocation.return_value(GLib.Variant("(a(tsas))", (self._state(),)))
            elif method == "OpenLocation":
                xid, uri = parameters.unpack()
                invocation.return_value(GLib.Variant("(b)", (self._open(xid, uri),)))
            else:
                invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)
        except Exception as error:
            _say(method, error)
            try:
                invocation.return_dbus_error("org.freedesktop.DBus.Error.Failed", str(error))
            except Exception:
                pass

    def _push(self, method, parameters):
        if not self.owner or self.connection is None:
            return
        self.connection.call(BRIDGE_NAME, BRIDGE_PATH, BRIDGE_INTERFACE, method, parameters, None,
                             Gio.DBusCallFlags.NO_AUTO_START, CALL_TIMEOUT_MS, None, _ignore_reply)

    # --- the windows -------------------------------------------------------

    def _start(self):
        try:
            Gio.bus_own_name(Gio.BusType.SESSION, OWN_NAME, Gio.BusNameOwnerFlags.DO_NOT_QUEUE,
                             self._on_bus, self._on_name, self._on_name_lost)
        except Exception as error:
            _say("taking the name", error)
        self._watch_application()
        return False

    def _watch_application(self):
        try:
            application = Gio.Application.get_default()
            if isinstance(application, Gtk.Application) and self.application is None:
                self.application = application
                application.connect("window-added", self._on_window_added)
                application.connect("window-removed", self._on_window_removed)
                for window in application.get_windows():
                    self._on_window_added(application, window)
        except Exception as error:
            _say("watching the windows", error)

    def _entry(self, window):
        entry = self.windows.get(window)
        if entry is None:
            entry = {"xid": 0, "uri": None, "selection": [], "pane": None}
            self.windows[window] = entry
        if not entry["xid"]:
            entry["xid"] = _xid(window)
        return entry

    def _on_window_added(self, application, window):
        try:
            entry = self._entry(window)
            if not entry["xid"]:
                window.connect("realize", self._on_realize)
        except Exception as error:
            _say("a new window", error)

    def _on_realize(self, window):
        try:
            entry = self._entry(window)
            # What was told before the window had an X id is told now.
            if entry["xid"] and entry["uri"] is not None:
                self._push("Location", GLib.Variant("(sts)", (FM, entry["xid"], entry["uri"])))
                self._push("Selection", GLib.Variant("(stas)", (FM, entry["xid"], entry["selection"])))
            entry["pane"] = None
            GLib.timeout_add(SIDE_PANE_RETRY_MS, self._tell_side_pane, window)
        except Exception as error:
            _say("a window shown", error)

    def _on_window_removed(self, application, window):
        try:
            entry = self.windows.pop(window, None)
            if entry is not None and entry["xid"]:
                self._push("WindowClosed", GLib.Variant("(st)", (FM, entry["xid"])))
        except Exception as error:
            _say("a window closed", error)

    def _active(self):
        application = self.application or Gio.Application.get_default()
        if not isinstance(application, Gtk.Application):
            return None
        return application.get_active_window()

    def folder_shown(self, uri):
        window = self._active()
        if window is None:
            return
        entry = self._entry(window)
        if entry["uri"] == uri:
            return
        entry["uri"] = uri
        if entry["xid"]:
            self._push("Location", GLib.Variant("(sts)", (FM, entry["xid"], uri)))
        GLib.idle_add(self._tell_side_pane, window)

    def _tell_side_pane(self, window):
        """Tells where the window's side pane starts, when that changed."""
        try:
            entry = self.windows.get(window)
            if entry is None or not entry["xid"]:
                return False
            top = _side_pane_top(window)
            if top != entry["pane"]:
                entry["pane"] = top
                self._push("SidePane", GLib.Variant("(sti)", (FM, entry["xid"], top)))
        except Exception as error:
            _say("the side pane", error)
        return False

    def selection_made(self, uris):
        window = self._active()
        if window is None:
            return
        entry = self._entry(window)
        if entry["selection"] == uris:
            return
        entry["selection"] = uris
        if entry["xid"]:
            self._push("Selection", GLib.Variant("(stas)", (FM, entry["xid"], uris)))

    def _state(self):
        """Every window with an X id and a known folder, the front-most first.

        GtkApplication lists its windows most recently focused first.
        """
        state = []
        application = self.application or Gio.Application.get_default()
        windows = application.get_windows() if isinstance(application, Gtk.Application) else []
        for window in windows:
            entry = self.windows.get(window)
            if entry is None:
                continue
            xid = entry["xid"] or _xid(window)
            if xid and entry["uri"] is not None:
                state.append((xid, entry["uri"], list(entry["selection"])))
        return state

    def _open(self, xid, uri):
        for window, entry in list(self.windows.items()):
            if entry["xid"] == xid:
                # The window's own action, as its location entry uses it.
                return bool(window.activate_action("win.open-location", GLib.Variant("s", uri)))
        return False


def _ignore_reply(connection, result, *unused):
    # The bridge answers with nothing; a bridge that is not running, or that
    # refused us, is no fault of Nautilus's.
    try:
        connection.call_finish(result)
    except Exception:
        pass


_bridge = None


class TovarinBridgeExtension(GObject.GObject, Nautilus.MenuProvider):
    """Reports the view's folder and selection to the bridge; adds no menu item."""

    def __init__(self):
        super().__init__()
        global _bridge
        try:
            if _bridge is None:
                _bridge = _Bridge()
        except Exception as error:
            _say("starting", error)

    def get_file_items(self, files):
        try:
            if _bridge is not None:
                _bridge.selection_made([f.get_uri() for f in files])
        except Exception as error:
            _say("the selection", error)
        return []

    def get_background_items(self, current_folder):
        try:
            if _bridge is not None and current_folder is not None:
                _bridge.folder_shown(current_folder.get_uri())
        except Exception as error:
            _say("the folder", error)
        return []
