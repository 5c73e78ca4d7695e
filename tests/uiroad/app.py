"""The app as a child of the scenario, reached only through the accessibility bus, the keyboard and
the tray."""

import os
import re
import signal
import subprocess

from gi.repository import Gio, GLib

import atspi
from services import wait_until

# What a sanitizer writes when it finds something: any of these in the app's output fails the scenario.
SANITIZER_REPORT = re.compile(r"ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:|"
                              r"WARNING: ThreadSanitizer|SUMMARY: (Address|Undefined|Leak)Sanitizer")
APP_NAME = "Corvel"
DEADLINE_S = 45.0


class UnexpectedExit(AssertionError):
    pass


def sanitizer_report(text):
    match = SANITIZER_REPORT.search(text)
    if not match:
        return None
    start = max(0, match.start() - 200)
    return text[start:start + 6000]


class App:
    """One run of the `corvel` program."""

    def __init__(self, session, program, run_name="app", keys=None):
        self.session = session
        self.program = program
        # The tool that presses keys on the X server's keyboard (see KeyTyping.cpp).
        self.keys = keys
        self.log_name = run_name
        self.process = None
        self.bus = None
        self.expect_exit = False
        # Gives the keyboard back to the window as a window manager would (the scenario's X server runs
        # none): set by the scenario, called when a key met no window.
        self.give_keyboard = None

    # --- process ---------------------------------------------------------------------------------

    def start(self):
        env = dict(self.session.env)
        env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        env["QT_QPA_PLATFORM"] = "xcb"
        env["QT_ACCESSIBILITY"] = "1"
        # No window manager: Qt places and focuses the windows itself.
        self.process = self.session._spawn(self.log_name, [self.program], env=env)
        if self.bus is None:
            self.bus = atspi.Bus()
        return self

    def output(self):
        return self.session.log(self.log_name)

    def check(self):
        """Fails on a sanitizer report or an exit nobody asked for."""
        report = sanitizer_report(self.output())
        if report:
            raise AssertionError("the app reported a sanitizer finding:\n" + report)
        if self.process is not None and self.process.poll() is not None and not self.expect_exit:
            raise UnexpectedExit("the app ended unexpectedly with status %s; its output ends:\n%s" %
                                 (self.process.returncode, self.output()[-6000:]))

    def wait_exit(self, deadline_s=60):
        self.expect_exit = True
        try:
            status = self.process.wait(timeout=deadline_s)
        except subprocess.TimeoutExpired:
            raise AssertionError("the app did not end within %d s" % deadline_s)
        report = sanitizer_report(self.output())
        if report:
            raise AssertionError("the app reported a sanitizer finding:\n" + report)
        return status

    def terminate(self):
        """Ends the app as a session logout does (a quit signal) and expects a clean exit."""
        if self.process is None or self.process.poll() is not None:
            return
        self.expect_exit = True
        self.process.send_signal(signal.SIGTERM)
        status = self.wait_exit()
        if status != 0:
            raise AssertionError("the app ended with status %s after a quit signal; output ends:\n%s" %
                                 (status, self.output()[-4000:]))

    def kill(self):
        if self.process is not None and self.process.poll() is None:
            self.expect_exit = True
            self.process.kill()
            self.process.wait(timeout=30)

    # --- the accessibility tree ------------------------------------------------------------------

    def root(self, deadline_s=DEADLINE_S):
        """The app's node on the accessibility desktop (by the program's name)."""
        pid = self.process.pid

        def find():
            self.check()
            for node in self.bus.desktop().children():
                try:
                    if node.name() == APP_NAME and self._pid_of(node) == pid:
                        return node
                except atspi.Gone:
                    continue
            return None
        return self.wait(find, "the app on the accessibility desktop", deadline_s)

    def _pid_of(self, node):
        reply = self.bus.connection.call_sync(
            "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "GetConnectionUnixProcessID", GLib.Variant("(s)", (node.name_,)), GLib.VariantType("(u)"),
            Gio.DBusCallFlags.NONE, 10000, None)
        return reply.unpack()[0]

    def wait(self, condition, what, deadline_s=DEADLINE_S):
        def checked():
            self.check()
            self.bus.pump()
            return condition()
        return wait_until(checked, deadline_s, what)

    def windows(self):
        """The app's showing top-level windows (frames and dialogs, the tray panel among them)."""
        found = []
        for node in self.root().children():
            try:
                if "showing" in node.states() or "visible" in node.states():
                    found.append(node)
            except atspi.Gone:
                continue
        return found

    def find_all(self, role=None, name=None, under=None, showing=True, name_match=None):
        roots = [under] if under is not None else self.windows()
        found = []
        for top in roots:
            for node in top.walk(showing_only=showing):
                try:
                    if role is not None and node.role() != role:
                        continue
                    if name is not None and node.name() != name:
                        continue
                    if name_match is not None and not re.search(name_match, node.name() or ""):
                        continue
                    found.append(node)
                except atspi.Gone:
                    continue
        return found

    def find(self, role=None, name=None, under=None, deadline_s=DEADLINE_S, name_match=None):
        """Waits for a showing node of this role and name; the first one found."""
        what = "a %s named %r" % (role or "node", name if name is not None else name_match)

        def first():
            nodes = self.find_all(role=role, name=name, under=under, name_match=name_match)
            return nodes[0] if nodes else None
        try:
            return self.wait(first, what, deadline_s)
        except AssertionError as error:
            raise AssertionError("%s\nshowing now:\n%s" % (error, self.describe())) from None

    def gone(self, role=None, name=None, under=None, deadline_s=DEADLINE_S):
        self.wait(lambda: not self.find_all(role=role, name=name, under=under),
                  "the %s %r to go" % (role or "node", name), deadline_s)

    def press(self, role, name, under=None, deadline_s=DEADLINE_S):
        node = self.find(role, name, under, deadline_s)
        self.wait(lambda: "enabled" in node.states() or "sensitive" in node.states(),
                  "%r to be enabled" % name, deadline_s)
        node.press()
        return node

    def describe(self, under=None, limit=400):
        lines = []
        try:
            roots = [under] if under is not None else self.windows()
        except Exception as error:  # the app itself may be gone
            return "(no tree: %s)" % error
        for top in roots:
            for node in top.walk():
                try:
                    lines.append("%s %r %s" % (node.role(), node.name(),
                                               sorted(node.states() & {"focusable", "focused", "checked",
                                                                       "selected"})))
                except atspi.Gone:
                    continue
                if len(lines) >= limit:
                    return "\n".join(lines) + "\n..."
        return "\n".join(lines)

    # --- keys ------------------------------------------------------------------------------------

    def key(self, name, held=None):
        """Presses a key and lets it go; with `held`, keeps it down until `held` returns."""
        if held is None:
            self._press("tap:%x" % keysym_of(name))
            return
        self._press("down:%x" % keysym_of(name))
        try:
            held()
        finally:
            self._press("up:%x" % keysym_of(name))

    def chord(self, modifier, name):
        """A key with a modifier held (Ctrl+K as Control_L and k)."""
        held = keysym_of(modifier)
        self._press("down:%x" % held, "tap:%x" % keysym_of(name), "up:%x" % held)

    def type(self, text):
        """Types text on the keyboard, a key for each character."""
        self._press(*("tap:%x" % keysym_of(character) for character in text))

    def _press(self, *steps):
        # The keys go on the keyboard itself, as a person types, to whichever window holds it.
        result = subprocess.run([self.keys] + list(steps), env=dict(self.session.env), capture_output=True,
                                text=True, timeout=60)
        if result.returncode != 0:
            raise AssertionError("the keys %s were not pressed: %s" % (" ".join(steps), result.stderr.strip()))

    def tab_to(self, target, start, limit=40, key="Tab"):
        """Reaches a node from the keyboard: focus `start` (a control with the SetFocus action), then
        Tab until the target has the focus. Fails when it never does (no keyboard path)."""
        self.wait(start.focus, "%r to take the focus" % start)
        self.wait(lambda: "focused" in start.states(), "%r to show the focus" % start)
        for _ in range(limit):
            if "focused" in target.states():
                return target
            before = self.focused()
            self._key_moving_focus(key, lambda: self.focused() != before or "focused" in target.states())
        raise AssertionError("%s never reached %r from %r" % (key, target, start))

    def tab_until(self, role, name, limit=40, key="Tab"):
        """Tabs until the focus is on a node of this role and name, as the focus events tell (some
        controls, such as those placed on a list's rows, are met only through the focus they take)."""
        for _ in range(limit):
            self.wait(lambda: True, "the events")
            node = self.bus.last_focused
            try:
                if node is not None and node.role() == role and node.name() == name and \
                        "focused" in node.states():
                    return node
            except atspi.Gone:
                pass
            before = node
            self._key_moving_focus(key, lambda: self.bus.last_focused != before)
        raise AssertionError("%s never reached the %s %r" % (key, role, name))

    def _key_moving_focus(self, key, moved):
        """Sends a key that moves the focus and waits until `moved` says it did. A key that moved
        nothing met no window with the keyboard (a closed popup leaves it nowhere without a window
        manager): the keyboard is given back and the key sent once more."""
        self.key(key)
        try:
            self.wait(moved, "the focus to move on %s" % key, deadline_s=10)
            return
        except AssertionError:
            if self.give_keyboard is None:
                raise
        for attempt in range(3):
            print("uiroad: %s moved no focus; the keyboard is given back to the window" % key)
            self.give_keyboard()
            self.key(key)
            try:
                self.wait(moved, "the focus to move on %s once the window has the keyboard" % key, deadline_s=5)
                return
            except AssertionError:
                if attempt == 2:
                    raise

    def focus_lands_on(self, role, name_match=None, deadline_s=DEADLINE_S):
        """Waits until the focus, as its events tell, is on a node of this role (and name)."""
        def landed():
            node = self.bus.last_focused
            if node is None or node.role() != role or "focused" not in node.states():
                return None
            if name_match is not None and not re.search(name_match, node.name()):
                return None
            return node
        return self.wait(landed, "the focus to land on a %s %s" % (role, name_match or ""), deadline_s)

    def focused(self):
        nodes = []
        for top in self.windows():
            for node in top.walk():
                try:
                    if "focused" in node.states():
                        nodes.append(node)
                except atspi.Gone:
                    continue
        return nodes[-1] if nodes else None


def keysym_of(name):
    """The X key symbol of a key's name ("Tab") or of a character ("k", "?")."""
    if name in atspi.KEYSYM:
        return atspi.KEYSYM[name]
    if len(name) != 1:
        raise AssertionError("no key symbol for %r" % name)
    # Latin-1 characters are their own symbols; the rest are Unicode symbols.
    code = ord(name)
    return code if 0x20 <= code <= 0xFF else 0x01000000 | code


def screenshot(session, tools, folder, step):
    """The whole X screen as the user sees it, saved as <folder>/<step>.png."""
    os.makedirs(folder, exist_ok=True)
    env = dict(session.env)
    env["QT_QPA_PLATFORM"] = "xcb"
    target = os.path.join(folder, step + ".png")
    result = subprocess.run([tools["grab"], target], env=env, capture_output=True, text=True, timeout=60)
    if result.returncode != 0:
        raise AssertionError("the screenshot %s failed: %s" % (step, result.stderr))
    return target
