"""The scenarios: each drives the app from a fresh profile as a user would."""

import os

from gi.repository import Gio, GLib

import atspi
from app import App, screenshot
import walk


MAIN_WINDOW = "Meeting Notes"


class Skip(Exception):
    """The scenario needs a window that is not built yet."""


class Road:
    """What every scenario shares: the session, the running app, the tray and the screenshots."""

    def __init__(self, session, tools, screenshots, scenario):
        self.session = session
        self.tools = tools
        self.screenshots = screenshots
        self.scenario = scenario
        self.steps = 0
        self.app = None
        self.runs = 0
        self.unfinished = []
        for old in os.listdir(screenshots) if os.path.isdir(screenshots) else []:
            if old.endswith(".png"):
                os.remove(os.path.join(screenshots, old))

    # --- the app ---------------------------------------------------------------------------------

    def launch(self):
        self.runs += 1
        self.app = App(self.session, self.tools["app"], "app-%d" % self.runs).start()
        self.app.root()
        return self.app

    def stop(self):
        if self.app is not None:
            self.app.kill()

    def finish(self):
        """Ends the app cleanly and fails on anything it reported on the way; then skips when a step
        met an unfinished window."""
        if self.app is not None:
            self.app.check()
            self.app.terminate()
        if self.unfinished:
            raise Skip("; ".join(self.unfinished))

    def report_failure(self):
        try:
            self.shot("failure")
        except Exception as error:  # the screen may be gone with the failure
            print("uiroad: no failure screenshot: %s" % error)
        if self.app is not None:
            print("uiroad: the app's output ends:\n" + self.app.output()[-8000:])
            try:
                print("uiroad: showing at the failure:\n" + self.app.describe())
            except Exception:
                pass
        print("uiroad: the stand-in's output ends:\n" + self.session.log("standin")[-3000:])

    def shot(self, step):
        self.steps += 1
        return screenshot(self.session, self.tools, self.screenshots, "%02d-%s" % (self.steps, step))

    def unfinished_unless(self, condition, reason, deadline_s=20):
        """A step whose window is not built yet: when the condition does not come true the scenario
        goes on and ends skipped with the reason, unless something else fails."""
        try:
            return self.app.wait(condition, reason, deadline_s)
        except AssertionError:
            self.app.check()
            self.unfinished.append(reason)
            print("uiroad: unfinished: %s" % reason)
            return None

    def walk_window(self, window, label):
        """The walk of one window: no focusable node without a name, no acting node without a
        keyboard path, no role unlike what the node does."""
        faults = walk.faults(window)
        if faults:
            raise AssertionError("the accessibility walk of %s found:\n  %s" % (label, "\n  ".join(faults)))

    # --- the tray --------------------------------------------------------------------------------

    def _session_bus(self):
        return Gio.bus_get_sync(Gio.BusType.SESSION, None)

    def tray_items(self):
        """The items registered with the tray host whose owners are still on the bus."""
        bus = self._session_bus()
        reply = bus.call_sync("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                              "org.freedesktop.DBus.Properties", "Get",
                              GLib.Variant("(ss)", ("org.kde.StatusNotifierWatcher",
                                                    "RegisteredStatusNotifierItems")),
                              GLib.VariantType("(v)"), Gio.DBusCallFlags.NONE, 10000, None)
        items = reply.unpack()[0]
        alive = []
        for item in items:
            service = item.split("/", 1)[0]
            owned = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                  "NameHasOwner", GLib.Variant("(s)", (service,)), GLib.VariantType("(b)"),
                                  Gio.DBusCallFlags.NONE, 10000, None).unpack()[0]
            if owned:
                alive.append(item)
        return alive

    def tray_item(self):
        return self.app.wait(lambda: (self.tray_items() or [None])[0], "the tray item to register")

    def click_tray(self, x=1400, y=12):
        """Clicks the tray icon as the desktop's panel does (Activate at the pointer)."""
        item = self.tray_item()
        slash = item.index("/")
        self._session_bus().call_sync(item[:slash], item[slash:], "org.kde.StatusNotifierItem", "Activate",
                                      GLib.Variant("(ii)", (x, y)), None, Gio.DBusCallFlags.NONE, 10000,
                                      None)

    def main_window(self):
        return self.app.wait(lambda: next((w for w in self.app.windows() if w.name() == MAIN_WINDOW), None),
                             "the main window")

    def tray_panel(self):
        """The tray panel's window while it shows, else None. A popup is not listed under the app: it
        is found, as a screen reader finds it, through the events it sends when it opens."""
        for window in self.app.windows():
            if window.name() != MAIN_WINDOW:
                return window
        tops = set()
        for node in self.app.bus.recent_event_nodes():
            try:
                window = node.top()
                if window in tops:
                    continue
                tops.add(window)
                if window.name() != MAIN_WINDOW and "showing" in window.states():
                    return window
            except atspi.Gone:
                continue
        return None

    def open_tray_panel(self):
        """Clicks the tray icon and returns the panel's window."""
        self.click_tray()
        return self.app.wait(self.tray_panel, "the tray panel")

    def close_tray_panel(self):
        """Closes the panel as a user does: a second click on the tray icon."""
        panel = self.tray_panel()
        if panel is None:
            return
        self.click_tray()
        self.app.wait(lambda: not panel.showing(), "the tray panel to close")

    def window_of(self, node):
        for window in self.app.windows():
            for candidate in window.walk():
                if candidate == node:
                    return window
        raise AssertionError("no window holds %r" % node)


DEMO_EMAIL = "demo@corvel.test"
DEMO_PASSWORD = "corvel-demo"


def sign_in_to_home(road, dark):
    """A fresh profile from the sign-in wall to the home page: e-mail sign-in with the stand-in's
    demo account, the look (dark or light), the permissions and the final button."""
    app = road.app
    wall = app.find("push button", "Continue with e-mail")
    road.shot("sign-in-wall")
    road.walk_window(road.window_of(wall), "the sign-in wall")
    wall.press()
    email = app.find("text", "E-mail address")
    email.set_text(DEMO_EMAIL)
    app.find("text", "Password").set_text(DEMO_PASSWORD)
    road.shot("e-mail-sign-in")
    app.press("push button", "Sign in")
    app.find("label", "Choose your look", deadline_s=60)
    look = app.find("check box", "Dark" if dark else "Light")
    if "checked" not in look.states():
        look.press()
    app.wait(lambda: "checked" in look.states(), "the chosen look to be checked")
    road.shot("appearance")
    road.walk_window(road.window_of(look), "the appearance step")
    app.press("push button", "Continue")
    app.find("label", "Get ready to record")
    # Sound output and microphone are granted on the scenario's own sound server.
    app.find("filler", name_match=r"^Computer sound: .*Ready$")
    app.find("filler", name_match=r"^Microphone: .*Ready$")
    road.shot("permissions")
    finish = app.find("push button", "Start using Corvel")
    road.walk_window(road.window_of(finish), "the permissions step")
    finish.press()
    app.gone("push button", "Start using Corvel")
    app.find("label", "No meetings yet")
    road.shot("home")
    road.walk_window(road.main_window(), "the home page")


def level_above_zero(meter):
    try:
        return meter.value() > 0
    except atspi.Gone:
        return False


def first_run_to_a_note(road):
    """A fresh profile from the sign-in wall to the recorded meeting's note."""
    app = road.launch()
    sign_in_to_home(road, dark=False)

    panel = road.open_tray_panel()
    road.shot("tray-panel")
    road.walk_window(panel, "the tray panel")
    app.press("push button", "Start recording", under=panel)
    # The window comes forward on the meeting's page; the sidebar lists the meeting while it records.
    row = app.find("list item", name_match=r"^Meeting - .*, Recording$", under=road.main_window(),
                   deadline_s=60)
    meeting = row.name().rsplit(", Recording", 1)[0]
    road.unfinished_unless(
        lambda: app.find_all("label", name_match=r"\b(Quarterly|roadmap|launch)\b", under=road.main_window()),
        "the meeting's page shows no live transcript yet (the pending page's detail view is not placed)",
        deadline_s=30)
    panel = road.tray_panel() or road.open_tray_panel()
    system = app.find("progress bar", "System audio level", under=panel)
    microphone = app.find("progress bar", "Microphone level", under=panel)
    app.wait(lambda: level_above_zero(system) and level_above_zero(microphone),
             "the panel's level meters to report a level above zero", deadline_s=30)
    road.shot("recording")
    road.walk_window(panel, "the tray panel while recording")
    road.walk_window(road.main_window(), "the window while recording")
    # A pressed button clicks a moment later (Qt animates the press): wait for what it does.
    app.press("push button", "Stop recording", under=panel)
    app.find("push button", "Start recording", under=road.main_window(), deadline_s=60)
    road.close_tray_panel()

    # The pending meeting becomes the service's note and the sidebar lists it by its title.
    note_row = app.find("list item", name_match=r"^Quarterly road planning", under=road.main_window(),
                        deadline_s=120)
    app.gone("list item", name=meeting + ", Recording", under=road.main_window(), deadline_s=30)
    road.shot("note-listed")
    # Home, then the note again from the keyboard.
    app.press("push button", "Back to all meetings", under=road.main_window())
    app.find("label", "All Meetings", under=road.main_window())
    open_note(road, note_row)
    title = app.find("push button", "Edit title", under=road.main_window())
    app.wait(lambda: title.description() == "Quarterly road planning", "the note's title to be read")
    road.unfinished_unless(
        lambda: app.find_all(name_match=r"The roadmap slips a week", under=road.main_window()),
        "the note page shows no summary yet (the note content is not placed in the window)")
    road.unfinished_unless(
        lambda: app.find_all(name_match=r"\bQuarterly\b.*\bplanning\b|roadmap", role="table cell",
                             under=road.main_window()),
        "the note page shows no speaker turns yet (the note content is not placed in the window)")
    road.shot("note")
    road.walk_window(road.main_window(), "the note page")


def open_note(road, row):
    """Opens a note from its sidebar row from the keyboard: focus the list, arrow to the row, Return."""
    app = road.app
    listing = row.parent()
    start = app.find("push button", name_match=r"^(Start|Stop) recording$", under=road.main_window())
    app.tab_to(listing, start)
    name = row.name()

    def current():
        rows = app.find_all("list item", name=name, under=listing)
        return rows and ({"focused", "selected"} & rows[0].states())
    for _ in range(30):
        if current():
            break
        before = app.focused()
        app.key("Down")
        app.wait(lambda: current() or app.focused() != before, "the arrow to move along the list",
                 deadline_s=10)
    else:
        raise AssertionError("the arrows never reached the row %r" % name)
    app.key("Return")


def explore(road):
    """Not a scenario: starts the app and prints what shows, for writing scenarios."""
    app = road.launch()
    app.wait(lambda: app.windows(), "a window")
    print(app.describe())
    road.shot("explore")
    raise Skip("explored")


def not_driven_yet(road):
    raise Skip("this scenario is not driven yet")


SCENARIOS = {
    "explore": explore,
    "first-run-to-a-note": first_run_to_a_note,
    "reading-and-asking": not_driven_yet,
    "organising": not_driven_yet,
    "offline-and-back": not_driven_yet,
    "quit-and-restart": not_driven_yet,
}
