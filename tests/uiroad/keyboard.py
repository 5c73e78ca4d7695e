"""A user with the keyboard only, and a screen reader listening: every key is pressed on the X server's
keyboard, and at every focus change the focused node must have a name and a role a reader can use, and the
screen must change where the focus moved."""

import os
import re
import subprocess

import atspi
from walk import ITEM_ROLES, VAGUE_ROLES

# The views whose rows take the keys inside them.
VIEW_ROLES = {"list", "table", "tree", "tree table"}

# Pixels around a focused node that still count as its own: a ring drawn just outside a control.
MARGIN = 3


class Picture:
    """One screenshot of the whole X screen, as raw RGB rows (the grab tool writes PPM)."""

    def __init__(self, path):
        with open(path, "rb") as data:
            raw = data.read()
        fields = []
        at = 0
        # "P6", width, height, maximum value, each followed by white space, then the pixels.
        while len(fields) < 4:
            while raw[at:at + 1].isspace():
                at += 1
            start = at
            while not raw[at:at + 1].isspace():
                at += 1
            fields.append(raw[start:at])
        if fields[0] != b"P6" or fields[3] != b"255":
            raise AssertionError("%s is not an 8-bit PPM picture" % path)
        self.width, self.height = int(fields[1]), int(fields[2])
        self.pixels = raw[at + 1:]

    def region(self, box):
        """The rows of a box (x, y, width, height) clipped to the screen."""
        x, y, width, height = box
        left, top = max(0, x - MARGIN), max(0, y - MARGIN)
        right, bottom = min(self.width, x + width + MARGIN), min(self.height, y + height + MARGIN)
        if right <= left or bottom <= top:
            return None
        return [self.pixels[(row * self.width + left) * 3:(row * self.width + right) * 3]
                for row in range(top, bottom)]


def lies_within(node, outer, depth=3):
    """Whether `node` is inside `outer`: a row of a list, or a control of that row."""
    try:
        for _ in range(depth):
            node = node.parent()
            if node.path in ("/org/a11y/atspi/null", atspi.ROOT_PATH):
                return False
            if node == outer:
                return True
    except atspi.Gone:
        pass
    return False


class StillInside(Exception):
    """A key that moved the keys inside the focused node (its links) without moving the focus."""


class KeyboardUser:
    """Drives the app with keys only and checks what the focus shows and says at every move."""

    def __init__(self, road):
        self.road = road
        self.app = road.app
        self.moves = 0
        # The node the focus was last seen on: a focus the app moves by itself (a page that opened puts
        # it on its first control) is told apart from one a key moved.
        self.known = None
        # How many of the bus's focus events were checked already (see `check_focus_events`).
        self.focus_checked = len(self.app.bus.focus_log)
        self.last_label = "the start"
        self.folder = os.path.join(road.session.root, "keyboard")
        os.makedirs(self.folder, exist_ok=True)

    def _grab(self, path):
        env = dict(self.road.session.env)
        env["QT_QPA_PLATFORM"] = "xcb"
        result = subprocess.run([self.road.tools["grab"], path], env=env, capture_output=True, text=True,
                                timeout=60)
        if result.returncode != 0:
            raise AssertionError("the screenshot %s failed: %s" % (path, result.stderr))
        return path

    def give_keyboard_to(self, title):
        """Gives the keyboard to the app's window of this title, as a desktop's window manager gives it
        to a dialog that just opened (the scenario's X server runs none)."""
        def taken():
            result = subprocess.run([self.road.tools["close"], "--focus", title], env=dict(self.road.session.env),
                                    timeout=30, capture_output=True)
            return result.returncode == 0
        self.app.wait(taken, "the window %r to take the keyboard" % title, deadline_s=30)

    def settle(self, deadline_s=5):
        """Lets the focus events of what the last key did arrive: waits until a poll brings no new event
        (or a little while, when something keeps sending them)."""
        last = [-1]

        def quiet():
            now = self.app.bus.events
            if now == last[0]:
                return True
            last[0] = now
            return False
        try:
            self.app.wait(quiet, "the app's events to settle", deadline_s=deadline_s)
        except AssertionError:
            self.app.check()

    def focused(self):
        """The node that holds the focus, as its latest focus event tells."""
        node = self.app.bus.last_focused
        try:
            if node is not None and "focused" in node.states():
                return node
        except atspi.Gone:
            pass
        return None

    def check_heard(self, node, after):
        """A reader says what the focused node is: a name and a role that says what it does."""
        role, name = node.role(), node.name()
        if not name.strip():
            raise AssertionError("after %s the focus is on a %s without a name" % (after, role))
        if role in VAGUE_ROLES:
            raise AssertionError("after %s the focus is on %r, whose role %r says nothing of what it does" %
                                 (after, name, role))

    def check_seen(self, node, before, after):
        """The screen changed where the focus went (a ring, a highlight, a page that opened). A control
        inside a row (a turn's time) may show it on the row it acts for: the row's ring counts."""
        boxes = [node.extents()]
        try:
            parent = node.parent()
            if parent.role() in ITEM_ROLES:
                boxes.append(parent.extents())
        except atspi.Gone:
            pass
        olds = [before.region(box) for box in boxes]
        if olds[0] is None:
            raise AssertionError("after %s the focused %r is off the screen at %r" % (after, node, boxes[0]))

        def changed():
            now = Picture(self._grab(os.path.join(self.folder, "after.ppm")))
            return any(old is not None and now.region(box) != old for box, old in zip(boxes, olds))
        self.app.wait(changed, "the screen to change where the focus moved on %s (%r at %r)" %
                      (after, node, boxes), deadline_s=15)

    def check_focus_events(self, after):
        """A reader hears every focus event: each one since the last check must come from a node that is
        showing, the latest from the node that holds the focus, and none may pass by on the way (a
        divider the focus fell on while its control went away). A list's event followed by its row's
        is one landing, heard as the list and then its row."""
        log = self.app.bus.focus_log
        fresh = log[self.focus_checked:]
        self.focus_checked = len(log)
        heard = []
        for node in fresh:
            # The control the keys were on says it is leaving as the key acts (a chooser's button whose
            # page then goes): it was checked when it took the focus.
            if node == self.known:
                continue
            try:
                heard.append((node, node.role(), node.name(), node.states()))
            except atspi.Gone:
                continue
        for index, (node, role, name, states) in enumerate(heard):
            if "showing" not in states:
                raise AssertionError("%s: a focus event announced the %s %r, which is not on the screen" %
                                     (after, role, name))
            if index + 1 < len(heard):
                following = heard[index + 1][0]
                if following != node and not lies_within(following, node):
                    raise AssertionError("%s: a stray focus event announced the %s %r before the %s %r" %
                                         (after, role, name, heard[index + 1][1], heard[index + 1][2]))
            elif "focused" not in states:
                raise AssertionError("%s: the latest focus event announced the %s %r, which does not hold "
                                     "the focus" % (after, role, name))

    def landing_within(self, node):
        """A list that takes the focus tells it first and then the row (or a row's control) the keys are
        on: both are one landing, and the reader is left on the row. The row is taken when its event has
        come by the time the events settle; a check that needs it waits for it by name."""
        try:
            if node.role() not in VIEW_ROLES:
                return node
        except atspi.Gone:
            return node
        self.settle()
        now = self.focused()
        if now is not None and now != node and lies_within(now, node):
            return now
        return node

    def note_landing(self):
        """Checks a focus the app moved by itself since the last key, as a reader hears it, and leaves it
        in the walk's output: the Tab order read from the output goes on from there."""
        self.settle()
        self.check_focus_events("after " + self.last_label)
        now = self.focused()
        if now is not None and now != self.known:
            try:
                print("uiroad: (the app) -> %s %r" % (now.role(), now.name()))
                self.check_heard(now, "the app moved the focus")
            except atspi.Gone:
                return None
            self.known = now
        return now

    def key(self, name, moves=True, chord=None, what=None, deadline_s=20, held=None):
        """Sends a key (with a modifier held when `chord` names one; held down until `held` returns when
        it is given). When it `moves` the focus, waits for the focus to move and checks the node it
        reached; returns that node."""
        before_node = self.note_landing()
        before = Picture(self._grab(os.path.join(self.folder, "before.ppm"))) if moves else None
        label = what or (chord + "+" + name if chord else name)
        if chord:
            self.app.chord(chord, name)
        else:
            self.app.key(name, held=held)
        self.last_label = label
        if not moves:
            return None
        try:
            node = self.app.wait(lambda: (lambda now: now if now is not None and now != before_node else None)(
                self.focused()), "the focus to move on %s" % label, deadline_s=deadline_s)
        except AssertionError:
            # Tab walks the links of a text inside it before it leaves: the focus stays on the text.
            if before_node is not None and self.focused() == before_node and name == "Tab":
                raise StillInside(before_node) from None
            raise
        node = self.landing_within(node)
        self.moves += 1
        self.known = node
        # The walk as a reader hears it: the Tab order of each window, left in the test's output.
        print("uiroad: %s -> %s %r" % (label, node.role(), node.name()))
        self.check_heard(node, label)
        self.check_seen(node, before, label)
        return node

    def tab_round(self, limit=80):
        """Tabs once round the window, from the focused node until the focus is back on it; returns what
        each stop is heard as (role, name), in order."""
        start = self.note_landing()
        if start is None:
            raise AssertionError("no focus to start a Tab round from")
        home = (start.role(), start.name())
        met = []
        for _ in range(limit):
            try:
                node = self.key("Tab", deadline_s=8)
            except StillInside:
                continue
            heard = (node.role(), node.name())
            if node == start or heard == home:
                return met
            met.append(heard)
        raise AssertionError("Tab never came back round to %r; it met %r" % (home, met))

    def type(self, text):
        """Types text into the focused field as the keys would."""
        self.app.type(text)

    def tab_to(self, role, name=None, name_match=None, limit=60, backwards=False):
        """Tabs (or Shift+Tabs) until the focus is on a node of this role and name; each step is checked.
        Fails when the node is never reached: it has no keyboard path."""
        for _ in range(limit):
            node = self.note_landing()
            if node is not None and self.matches(node, role, name, name_match):
                return node
            try:
                self.key("Tab", chord="Shift_L" if backwards else None, deadline_s=8)
            except StillInside:
                continue
        raise AssertionError("%s never reached the %s %r" % ("Shift+Tab" if backwards else "Tab", role,
                                                               name or name_match))

    @staticmethod
    def matches(node, role, name=None, name_match=None):
        try:
            if node.role() != role:
                return False
            if name is not None and node.name() != name:
                return False
            return name_match is None or re.search(name_match, node.name() or "") is not None
        except atspi.Gone:
            return False

    def lands_on(self, role, name=None, name_match=None, deadline_s=45):
        """Waits until the focus is on a node of this role and name, moved there by the app."""
        self.app.wait(lambda: (lambda now: now if now is not None and self.matches(
            now, role, name, name_match) else None)(self.focused()),
            "the focus to land on the %s %r" % (role, name or name_match), deadline_s)
        return self.note_landing()
