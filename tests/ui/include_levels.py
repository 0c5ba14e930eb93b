#!/usr/bin/env python3
"""Keeps the includes inside src/ui pointing one way: a file includes files of
its own level or below, never above. Every file of the folder has a level, so
a new one is placed on purpose.

    include_levels.py UI_FOLDER     checks the folder
    include_levels.py --self-test   checks that the check catches what it should
"""
import re
import shutil
import sys
import tempfile
from pathlib import Path

# Lowest first. A file's level is its stem's (x.h and x.cpp alike).
LEVELS = [
    ("helpers and the parts the windows are given", [
        "background_job", "history_output", "history_views", "indicator", "large_text_view",
        "layout_fonts", "operator_dialogs", "picker", "station_icon", "twips", "unit_text",
        "window_context", "window_helpers", "window_places", "workspace_arrange",
    ]),
    ("windows", [
        "document_print", "frm_alarms", "frm_document", "frm_history", "frm_logo", "frm_remote",
        "frm_set_td", "frm_setting", "frm_status",
    ]),
    ("the window set, the text windows' actions, menus and status bar", [
        "document_actions", "main_menus", "status_panels", "unit_windows", "window_set",
    ]),
    ("the main window", ["mdimain"]),
]

# "ui/x.h", or "x.h" beside the file: other folders' headers are not this check's.
INCLUDE = re.compile(r'^\s*#\s*include\s+"(ui/)?([^"/]+)\.h"', re.MULTILINE)


def level_of():
    levels = {}
    for rank, (_, stems) in enumerate(LEVELS):
        for stem in stems:
            levels[stem] = rank
    return levels


def problems(folder: Path):
    levels = level_of()
    found = []
    for source in sorted(list(folder.glob("*.h")) + list(folder.glob("*.cpp"))):
        stem = source.stem
        if stem not in levels:
            found.append(f"{source.name}: has no level; give it one in {Path(__file__).name}")
            continue
        text = source.read_text(encoding="utf-8", errors="replace")
        for prefix, included in INCLUDE.findall(text):
            if not prefix and not (folder / f"{included}.h").exists():
                continue
            if included not in levels:
                found.append(f"{source.name}: includes ui/{included}.h, which has no level")
            elif levels[included] > levels[stem]:
                found.append(f"{source.name} ({LEVELS[levels[stem]][0]}) includes ui/{included}.h "
                             f"({LEVELS[levels[included]][0]}), a level above it")
    return found


def self_test(folder: Path):
    # Each case changes a copy of the folder; whether the check must object.
    cases = [
        ("as it is", None, None, False),
        ("a window includes the main window", "frm_remote.cpp", '#include "ui/mdimain.h"\n', True),
        ("a helper's header includes a window", "picker.h", '#include "ui/frm_status.h"\n', True),
        ("a window includes the main window beside it", "frm_setting.cpp", '#include "mdimain.h"\n', True),
        ("a window includes one of its own level", "frm_logo.cpp", '#include "ui/frm_document.h"\n', False),
        ("the main window includes a helper", "mdimain.cpp", '#include  "ui/twips.h"\n', False),
        ("a file with no level", "new_panel.cpp", '#include "ui/twips.h"\n', True),
    ]
    failed = 0
    for name, file, line, objects in cases:
        with tempfile.TemporaryDirectory() as temp:
            copy = Path(temp) / "ui"
            copy.mkdir()
            for source in list(folder.glob("*.h")) + list(folder.glob("*.cpp")):
                shutil.copy(source, copy)
            if file is not None:
                target = copy / file
                before = target.read_text(encoding="utf-8") if target.exists() else ""
                target.write_text(before + line, encoding="utf-8")
            found = problems(copy)
        if bool(found) != objects:
            failed += 1
            print(f"FAIL {name}: {'no objection' if not found else found}")
    return failed


def main(argv):
    here = Path(__file__).resolve().parent
    if len(argv) == 2 and argv[1] == "--self-test":
        return 1 if self_test(here.parent.parent / "src" / "ui") else 0
    if len(argv) != 2:
        print(__doc__)
        return 2
    found = problems(Path(argv[1]))
    for problem in found:
        print(problem)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
