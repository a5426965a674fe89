#!/usr/bin/env python3
"""Draws the program's own icon set: simple line glyphs as SVG and the
application icon as PNG in several sizes. Run it to regenerate
src/quobit/ui/widgets/images; the output is committed."""

import os
import struct
import sys
import zlib

NAMES = """account-settings action action-16 action-add action-filled action-filled-16
action-filled-blue action-filled-blue-16 actions add add-16 auto-awesome-blue auto-awesome-blue-16
check circle-filled clear-all close copy copy-16 cut cut-16 delete delete-16 delete-trash
delete-trash-16 document document-16 document-add document-add-16 document-delete
document-delete-16 document-download document-download-16 document-edit document-edit-16
document-export document-export-16 document-off document-upload document-upload-16 dot-filled
down down-16 download download-16 edit edit-16 edit-arrow-up-blue edit-arrow-up-blue-16 edit-off
error-48 error-fill-48 google hide hide-16 info info-48 info-fill-48 left-panel-open
library-add-blue login-16 logout paste paste-16 person person-add-16 playlist-remove question-48
question-fill-48 redo redo-16 remove remove-16 reset-settings-blue right-panel-open save save-16
select-all select-all-16 send settings spell-check-blue spell-check-blue-16 undo undo-16 up up-16
upload upload-16 visibility visibility-off warning-48 warning-fill-48""".split()

GREY = "#5f6368"
BLUE = "#1a73e8"
RED = "#d93025"
AMBER = "#f29900"

# Glyphs on a 24 x 24 grid, stroked lines unless noted.
PAGE = "M6 3h8l4 4v14H6z M14 3v4h4"
GLYPHS = {
    "add": "M12 5v14 M5 12h14",
    "remove": "M5 12h14",
    "close": "M6 6l12 12 M18 6L6 18",
    "check": "M5 12l5 5 9-10",
    "up": "M12 19V5 M6 11l6-6 6 6",
    "down": "M12 5v14 M6 13l6 6 6-6",
    "undo": "M9 7L4 12l5 5 M4 12h10a5 5 0 0 1 0 10h-2",
    "redo": "M15 7l5 5-5 5 M20 12H10a5 5 0 0 0 0 10h2",
    "copy": "M8 8h11v13H8z M5 16V3h11",
    "cut": "M6 18a2 2 0 1 0 0.1 0 M18 18a2 2 0 1 0 0.1 0 M8 16L18 4 M16 16L6 4",
    "paste": "M6 5h12v16H6z M9 3h6v4H9z",
    "delete": "M5 7h14 M9 7V4h6v3 M7 7l1 14h8l1-14",
    "save": "M5 4h11l3 3v13H5z M8 4v5h7V4 M8 20v-6h8v6",
    "edit": "M4 20h4L19 9l-4-4L4 16z",
    "select-all": "M4 4h16v16H4z M8 8h8v8H8z",
    "upload": "M12 16V4 M7 9l5-5 5 5 M4 20h16",
    "download": "M12 4v12 M7 11l5 5 5-5 M4 20h16",
    "settings": "M12 9a3 3 0 1 0 0.1 0 M12 2v3 M12 19v3 M2 12h3 M19 12h3 M5 5l2 2 M17 17l2 2 M5 19l2-2 M17 7l2-2",
    "person": "M12 4a4 4 0 1 0 0.1 0 M4 21c0-5 4-7 8-7s8 2 8 7",
    "send": "M3 20l18-8L3 4l2 8z M5 12h8",
    "visibility": "M2 12c3-6 17-6 20 0c-3 6-17 6-20 0z M12 10a2 2 0 1 0 0.1 0",
    "hide": "M2 12c3-6 17-6 20 0c-3 6-17 6-20 0z M4 4l16 16",
    "logout": "M14 4H5v16h9 M10 12h11 M17 8l4 4-4 4",
    "login": "M10 4h9v16h-9 M3 12h11 M10 8l4 4-4 4",
    "panel-left": "M3 4h18v16H3z M9 4v16",
    "panel-right": "M3 4h18v16H3z M15 4v16",
    "list": "M4 6h16 M4 12h16 M4 18h10",
    "sparkle": "M12 3l2 6 6 2-6 2-2 6-2-6-6-2 6-2z",
    "action": "M13 2L5 14h6l-1 8 8-12h-6z",
    "spell": "M4 16l4-11 4 11 M5.5 12h5 M13 15l3 3 6-7",
}


def glyph_for(name):
    base = name
    for suffix in ("-16", "-48"):
        if base.endswith(suffix):
            base = base[: -len(suffix)]
    base = base.replace("-blue", "").replace("-filled", "").replace("-fill", "")
    extra = ""
    if base.startswith("document"):
        extra = {
            "document-add": "M9 14h6 M12 11v6",
            "document-delete": "M9 14h6",
            "document-download": "M12 10v7 M9 14l3 3 3-3",
            "document-upload": "M12 17v-7 M9 13l3-3 3 3",
            "document-export": "M9 14h6 M13 12l2 2-2 2",
            "document-edit": "M9 17l5-5 1 1-5 5z",
            "document-off": "M4 3l16 18",
        }.get(base, "M9 12h6 M9 16h6")
        return PAGE + " " + extra
    aliases = {
        "action-add": GLYPHS["action"] + " M17 18h6 M20 15v6",
        "actions": GLYPHS["action"] + " M19 4v8",
        "account-settings": GLYPHS["person"],
        "auto-awesome": GLYPHS["sparkle"],
        "clear-all": "M6 7h14 M4 12h14 M2 17h14",
        "delete-trash": GLYPHS["delete"] + " M10 10v8 M14 10v8",
        "edit-arrow-up": GLYPHS["edit"] + " M20 21v-6 M17 18l3-3 3 3",
        "edit-off": GLYPHS["edit"] + " M3 3l18 18",
        "left-panel-open": GLYPHS["panel-left"],
        "right-panel-open": GLYPHS["panel-right"],
        "library-add": "M7 3h14v14H7z M3 7v14h14 M14 6v8 M10 10h8",
        "person-add": GLYPHS["person"] + " M18 8h6 M21 5v6",
        "playlist-remove": GLYPHS["list"] + " M16 15l5 5 M21 15l-5 5",
        "reset-settings": "M4 12a8 8 0 1 0 3-6 M4 3v5h5",
        "spell-check": GLYPHS["spell"],
        "visibility-off": GLYPHS["hide"],
        "login": GLYPHS["login"],
        "info": "M12 3a9 9 0 1 0 0.1 0 M12 11v6 M12 7v0.1",
    }
    if base in aliases:
        return aliases[base]
    return GLYPHS.get(base)


def svg(name):
    size = 16 if name.endswith("-16") else (48 if name.endswith("-48") else 24)
    colour = BLUE if "blue" in name else GREY
    head = f'<svg xmlns="http://www.w3.org/2000/svg" width="{size}" height="{size}" viewBox="0 0 24 24">'
    stroke = f'fill="none" stroke="{colour}" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"'
    if name.endswith("-48"):
        kind = name.split("-")[0]
        colour = {"error": RED, "warning": AMBER}.get(kind, BLUE)
        filled = "-fill-" in name
        mark = {"error": "M12 7v6 M12 17v0.1", "warning": "M12 8v5 M12 17v0.1",
                "info": "M12 11v6 M12 7v0.1", "question": "M9 9a3 3 0 1 1 4 3c-1 .5-1 1-1 2 M12 17v0.1"}[kind]
        ink = "#ffffff" if filled else colour
        shape = ('<path d="M12 3l10 18H2z"' if kind == "warning" else '<circle cx="12" cy="12" r="10"')
        body = (f'{shape} fill="{colour}"/>' if filled else
                f'{shape} fill="none" stroke="{colour}" stroke-width="2" stroke-linejoin="round"/>')
        return (head + body + f'<path d="{mark}" fill="none" stroke="{ink}" stroke-width="2" '
                'stroke-linecap="round"/></svg>\n')
    if name in ("circle-filled", "dot-filled"):
        r = 8 if name == "circle-filled" else 4
        return head + f'<circle cx="12" cy="12" r="{r}" fill="{colour}"/></svg>\n'
    if name == "google":
        # A neutral mark for signing in with another account: a ring with a bar.
        return (head + f'<circle cx="12" cy="12" r="8" {stroke}/><path d="M12 12h8" {stroke}/></svg>\n')
    path = glyph_for(name)
    if path is None:
        raise SystemExit(f"no glyph for {name}")
    if "-filled" in name:
        return head + f'<path d="{path}" fill="{colour}" stroke="{colour}" stroke-width="1" ' \
            'stroke-linejoin="round"/></svg>\n'
    return head + f'<path d="{path}" {stroke}/></svg>\n'


def png(size, colour):
    """A rounded square in `colour` with a white ring, 4 x 4 supersampled."""
    ss = 4
    n = size * ss
    radius = n * 0.22
    rows = []
    cx = cy = n / 2
    for y in range(size):
        row = bytearray([0])
        for x in range(size):
            cover = ring = 0
            for sy in range(ss):
                for sx in range(ss):
                    px = x * ss + sx + 0.5
                    py = y * ss + sy + 0.5
                    dx = max(abs(px - cx) - (n / 2 - radius), 0)
                    dy = max(abs(py - cy) - (n / 2 - radius), 0)
                    if dx * dx + dy * dy <= radius * radius:
                        cover += 1
                        d = ((px - cx) ** 2 + (py - cy) ** 2) ** 0.5
                        if n * 0.2 <= d <= n * 0.32:
                            ring += 1
            total = ss * ss
            if cover == 0:
                row += bytes(4)
                continue
            w = ring / cover
            rgb = [round(c * (1 - w) + 255 * w) for c in colour]
            row += bytes(rgb + [round(255 * cover / total)])
        rows.append(bytes(row))
    raw = zlib.compress(b"".join(rows), 9)

    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", raw) + chunk(b"IEND", b"")


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "src", "quobit", "ui",
                                                                "widgets", "images")
    os.makedirs(out, exist_ok=True)
    assert len(NAMES) == 93, len(NAMES)
    for name in NAMES:
        with open(os.path.join(out, name + ".svg"), "w") as f:
            f.write(svg(name))
    coloured = (26, 115, 232)
    with open(os.path.join(out, "icon-colored.png"), "wb") as f:
        f.write(png(256, coloured))
    for n in (16, 22, 24, 32, 48, 64, 128, 256):
        with open(os.path.join(out, f"icon-colored-{n}.png"), "wb") as f:
            f.write(png(n, coloured))
    for n in (16, 22, 24, 32, 48):
        with open(os.path.join(out, f"app-icon-blue-{n}.png"), "wb") as f:
            f.write(png(n, (21, 101, 192)))
    names = sorted(os.listdir(out))
    with open(os.path.join(out, "..", "images.qrc"), "w") as f:
        f.write("<RCC>\n  <qresource prefix=\"/\">\n")
        for name in names:
            f.write(f"    <file>images/{name}</file>\n")
        f.write("  </qresource>\n</RCC>\n")


if __name__ == "__main__":
    main()
