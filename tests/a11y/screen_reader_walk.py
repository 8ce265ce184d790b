"""Drives Tarvex through its accessibility tree, as a screen reader user would: picks RQ8A in the
model dialog, selects the "Adjust value" page tab, presses Upload against the meter stand-in and
reads each factor edit by its label; then selects the "Threshold" page tab, presses Upload there,
moves into the grid and reads its current cell: its text, row and column; then reads the window's
status line: the model, the meter's port, the meter (a stand-in's pseudo-terminal tells none) and
that the link is idle. Exits non-zero on the first thing it cannot find or read."""
import sys
import time

import pyatspi

EXPECTED = {  # what the RQ8A stand-in holds, as the page shows it
    "ONU:1310nm(CW)": "0.26",
    "ONU:1310nm": "0.50",
    "OLT:1490nm": "-0.31",
    "VIDEO:1550nm": "1.50",
}


def wait_for(what, find, limit=60.0):
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        found = find()
        if found:
            return found
        time.sleep(0.2)
    sys.exit(f"not found: {what}")


def application():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name in ("tarvex", "Tarvex"):
            return app
    return None


def descendant(root, role, name):
    return pyatspi.findDescendant(
        root, lambda node: node is not None and node.getRole() == role and node.name == name)


def press(node):
    actions = node.queryAction()
    for i in range(actions.nActions):
        if actions.getName(i).lower() in ("press", "click", "toggle"):
            actions.doAction(i)
            return
    sys.exit(f"{node.name} has no press action")


def text_of(node):
    text = node.queryText()
    return text.getText(0, text.characterCount)


def select_page(app, caption):
    tab = wait_for(f"the {caption} page tab",
                   lambda: descendant(app, pyatspi.ROLE_PAGE_TAB, caption))
    press(tab)
    wait_for(f"the {caption} page selected",
             lambda: tab.getState().contains(pyatspi.STATE_SELECTED))


def read_factors(app):
    select_page(app, "Adjust value")
    # The table pages have Upload buttons too: take the one on the page of the factors.
    factors = wait_for("the Adjust Factor group",
                       lambda: descendant(app, pyatspi.ROLE_PANEL, "Adjust Factor"))
    page = factors.parent
    press(wait_for("Upload", lambda: descendant(page, pyatspi.ROLE_PUSH_BUTTON, "Upload")))
    for label, value in EXPECTED.items():
        edit = wait_for(f"the edit named {label}",
                        lambda: descendant(app, pyatspi.ROLE_TEXT, label))
        wait_for(f"{label} showing {value}", lambda: text_of(edit) == value)
        print(f"{label}: {text_of(edit)}")


def current_cell(grid):
    """The grid's current cell as (name, description), or None while it has none."""
    cell = grid.getChildAtIndex(0)
    if cell is None or cell.getRole() != pyatspi.ROLE_TABLE_CELL:
        return None
    return cell.name, cell.description


def read_threshold_grid(app):
    select_page(app, "Threshold")
    grid = wait_for("the threshold grid",
                    lambda: pyatspi.findDescendant(
                        app, lambda node: node is not None and node.getRole() == pyatspi.ROLE_TABLE
                        and node.getState().contains(pyatspi.STATE_SHOWING)))
    page = grid.parent
    press(wait_for("Upload", lambda: descendant(page, pyatspi.ROLE_PUSH_BUTTON, "Upload")))
    grid.queryComponent().grabFocus()
    first = wait_for("the current cell of the uploaded table",
                     lambda: (lambda cell: cell if cell and cell[0] else None)(current_cell(grid)))
    print(f"current cell: {first[0]} ({first[1]})")
    if first != ("Pon", "Row 1, Name"):  # the first row's name in the RQ8A stand-in
        sys.exit(f"the current cell is not the first row's name: {first}")


def read_status_line(app):
    """The status bar says the whole line in its description and each part in a label of its own."""
    bar = wait_for("the status line", lambda: pyatspi.findDescendant(
        app, lambda node: node is not None and node.getRole() == pyatspi.ROLE_STATUS_BAR))
    def ended():
        line = bar.description
        return line if "; Port: /dev/" in line and line.endswith("; Idle") else None

    line = wait_for("the status line saying the upload ended on the meter's port", ended)
    print(f"status line: {line}")
    parts = line.split("; ")
    if parts[0] != "Model: RQ8A" or not parts[1].startswith("Port: /dev/") \
            or parts[2] != "Meter: none":
        sys.exit(f"the status line does not name the model, port and meter: {line}")
    labels = [bar.getChildAtIndex(i) for i in range(bar.childCount)]
    said = [label.name for label in labels
            if label is not None and label.getState().contains(pyatspi.STATE_SHOWING)]
    if said != parts:
        sys.exit(f"the status line's parts read {said}, its description {parts}")


def main():
    app = wait_for("the Tarvex application", application)
    rq8a = wait_for("the RQ8A choice",
                    lambda: descendant(app, pyatspi.ROLE_RADIO_BUTTON, "RQ8A"))
    press(rq8a)
    press(wait_for("OK", lambda: descendant(app, pyatspi.ROLE_PUSH_BUTTON, "OK")))
    read_factors(app)
    read_threshold_grid(app)
    read_status_line(app)


if __name__ == "__main__":
    main()
