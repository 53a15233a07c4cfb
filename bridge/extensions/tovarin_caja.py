# Tovarin's extension for Caja 1.26 (loaded by python3-caja from
# ~/.local/share/caja-python/extensions/). It tells Tovarin's bridge, on the
# person's session bus, which folder and which selection each Caja window
# shows, keyed by the window's X id, answers the bridge's question for all of
# that when the bridge starts after Caja, and shows a folder in a window when
# the bridge asks (Caja has no interface of its own for that).
#
# Caja calls its location widget provider with the window on every folder
# change (also of a tab in the background), and its menu provider with the
# window and the selection on every selection change; it calls nothing when
# another tab is picked. The window's location entry, which Caja keeps on the
# active tab's folder, tells which folder is in front: it is read after
# either. Every call to the bridge is asynchronous and every handler catches
# its own faults, so a bridge that hangs or is gone never blocks or breaks
# Caja.

import sys

import gi

gi.require_version("Caja", "2.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Caja, Gio, GLib, GObject, Gtk  # noqa: E402

try:
    gi.require_version("GdkX11", "3.0")
    from gi.repository import GdkX11  # noqa: F401  (gives GDK windows their X ids)
except (ImportError, ValueError):
    GdkX11 = None

FM = "caja"
BRIDGE_NAME = "com.varnoke.TovarinBridge"
BRIDGE_PATH = "/com/varnoke/TovarinBridge"
BRIDGE_INTERFACE = "com.varnoke.TovarinBridge1"
OWN_NAME = "com.varnoke.TovarinExtension." + FM
OWN_PATH = "/com/varnoke/TovarinExtension"
CALL_TIMEOUT_MS = 1000
# The text field of a window's location bar, which takes a URI as typed.
LOCATION_ENTRY_TYPE = "CajaLocationEntry"
# The side pane of a window, whose top the bridge docks Tovarin's window at:
# never over the menu bar, toolbar or location bar above it.
SIDE_PANE_TYPE = "CajaSidePane"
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
    # Only for faults of our own; Caja's stderr is where they can be seen.
    try:
        sys.stderr.write("tovarin_caja: %s: %s\n" % (what, error))
    except Exception:
        pass


def _xid(window):
    """The X id of a realised GTK 3 window on X; 0 elsewhere (Wayland, not yet shown)."""
    if window is None or GdkX11 is None:
        return 0
    gdk_window = window.get_window()
    if gdk_window is None or not hasattr(gdk_window, "get_xid"):
        return 0
    return int(gdk_window.get_xid())


def _descendants(widget, wanted, found):
    # forall, not foreach: the location bar sits among the window's internal
    # children.
    if wanted(widget):
        found.append(widget)
    elif isinstance(widget, Gtk.Container):
        widget.forall(_descendants, wanted, found)


def _location_entries(window):
    found = []
    _descendants(window, lambda w: GObject.type_name(w) == LOCATION_ENTRY_TYPE, found)
    return found


def _front_uri(window):
    """The folder of the window's active tab, from its location entry; None
    when the window has not one entry (no location bar, or two panes)."""
    entries = _location_entries(window)
    if len(entries) != 1:
        return None
    text = entries[0].get_text()
    return Gio.File.parse_name(text).get_uri() if text else None


def _side_pane_top(window):
    """How far below the window's top its side pane starts, in pixels; -1 when
    it shows none (hidden, or not laid out yet)."""
    panes = []
    _descendants(window, lambda w: GObject.type_name(w) == SIDE_PANE_TYPE, panes)
    if not panes or not panes[0].get_mapped() or panes[0].get_allocated_height() <= 0:
        return -1
    translated = panes[0].translate_coordinates(window, 0, 0)
    if not translated or len(translated) < 2:
        return -1
    if len(translated) == 3:
        if not translated[0]:
            return -1
        translated = translated[1:]
    return int(translated[1])


def _ignore_reply(connection, result, *unused):
    # The bridge answers with nothing; a bridge that is not running, or that
    # refused us, is no fault of Caja's.
    try:
        connection.call_finish(result)
    except Exception:
        pass


class _Bridge:
    """What the extension knows of Caja's windows and its link to the bridge.

    A window is kept from the first call about it until it is destroyed; each
    keeps its X id once realised, so that its closing can still be told.
    """

    def __init__(self):
        self.connection = None
        self.owner = False
        self.registration = 0
        # window -> {"xid": int, "uri": str or None, "selection": [str]}
        self.windows = {}
        self.node = Gio.DBusNodeInfo.new_for_xml(INTERFACE_XML)
        # Extensions load during Caja's start-up, before its main loop runs:
        # the name is taken once the loop is idle, so that the bridge's state
        # question that follows the name's appearance is answered at once.
        GLib.idle_add(self._start)

    # --- the bus -----------------------------------------------------------

    def _start(self):
        try:
            Gio.bus_own_name(Gio.BusType.SESSION, OWN_NAME, Gio.BusNameOwnerFlags.DO_NOT_QUEUE,
                             self._on_bus, self._on_name, self._on_name_lost)
        except Exception as error:
            _say("taking the name", error)
        return False

    def _on_bus(self, connection, name):
        try:
            self.connection = connection
            self.registration = connection.register_object(OWN_PATH, self.node.interfaces[0], self._on_call)
        except Exception as error:
            _say("exporting the state", error)

    def _on_name(self, connection, name):
        self.owner = True

    def _on_name_lost(self, connection, name):
        # Another Caja holds the name (or the bus is gone): stay quiet.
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

    def _entry(self, window):
        entry = self.windows.get(window)
        if entry is None:
            entry = {"xid": 0, "uri": None, "selection": [], "pane": None}
            self.windows[window] = entry
            window.connect("realize", self._on_realize)
            window.connect("destroy", self._on_destroy)
            notebooks = []
            _descendants(window, lambda w: isinstance(w, Gtk.Notebook), notebooks)
            for notebook in notebooks:
                notebook.connect_after("switch-page", self._on_tab_picked, window)
        if not entry["xid"]:
            entry["xid"] = _xid(window)
        return entry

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

    def _on_destroy(self, window):
        try:
            entry = self.windows.pop(window, None)
            if entry is not None and entry["xid"]:
                self._push("WindowClosed", GLib.Variant("(st)", (FM, entry["xid"])))
        except Exception as error:
            _say("a window closed", error)

    def _on_tab_picked(self, notebook, page, number, window):
        # Caja shows the picked tab's folder in the location entry once it
        # has made that tab the active one, after this signal.
        GLib.idle_add(self._check_front, window, None)

    def folder_shown(self, window, uri):
        self._entry(window)
        # Told once Caja has taken the change into the window's location
        # entry: only a folder that the active tab shows is the window's.
        GLib.idle_add(self._check_front, window, uri)

    def _check_front(self, window, told):
        try:
            if window not in self.windows:
                return False
            front = _front_uri(window)
            if front is None:
                front = told
            elif told is not None and front != told:
                return False  # a tab in the background changed
            if front is not None:
                self._set_location(window, front)
        except Exception as error:
            _say("the folder in front", error)
        return False

    def _set_location(self, window, uri):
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

    def selection_made(self, window, uris):
        entry = self._entry(window)
        if entry["selection"] == uris:
            return
        entry["selection"] = uris
        if entry["xid"]:
            self._push("Selection", GLib.Variant("(stas)", (FM, entry["xid"], uris)))

    def _state(self):
        """Every window with an X id and a known folder, the active one first."""
        state = []
        for window, entry in list(self.windows.items()):
            xid = entry["xid"] or _xid(window)
            if xid and entry["uri"] is not None:
                row = (xid, entry["uri"], list(entry["selection"]))
                if window.is_active():
                    state.insert(0, row)
                else:
                    state.append(row)
        return state

    def _open(self, xid, uri):
        for window, entry in list(self.windows.items()):
            if entry["xid"] != xid:
                continue
            entries = _location_entries(window)
            if not entries:
                return False
            # With two panes, the first pane's.
            entry_widget = entries[0]
            entry_widget.set_text(uri)
            entry_widget.activate()
            return True
        return False


_bridge = None


def _the_bridge():
    global _bridge
    if _bridge is None:
        _bridge = _Bridge()
    return _bridge


class TovarinBridgeExtension(GObject.GObject, Caja.LocationWidgetProvider, Caja.MenuProvider):
    """Reports each window's folder and selection to the bridge; adds no widget and no menu item."""

    def __init__(self):
        try:
            _the_bridge()
        except Exception as error:
            _say("starting", error)

    def get_widget(self, uri, window):
        try:
            if _bridge is not None and window is not None:
                _bridge.folder_shown(window, uri)
        except Exception as error:
            _say("the folder", error)
        return None

    def get_file_items(self, window, files):
        try:
            if _bridge is not None and window is not None:
                _bridge.selection_made(window, [f.get_uri() for f in files])
        except Exception as error:
            _say("the selection", error)
        return []

    def get_background_items(self, window, folder):
        return []
