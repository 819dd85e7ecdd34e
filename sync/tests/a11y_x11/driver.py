#!/usr/bin/python3
"""Works the running program through its accessibility tree, as a screen reader user would.

Controls are found by their accessible names (the texts a user sees, icon buttons by their
tooltips), pressed through the Action interface and typed into through EditableText. Every step
waits for the tree to show its effect. Each command prints one JSON line with what it read;
a step that cannot be done ends the script with status 1 and a message on standard error.

  import PATH...             Edit > Import, the paths typed into the file dialog, Open
  sync NAME...               the tool column's Smart Sync, until the track view shows every clip
  export XML|AAF NAME FOLDER the tool column's export form: file name, folder, Export, OK
  views NAME...              the media panel's rows, then the grid's tiles after the switch
  menu list|grid KEY NAME    a click on the row (or tile) NAME, then KEY (xdotool's name: Menu,
                             shift+F10): the context menu that comes up, its Set Offset pressed,
                             Frames 50 and Set in the dialog; the item's description after it
  alert TEXT PATH...         Edit > Import of the paths, until a node of role alert named TEXT
                             shows
  feedback COUNT             Help > Provide Feedback; "abc" typed into the description, the caret
                             put at its start, COUNT characters inserted at offset 3 as assistive
                             software inserts them; the field's text after it
  overlays NAME              from the focused row NAME, each overlay in turn (Set Offset from the
                             Menu key's popup, Sync Settings by Ctrl+S, Export XML by
                             Ctrl+Shift+X): where the focus is when it shows, after each of ten
                             Tabs, and after Escape, with the rows its list then names current
"""
import json
import subprocess
import sys
import time

import pyatspi
from gi.repository import Gio, GLib

PROGRAM = "velmora-tc-sync"
TIMEOUT = 60.0
# Roles of the controls a user works; each must have a name.
CONTROL_ROLES = {
    "push button", "toggle button", "check box", "radio button", "menu item", "list item", "text",
    "password text", "combo box", "slider", "spin button", "page tab", "dialog",
}


def fail(message):
    sys.stderr.write(message + "\n")
    sys.exit(1)


def pump():
    """Delivers the events that came in (popups and alerts are found by them: they are no
    children of the application's node)."""
    context = GLib.MainContext.default()
    while context.pending():
        context.iteration(False)


def wait(what, probe, timeout=TIMEOUT, seen=None):
    """The first true value of probe(); a busy machine may take long, so this polls. seen()
    tells what there was instead when the time is up."""
    end = time.monotonic() + timeout
    while True:
        pump()
        try:
            value = probe()
        except GLib.Error:
            value = None  # the node went away while it was read: read again
        if value:
            return value
        if time.monotonic() > end:
            fail("gave up waiting for " + what + (f"; seen: {seen()}" if seen else ""))
        time.sleep(0.1)


class Shown:
    """The nodes that said they became showing or focused, newest last, as a screen reader
    hears of them."""

    def __init__(self):
        self.nodes = []
        # What each said of itself when it was heard: a toast is gone a second later.
        self.heard = []
        pyatspi.Registry.registerEventListener(self._heard, "object:state-changed:showing",
                                               "object:state-changed:focused")
        # The program learns of the listener from the registry: give it the time to.
        end = time.monotonic() + 1.0
        while time.monotonic() < end:
            pump()
            time.sleep(0.05)

    def _heard(self, event):
        if event.detail1 != 1 or event.source is None:
            return
        self.nodes.append(event.source)
        try:
            self.heard.append({"name": event.source.name, "role": event.source.getRoleName(),
                               "showing": event.source.getState().contains(pyatspi.STATE_SHOWING)})
        except GLib.Error:
            pass  # gone already

    def find(self, test):
        for node in reversed(self.nodes):
            try:
                if test(node):
                    return node
            except GLib.Error:
                continue  # gone again
        return None


def description(node):
    """Read anew from the program on every call, not from a cache."""
    return accessibility_bus().call_sync(
        node.app.bus_name, node.path, "org.freedesktop.DBus.Properties", "Get",
        GLib.Variant("(ss)", ("org.a11y.atspi.Accessible", "Description")), GLib.VariantType("(v)"),
        Gio.DBusCallFlags.NO_AUTO_START, -1, None).unpack()[0]


def click(node):
    """A left click in the middle of the node, as a user makes it."""
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    subprocess.run(["xdotool", "mousemove", "--sync", str(box.x + box.width // 2), str(box.y + box.height // 2),
                    "click", "1"], check=True)


def application():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == PROGRAM:
            return app
    return None


def walk(node):
    yield node
    for index in range(node.childCount):
        child = node.getChildAtIndex(index)
        if child is not None:
            yield from walk(child)


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def find_all(root, name=None, role=None):
    return [node for node in walk(root)
            if (name is None or node.name == name) and (role is None or node.getRoleName() == role)
            and showing(node)]


def find(root, name, role, what=None):
    return wait(what or f"the {role} '{name}'", lambda: next(iter(find_all(root, name, role)), None))


def main_window():
    app = wait("the program on the accessibility bus", application)
    return wait("the main window", lambda: next(iter(find_all(app, "Velmora TC Sync", "frame")), None))


def dialogs(name=None):
    """Shown dialogs, in the main window or beside it (the file dialogs)."""
    return find_all(wait("the program on the accessibility bus", application), name, "dialog")


def actions(node):
    action = node.queryAction()
    return [action.getName(index) for index in range(action.nActions)]


_bus = None


def accessibility_bus():
    global _bus
    if _bus is None:
        session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        address = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None,
                                     GLib.VariantType("(s)"), Gio.DBusCallFlags.NONE, -1, None).unpack()[0]
        _bus = Gio.DBusConnection.new_for_address_sync(
            address,
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
            None, None)
    return _bus


def press(node, action="Press"):
    """Does the action without waiting for its answer: a menu item that opens a modal dialog
    answers only once the dialog has closed."""
    names = wait(f"'{action}' on '{node.name}'", lambda: action in actions(node) and actions(node))
    bus = accessibility_bus()
    bus.call(node.app.bus_name, node.path, "org.a11y.atspi.Action", "DoAction",
             GLib.Variant("(i)", (names.index(action),)), None, Gio.DBusCallFlags.NO_AUTO_START, -1,
             None, None)
    bus.flush_sync(None)


def type_text(node, text):
    node.queryEditableText().setTextContents(text)
    wait(f"'{text}' in '{node.name}'", lambda: node.queryText().getText(0, -1) == text)


def unnamed_controls(root):
    return [f"{node.getRoleName()} under '{node.parent.name}' ({node.parent.getRoleName()})"
            for node in walk(root)
            if node.getRoleName() in CONTROL_ROLES and not node.name and showing(node)]


def tool_column_button(name):
    """The tool column's button of that name (the track panel has a Smart Sync of its own)."""
    def probe():
        for node in find_all(main_window(), name, "push button"):
            siblings = [node.parent.getChildAtIndex(i).name for i in range(node.parent.childCount)]
            if "TC Only" in siblings or "AAF" in siblings:
                return node
        return None
    return wait(f"the tool column's '{name}'", probe)


def list_rows():
    lists = [node for node in find_all(main_window(), role="list")
             if any(child.getRoleName() == "list item" for child in node)]
    # Rows below the fold are in the tree too, though not showing.
    return sorted(child.name for node in lists for child in node if child.getRoleName() == "list item")


def choose_in_import_dialog(paths):
    # Edit > Import, the paths typed into the file dialog, Open.
    edit = find(main_window(), "Edit", "menu item")
    item = wait("Import in the Edit menu",
                lambda: next((node for node in walk(edit) if node.name == "Import"), None))
    press(item)
    dialog = wait("the dialog 'Open file'", lambda: next(iter(dialogs("Open file")), None))
    type_text(find(dialog, "File name:", "text"), " ".join(f'"{path}"' for path in paths))
    press(find(dialog, "Open", "push button"))


def command_import(paths):
    choose_in_import_dialog(paths)
    wait("the file dialog to close", lambda: not dialogs("Open file"))
    names = sorted(path.rsplit("/", 1)[-1] for path in paths)
    rows = wait("a row for every file", lambda: list_rows() == names and list_rows(), seen=list_rows)
    wait("the import to end", lambda: not dialogs())
    print(json.dumps({"rows": rows}))


def command_sync(names):
    press(tool_column_button("Smart Sync"))
    clips = wait("a clip on the tracks for every file",
                 lambda: sorted({node.name for node in find_all(main_window(), role="frame")} & set(names))
                 == sorted(names) and sorted(names))
    print(json.dumps({"clips": clips, "unnamed": unnamed_controls(main_window())}))


def command_export(kind, name, folder):
    press(tool_column_button(kind))
    title = "Export " + kind
    form = wait(f"the form '{title}'", lambda: next(iter(dialogs(title)), None))
    unnamed = unnamed_controls(form)
    type_text(find(form, "File name", "text"), name)
    press(find(form, "Where", "push button"))
    chooser = wait("the folder chooser", lambda: next(iter(dialogs("select an export location")), None))
    type_text(find(chooser, "Directory:", "text"), folder)
    press(find(chooser, "Choose", "push button"))
    wait("the folder chooser to close", lambda: not dialogs("select an export location"))
    press(find(form, "Export", "push button"))

    def finished():
        for dialog in dialogs(title):
            if dialog.path == form.path:
                continue
            bar = find_all(dialog, "Export progress", "progress bar")
            if bar and bar[0].queryValue().currentValue >= bar[0].queryValue().maximumValue:
                return dialog
        return None
    progress = wait("the export to finish", finished)
    unnamed += unnamed_controls(progress)
    texts = [node.name for node in find_all(progress, role="label")]
    press(find(progress, "OK", "push button"))
    wait("every dialog to close", lambda: not dialogs())
    print(json.dumps({"texts": texts, "unnamed": unnamed}))


def command_views(names):
    window = main_window()
    names = sorted(names)
    rows = wait("a row for every file", lambda: list_rows() == names and list_rows())
    buttons = sorted(node.name for node in find_all(window, role="push button"))
    unnamed = unnamed_controls(window)
    press(find(window, "Switch to Grid View", "push button"))

    def tiles():
        found = sorted(node.name for node in find_all(window, role="filler") if node.name in names)
        return not list_rows() and found == names and found
    grid = wait("a tile for every file", tiles)
    unnamed += unnamed_controls(window)
    print(json.dumps({"rows": rows, "tiles": grid, "buttons": buttons, "unnamed": unnamed}))


def menu_rows(menu):
    return [menu.getChildAtIndex(i).name for i in range(menu.childCount)]


def command_menu(mode, key, name):
    shown = Shown()
    window = main_window()
    if mode == "grid":
        press(find(window, "Switch to Grid View", "push button"))
        item = find(window, name, "filler", f"the tile '{name}'")
    else:
        item = wait(f"the row '{name}'", lambda: next((node for node in find_all(window, name, "list item")), None))
    click(item)
    subprocess.run(["xdotool", "key", key], check=True)

    def popup():
        def is_menu(node):
            if node.getRoleName() in ("popup menu", "menu"):
                return {"Set Offset", "Show Info"} <= set(menu_rows(node))
            return False
        found = shown.find(is_menu)
        if found is None:
            # The current row of a menu opened from the keyboard says it is focused.
            row = shown.find(lambda node: node.getRoleName() == "menu item" and is_menu(node.parent))
            found = row.parent if row is not None else None
        return found
    menu = wait("a popup with 'Set Offset' and 'Show Info'", popup)
    rows = menu_rows(menu)
    press(next(menu.getChildAtIndex(i) for i in range(menu.childCount)
               if menu.getChildAtIndex(i).name == "Set Offset"))
    dialog = wait("the dialog 'Set Offset'", lambda: next(iter(dialogs("Set Offset")), None),
                  seen=lambda: [node.name for node in dialogs()])
    frames = find(dialog, "Frames", "check box")
    if not frames.getState().contains(pyatspi.STATE_CHECKED):
        press(frames, next(a for a in actions(frames) if a in ("Toggle", "Press")))
    box = wait("the frames box to take a value",
                lambda: next((node for node in find_all(dialog, role="spin button")
                              if node.getState().contains(pyatspi.STATE_ENABLED)), None))
    box.queryValue().currentValue = 50
    wait("50 in the frames box", lambda: box.queryValue().currentValue == 50)
    press(find(dialog, "Set", "push button"))
    wait("the dialog to close", lambda: not dialogs("Set Offset"))
    role = "filler" if mode == "grid" else "list item"
    text = wait("the offset in the item's description",
                lambda: next((description(node) for node in find_all(window, name, role)
                              if "+50 Frames" in description(node)), None),
                seen=lambda: [description(node) for node in find_all(window, name, role)])
    print(json.dumps({"popup": rows, "description": text}))


class Focus:
    """The nodes that said they took the focus, newest last."""

    def __init__(self):
        self.nodes = []
        pyatspi.Registry.registerEventListener(self._heard, "object:state-changed:focused")
        end = time.monotonic() + 1.0
        while time.monotonic() < end:
            pump()
            time.sleep(0.05)

    def _heard(self, event):
        if event.detail1 == 1 and event.source is not None:
            self.nodes.append(event.source)

    def last(self):
        return self.nodes[-1] if self.nodes else None


def inside(node, root):
    while node is not None:
        if node.path == root.path:
            return True
        node = node.parent
    return False


def label(node):
    return f"{node.getRoleName()} '{node.name}'"


def current_rows(row):
    """The rows of row's list that the list names current (focused)."""
    return [label(node) for node in row.parent
            if node.getRoleName() == "list item" and node.getState().contains(pyatspi.STATE_FOCUSED)]


def keyboard_in_overlay(focus, what, open_it, find_dialog, before, row):
    """Opens the overlay, then reads where the focus is: when it shows, after each of ten Tabs,
    and once Escape has closed it, with the list's current rows then."""
    open_it()
    dialog = wait(f"the overlay '{what}'", find_dialog, seen=lambda: [node.name for node in dialogs()])
    # Labels are read at once: the overlay's nodes are gone once it has closed.
    first = label(wait(f"the focus inside '{what}'", lambda: focus.last() is not None
                       and inside(focus.last(), dialog) and focus.last(),
                       seen=lambda: label(focus.last()) if focus.last() else None))
    tabs = []
    for _ in range(10):
        heard = len(focus.nodes)
        subprocess.run(["xdotool", "key", "Tab"], check=True)
        node = wait("the focus to move on Tab", lambda: len(focus.nodes) > heard and focus.last())
        tabs.append({"control": label(node), "inside": inside(node, dialog)})
    subprocess.run(["xdotool", "key", "Escape"], check=True)
    wait(f"'{what}' to close on Escape", lambda: not any(node.path == dialog.path for node in dialogs()))
    back = wait("the focus to come back", lambda: focus.last() is not None and focus.last().path == before.path
                and focus.last(), seen=lambda: label(focus.last()))
    return {"overlay": what, "first": first, "tabs": tabs, "back": label(back), "current": current_rows(row)}


def command_overlays(name):
    focus = Focus()
    window = main_window()
    row = wait(f"the row '{name}'", lambda: next((node for node in find_all(window, name, "list item")), None))
    click(row)
    # The row itself, or the list that holds it and names it as its current row.
    before = wait("the focus on the row", lambda: focus.last() is not None
                  and (focus.last().path == row.path or inside(row, focus.last())) and focus.last(),
                  seen=lambda: label(focus.last()) if focus.last() else None)
    current = current_rows(row)
    reports = []

    def set_offset():
        subprocess.run(["xdotool", "key", "Menu"], check=True)
        menu = wait("the file menu", lambda: next((node.parent for node in reversed(focus.nodes)
                                                  if node.getRoleName() == "menu item"
                                                  and "Set Offset" in menu_rows(node.parent)), None))
        press(next(menu.getChildAtIndex(i) for i in range(menu.childCount)
                   if menu.getChildAtIndex(i).name == "Set Offset"))
    reports.append(keyboard_in_overlay(focus, "Set Offset", set_offset,
                                       lambda: next(iter(dialogs("Set Offset")), None), before, row))

    def settings():
        for node in dialogs():
            if find_all(node, "Sync Setting", "radio button") or find_all(node, "Sync Setting", "page tab"):
                return node
        return None
    reports.append(keyboard_in_overlay(focus, "Sync Settings",
                                       lambda: subprocess.run(["xdotool", "key", "ctrl+s"], check=True),
                                       settings, before, row))
    reports.append(keyboard_in_overlay(focus, "Export XML",
                                       lambda: subprocess.run(["xdotool", "key", "ctrl+shift+x"], check=True),
                                       lambda: next(iter(dialogs("Export XML")), None), before, row))
    print(json.dumps({"row": label(before), "current": current, "overlays": reports}))


def command_alert(text, paths):
    shown = Shown()
    choose_in_import_dialog(paths)

    # The toast and its label both carry the text; the alert is the one a screen reader speaks.
    found = wait(f"an alert '{text}'",
                 lambda: next((node for node in shown.heard if node["name"] == text and node["role"] == "alert"), None),
                 seen=lambda: [(node["name"], node["role"]) for node in shown.heard])
    wait("the import to end", lambda: not dialogs())
    found["rows"] = list_rows()
    print(json.dumps(found))


def command_feedback(count):
    window = main_window()
    help_menu = find(window, "Help", "menu item")
    item = wait("Provide Feedback in the Help menu",
                lambda: next((node for node in walk(help_menu) if node.name == "Provide Feedback"), None))
    press(item)
    app = wait("the program on the accessibility bus", application)
    field = find(app, "Problem description", "text")
    click(field)
    wait("the description to take the focus", lambda: field.getState().contains(pyatspi.STATE_FOCUSED))
    subprocess.run(["xdotool", "type", "--delay", "50", "abc"], check=True)
    text = field.queryText()
    wait("'abc' in the description", lambda: text.getText(0, -1) == "abc")
    text.setCaretOffset(0)
    wait("the caret at the start", lambda: text.caretOffset == 0)
    # Letters only: the length AT-SPI passes along is counted in UTF-16 units by the program's
    # toolkit, so a character outside the Basic Multilingual Plane would shorten the insert.
    inserted = "".join(chr(ord("a") + i % 26) for i in range(count))
    field.queryEditableText().insertText(3, inserted, len(inserted))
    # The program answers after the insert: its field, read anew, holds more than "abc".
    content = wait("the insert to reach the description", lambda: (lambda read: read != "abc" and read)(
        text.getText(0, -1)))
    print(json.dumps({"length": len(content), "start": content[:3], "kept": content[3:] == inserted[:len(content) - 3],
                      "caret": text.caretOffset}))


def main(argv):
    if len(argv) < 2:
        fail(__doc__)
    command, arguments = argv[1], argv[2:]
    if command == "import" and arguments:
        command_import(arguments)
    elif command == "sync" and arguments:
        command_sync(arguments)
    elif command == "export" and len(arguments) == 3 and arguments[0] in ("XML", "AAF"):
        command_export(*arguments)
    elif command == "views" and arguments:
        command_views(arguments)
    elif command == "menu" and len(arguments) == 3 and arguments[0] in ("list", "grid"):
        command_menu(*arguments)
    elif command == "overlays" and len(arguments) == 1:
        command_overlays(arguments[0])
    elif command == "alert" and len(arguments) >= 2:
        command_alert(arguments[0], arguments[1:])
    elif command == "feedback" and len(arguments) == 1:
        command_feedback(int(arguments[0]))
    else:
        fail(__doc__)


if __name__ == "__main__":
    main(sys.argv)
