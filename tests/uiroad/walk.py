"""The accessibility walk of one window, as a screen reader user meets it: every focusable node has a
name and a role that says what it is, and every node that acts can be reached from the keyboard."""

import atspi

# Roles that act when used: each needs a keyboard path.
ACTING_ROLES = {"push button", "check box", "radio button", "toggle button", "menu item", "combo box",
                "link", "page tab", "slider", "spin button", "text", "entry", "password text",
                "list item", "table cell", "tree item"}
# Rows of an item view are reached through their view: it takes focus and the arrows move along it.
ITEM_ROLES = {"list item", "table cell", "tree item"}
ITEM_VIEWS = {"list", "list box", "table", "tree", "tree table"}
# Containers whose name a screen reader does not need (their rows carry the names).
UNNAMED_CONTAINERS = {"scroll pane"}
VAGUE_ROLES = {"unknown", "invalid", "filler", "panel", "redundant object"}


def faults(window):
    found = []
    stack = [(window, False)]
    while stack:
        node, in_focusable_view = stack.pop()
        try:
            if node is not window and "showing" not in node.states():
                continue
            role = node.role()
            states = node.states()
            name = node.name()
            focusable = "focusable" in states
            if focusable and not name.strip() and role not in UNNAMED_CONTAINERS:
                found.append("a focusable %s without a name" % role)
            if focusable and role in VAGUE_ROLES:
                found.append("the focusable node %r has the role %r, which says nothing of what it does" %
                             (name, role))
            if role in ACTING_ROLES and not focusable and "enabled" in states:
                reached = role in ITEM_ROLES and in_focusable_view
                if not reached and atspi.ACTION in node.interfaces() and node.actions():
                    found.append("the %s %r acts but takes no focus" % (role, name))
            view = in_focusable_view or (role in ITEM_VIEWS and focusable)
            stack.extend((child, view) for child in reversed(node.children()))
        except atspi.Gone:
            continue
    return found
