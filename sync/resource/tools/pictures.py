#!/usr/bin/env python3
"""Draws the program's pictures as SVG: every image and icon of the resource bundle.

Usage: pictures.py OUT_DIR
Writes OUT_DIR/<name>.svg for each picture and OUT_DIR/manifest.txt with lines
"<name> <png|svg|ico> <width> <height>"; the picture maker turns png and ico entries into
rasters. Everything here is our own drawing, made of simple shapes.
"""
import os
import sys

AMBER = "#ffbf00"
WHITE = "#ffffff"
GREY = "#8a8d93"
PLAYHEAD_GREY = "#595959"
DARK = "#1f2126"
PANEL = "#2b2e35"
RED = "#f0564a"
GREEN = "#35c37a"
BLUE = "#3d8bfd"


def svg(width, height, body):
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">%s</svg>\n'
            % (width, height, width, height, body))


def scaled(size, body):
    """A glyph drawn on a 24-unit grid, scaled into a square of `size` pixels."""
    return '<g transform="scale(%g)">%s</g>' % (size / 24.0, body)


def stroke(color, width=2):
    return 'fill="none" stroke="%s" stroke-width="%g" stroke-linecap="round" stroke-linejoin="round"' % (color, width)


GLYPHS = {
    "play": lambda c: '<path d="M8 5 L19 12 L8 19 Z" fill="%s"/>' % c,
    "stop": lambda c: '<rect x="6" y="6" width="12" height="12" rx="1.5" fill="%s"/>' % c,
    "backward": lambda c: '<path d="M12 6 L4 12 L12 18 Z M20 6 L12 12 L20 18 Z" fill="%s"/>' % c,
    "speed": lambda c: '<path d="M4 16 A8 8 0 1 1 20 16" %s/><path d="M12 16 L16 9" %s/>' % (stroke(c), stroke(c)),
    "full": lambda c: '<path d="M4 9 V4 H9 M15 4 H20 V9 M20 15 V20 H15 M9 20 H4 V15" %s/>' % stroke(c),
    "voice": lambda c: ('<path d="M4 9 H8 L13 5 V19 L8 15 H4 Z" fill="%s"/>'
                        '<path d="M16 9 A4 4 0 0 1 16 15 M18 6 A8 8 0 0 1 18 18" %s/>' % (c, stroke(c, 1.6))),
    "voice_no": lambda c: ('<path d="M4 9 H8 L13 5 V19 L8 15 H4 Z" fill="%s"/>'
                           '<path d="M16 9 L21 15 M21 9 L16 15" %s/>' % (c, stroke(c, 1.8))),
    "up": lambda c: '<path d="M6 15 L12 9 L18 15" %s/>' % stroke(c, 2.4),
    "down": lambda c: '<path d="M6 9 L12 15 L18 9" %s/>' % stroke(c, 2.4),
    "left": lambda c: '<path d="M15 5 L8 12 L15 19" %s/>' % stroke(c, 2.2),
    "dots": lambda c: ''.join('<circle cx="%d" cy="12" r="2" fill="%s"/>' % (x, c) for x in (6, 12, 18)),
    "vdots": lambda c: ''.join('<circle cx="12" cy="%d" r="2" fill="%s"/>' % (y, c) for y in (6, 12, 18)),
    "box": lambda c: '<rect x="4" y="4" width="16" height="16" rx="3" %s/>' % stroke(c, 1.6),
    "box_checked": lambda c: ('<rect x="4" y="4" width="16" height="16" rx="3" fill="%s"/>'
                              '<path d="M8 12 L11 15 L16 9" %s/>' % (c, stroke(DARK, 2))),
    "check": lambda c: '<path d="M5 12 L10 17 L19 7" %s/>' % stroke(c, 2.4),
    "info": lambda c: ('<circle cx="12" cy="12" r="9" %s/><rect x="11" y="10" width="2" height="7" rx="1" fill="%s"/>'
                       '<circle cx="12" cy="7" r="1.2" fill="%s"/>' % (stroke(c, 1.8), c, c)),
    "trash": lambda c: ('<path d="M5 7 H19 M9 7 V5 H15 V7 M7 7 L8 19 H16 L17 7" %s/>'
                        '<path d="M10 10 V16 M14 10 V16" %s/>' % (stroke(c, 1.6), stroke(c, 1.4))),
    "minus_circle": lambda c: '<circle cx="12" cy="12" r="9" %s/><path d="M8 12 H16" %s/>' % (stroke(c, 1.6), stroke(c, 2)),
    "cross": lambda c: '<path d="M6 6 L18 18 M18 6 L6 18" %s/>' % stroke(c, 2.2),
    "cross_circle": lambda c: '<circle cx="12" cy="12" r="9" %s/><path d="M9 9 L15 15 M15 9 L9 15" %s/>' % (stroke(c, 1.6), stroke(c, 1.8)),
    "plus_box": lambda c: ('<rect x="3" y="3" width="18" height="18" rx="3" fill="none" stroke="%s" stroke-width="1.2" '
                           'stroke-dasharray="2 2"/><path d="M12 8 V16 M8 12 H16" %s/>' % (c, stroke(c, 1.8))),
    "grid": lambda c: ''.join('<rect x="%d" y="%d" width="7" height="7" rx="1.5" fill="%s"/>' % (x, y, c)
                              for x in (4, 13) for y in (4, 13)),
    "list": lambda c: ''.join('<rect x="4" y="%d" width="16" height="3" rx="1.5" fill="%s"/>' % (y, c) for y in (5, 10.5, 16)),
    "import": lambda c: '<path d="M12 4 V14 M8 10 L12 14 L16 10 M4 15 V19 H20 V15" %s/>' % stroke(c, 1.8),
    "warning": lambda c: ('<path d="M12 3 L22 20 H2 Z" fill="%s"/><rect x="11" y="9" width="2" height="6" rx="1" fill="%s"/>'
                          '<circle cx="12" cy="17.5" r="1.2" fill="%s"/>' % (c, DARK, DARK)),
    "fold": lambda c: '<circle cx="12" cy="12" r="9" %s/><path d="M8 14 L12 10 L16 14" %s/>' % (stroke(c, 1.4), stroke(c, 1.8)),
    "more": lambda c: '<circle cx="12" cy="12" r="9" %s/><path d="M8 10 L12 14 L16 10" %s/>' % (stroke(c, 1.4), stroke(c, 1.8)),
    "document": lambda c: '<path d="M6 3 H14 L19 8 V21 H6 Z M14 3 V8 H19" %s/>' % stroke(c, 1.5),
    "wave": lambda c: '<path d="M3 12 H5 M7 8 V16 M10 5 V19 M13 9 V15 M16 6 V18 M19 10 V14 M21 12 H21" %s/>' % stroke(c, 1.6),
    "gear": lambda c: ('<circle cx="12" cy="12" r="3" %s/>' % stroke(c, 1.6)
                       + ''.join('<rect x="11" y="2.5" width="2" height="4" rx="0.8" fill="%s" transform="rotate(%d 12 12)"/>' % (c, a)
                                 for a in range(0, 360, 45))
                       + '<circle cx="12" cy="12" r="6.5" %s/>' % stroke(c, 1.6)),
    "sync": lambda c: ('<path d="M5 11 A7 7 0 0 1 18 8 M19 13 A7 7 0 0 1 6 16" %s/>'
                       '<path d="M18 4 V8 H14 M6 20 V16 H10" %s/>' % (stroke(c, 1.8), stroke(c, 1.8))),
    "bits": lambda c: ''.join('<rect x="%g" y="%d" width="2.2" height="%d" rx="1" fill="%s"/>' % (3 + i * 3.2, 12 - h // 2, h, c)
                              for i, h in enumerate((6, 12, 6, 12, 12, 6)))
                      + '<path d="M3 19 H21" %s/>' % stroke(c, 1),
    "eye": lambda c: '<path d="M2 12 Q12 3 22 12 Q12 21 2 12 Z" %s/><circle cx="12" cy="12" r="3" fill="%s"/>' % (stroke(c, 1.6), c),
    "eye_off": lambda c: ('<path d="M2 12 Q12 3 22 12 Q12 21 2 12 Z" %s/><circle cx="12" cy="12" r="3" fill="%s"/>'
                          '<path d="M4 4 L20 20" %s/>' % (stroke(c, 1.6), c, stroke(c, 1.8))),
    "hourglass": lambda c: '<path d="M7 3 H17 M7 21 H17 M8 3 C8 9 16 9 16 12 C16 15 8 15 8 21 M16 3 C16 9 8 9 8 12 C8 15 16 15 16 21" %s/>' % stroke(c, 1.5),
    "person": lambda c: '<circle cx="12" cy="9" r="4" fill="%s"/><path d="M4 21 C4 15 20 15 20 21 Z" fill="%s"/>' % (c, c),
    "headset": lambda c: ('<path d="M5 14 V11 A7 7 0 0 1 19 11 V14" %s/><rect x="3" y="13" width="4" height="6" rx="1.5" fill="%s"/>'
                          '<rect x="17" y="13" width="4" height="6" rx="1.5" fill="%s"/>' % (stroke(c, 1.8), c, c)),
    "swap": lambda c: '<path d="M6 9 A7 7 0 0 1 18 9 M18 15 A7 7 0 0 1 6 15 M18 5 V9 H14 M6 19 V15 H10" %s/>' % stroke(c, 1.8),
}


def icon(width, height, glyph, color, background=None, radius=0.22):
    size = min(width, height)
    dx, dy = (width - size) / 2.0, (height - size) / 2.0
    body = ""
    if background:
        body += '<rect x="0" y="0" width="%d" height="%d" rx="%g" fill="%s"/>' % (width, height, size * radius, background)
    inset = size * 0.12 if background else 0
    inner = size - 2 * inset
    body += '<g transform="translate(%g %g)">%s</g>' % (dx + inset, dy + inset, scaled(inner, GLYPHS[glyph](color)))
    return svg(width, height, body)


def badge(width, height, glyph, color):
    size = min(width, height)
    body = '<circle cx="%g" cy="%g" r="%g" fill="%s"/>' % (width / 2.0, height / 2.0, size / 2.0 - 1, color)
    body += '<g transform="translate(%g %g)">%s</g>' % ((width - size) / 2.0 + size * 0.2, (height - size) / 2.0 + size * 0.2,
                                                         scaled(size * 0.6, GLYPHS[glyph](WHITE)))
    return svg(width, height, body)


def waveform(width, height, color, bars, background=None):
    body = '<rect width="%d" height="%d" fill="%s"/>' % (width, height, background) if background else ""
    step = width / float(bars)
    for i in range(bars):
        level = 0.15 + 0.8 * abs(((i * 37) % 23) / 22.0 - 0.5) * 2 * (0.6 + 0.4 * ((i * 7) % 5) / 4.0)
        h = height * 0.9 * min(level, 1.0)
        body += '<rect x="%.2f" y="%.2f" width="%.2f" height="%.2f" rx="%.2f" fill="%s"/>' % (
            i * step + step * 0.2, (height - h) / 2, step * 0.6, h, step * 0.3, color)
    return svg(width, height, body)


def placeholder(width, height, glyph):
    body = '<rect width="%d" height="%d" rx="12" fill="%s"/>' % (width, height, PANEL)
    size = min(width, height) * 0.4
    body += '<g transform="translate(%g %g)">%s</g>' % ((width - size) / 2, (height - size) / 2, scaled(size, GLYPHS[glyph](GREY)))
    return svg(width, height, body)


def film(width, height):
    body = '<rect width="%d" height="%d" rx="4" fill="%s"/>' % (width, height, PANEL)
    for x in range(4, width - 4, 10):
        body += '<rect x="%d" y="3" width="5" height="4" rx="1" fill="%s"/>' % (x, GREY)
        body += '<rect x="%d" y="%d" width="5" height="4" rx="1" fill="%s"/>' % (x, height - 7, GREY)
    body += '<rect x="4" y="10" width="%d" height="%d" rx="2" fill="%s"/>' % (width - 8, height - 20, BLUE)
    return svg(width, height, body)


def logo(size, accent=AMBER):
    r = size * 0.22
    body = '<rect width="%d" height="%d" rx="%g" fill="%s"/>' % (size, size, r, DARK)
    bar_h = size * 0.12
    for i, (x0, x1, color) in enumerate(((0.18, 0.70, accent), (0.30, 0.82, WHITE), (0.18, 0.62, accent))):
        body += '<rect x="%g" y="%g" width="%g" height="%g" rx="%g" fill="%s"/>' % (
            size * x0, size * (0.26 + i * 0.2), size * (x1 - x0), bar_h, bar_h / 2, color)
    body += '<rect x="%g" y="%g" width="%g" height="%g" rx="%g" fill="%s"/>' % (
        size * 0.48, size * 0.18, size * 0.04, size * 0.64, size * 0.02, WHITE)
    return svg(size, size, body)


def banner(width, height, accent):
    body = ('<defs><linearGradient id="g" x1="0" y1="0" x2="1" y2="0"><stop offset="0" stop-color="%s"/>'
            '<stop offset="1" stop-color="%s"/></linearGradient></defs>' % (DARK, accent))
    body += '<rect width="%d" height="%d" rx="8" fill="url(#g)"/>' % (width, height)
    for i in range(12):
        body += '<rect x="%d" y="%g" width="%d" height="%g" rx="3" fill="%s" opacity="0.35"/>' % (
            width - 40 - i * 28, height * (0.3 + 0.03 * (i % 4)), 14, height * (0.4 - 0.06 * (i % 4)), WHITE)
    return svg(width, height, body)


def updating(width, height):
    """The new-version card: a rounded card, amber above with a rocket climbing out past the top
    edge over a band of white clouds, plain white below where the texts and the button sit."""
    u = width / 240.0  # drawn on the card's own 240 x 348 grid
    r = 12 * u
    sky = 150 * u
    # No clipping (Qt's SVG renderer has none): every shape stays inside the rounded outline.
    body = '<rect width="%g" height="%g" rx="%g" fill="%s"/>' % (width, height, r, WHITE)
    body += '<path d="M0 %g Q0 0 %g 0 H%g Q%g 0 %g %g V%g H0 Z" fill="%s"/>' % (
        r, r, width - r, width, width, r, sky, AMBER)
    # Faint stars on the amber sky.
    for x, y, s in ((30, 24, 2.2), (196, 40, 1.6), (58, 92, 1.4), (214, 104, 2.0), (168, 16, 1.2), (22, 128, 1.2)):
        body += '<circle cx="%g" cy="%g" r="%g" fill="%s" opacity="0.7"/>' % (x * u, y * u, s * u, WHITE)
    # The rocket, tilted, its nose cut by the card's top edge, a flame below it.
    rocket = ('<path d="M0 -70 C18 -52 22 -20 20 18 L-20 18 C-22 -20 -18 -52 0 -70 Z" fill="%s"/>'
              '<circle cx="0" cy="-22" r="9" fill="#4f4f4f"/><circle cx="0" cy="-22" r="5.5" fill="#9ad0ff"/>'
              '<path d="M-20 0 L-36 30 L-20 24 Z M20 0 L36 30 L20 24 Z" fill="#f0564a"/>'
              '<path d="M-12 18 L12 18 L8 26 L-8 26 Z" fill="#595959"/>'
              '<path d="M-8 26 C-10 44 -2 58 0 70 C2 58 10 44 8 26 Z" fill="#ff7a1a"/>'
              '<path d="M-4 26 C-5 38 -1 46 0 54 C1 46 5 38 4 26 Z" fill="#fff1b8"/>' % "#f7f7f7")
    body += '<g transform="translate(%g %g) rotate(28) scale(%g)">%s</g>' % (150 * u, 46 * u, u, rocket)
    # A band of white clouds where the amber meets the white.
    for cx, cy, cr in ((-6, 150, 26), (30, 138, 24), (64, 150, 22), (96, 134, 26), (132, 148, 24),
                       (168, 136, 22), (200, 146, 26), (240, 136, 24), (18, 160, 20), (120, 162, 22), (226, 160, 20)):
        body += '<circle cx="%g" cy="%g" r="%g" fill="%s"/>' % (cx * u, cy * u, cr * u, WHITE)
    for cx, cy, cr in ((44, 118, 12), (150, 116, 10), (214, 120, 12)):
        body += '<circle cx="%g" cy="%g" r="%g" fill="%s" opacity="0.85"/>' % (cx * u, cy * u, cr * u, WHITE)
    return svg(width, height, body)


def close_disc(size):
    """A dark grey disc with a light grey cross of two 12 x 2 bars with rounded ends."""
    c = size / 2.0
    bar = '<rect x="%g" y="%g" width="12" height="2" rx="1" fill="#D0D4D1" transform="rotate(%d %g %g)"/>'
    return svg(size, size, '<circle cx="%g" cy="%g" r="%g" fill="#4F4F4F"/>' % (c, c, c)
               + bar % (c - 6, c - 1, 45, c, c) + bar % (c - 6, c - 1, 135, c, c))


def playhead(width, height, color):
    # A tab, full width for its upper 19 rows with softened top corners, that narrows over its
    # last 5 rows to 8 px at the bottom.
    bottom = 8
    left = (width - bottom) / 2.0
    return svg(width, height, '<path d="M0 3 Q0 0 3 0 H%d Q%d 0 %d 3 V19 L%g %d H%g L0 19 Z" fill="%s"/>' % (
        width - 3, width, width, left + bottom, height, left, color))


def line(width, height, color):
    return svg(width, height, '<rect width="%d" height="%d" fill="%s"/>' % (width, height, color))


def switch(width, height, on):
    track = AMBER if on else GREY
    knob_x = width * 0.68 if on else width * 0.32
    return svg(width, height, '<rect x="2" y="%g" width="%d" height="%g" rx="%g" fill="%s"/><circle cx="%g" cy="%g" r="%g" fill="%s"/>' % (
        height * 0.25, width - 4, height * 0.5, height * 0.25, track, knob_x, height / 2.0, height * 0.2, WHITE))


def pictures():
    p = {}

    def png(name, w, h, text):
        p[name] = ("png", w, h, text)

    def vector(name, w, h, text):
        p[name] = ("svg", w, h, text)

    png("audio_wave_pic.png", 1160, 270, waveform(1160, 270, AMBER, 116))
    png("banner_ch.png", 1000, 94, banner(1000, 94, "#c2410c"))
    png("banner_en.png", 1000, 94, banner(1000, 94, "#1d4ed8"))
    png("logo.png", 512, 512, logo(512))
    png("sync_version_updating.png", 480, 696, updating(480, 696))
    png("audio_default.png", 328, 244, placeholder(328, 244, "wave"))
    png("video_default.png", 328, 244, placeholder(328, 244, "play"))
    png("sync_fail_n.png", 96, 98, badge(96, 98, "cross", RED))
    png("sync_succeed_n.png", 96, 98, badge(96, 98, "check", GREEN))
    png("homepage_export_waiting_n.png", 80, 82, icon(80, 82, "hourglass", AMBER))
    png("general_export_popup_more.png", 80, 80, icon(80, 80, "more", WHITE))
    png("track_audio_default.png", 70, 40, waveform(70, 40, GREEN, 14, PANEL))
    png("track_video_default.png", 70, 40, film(70, 40))
    png("sync_files_more_off.png", 60, 62, icon(60, 62, "dots", GREY))
    for name, glyph in (("homepage_export_aaf", "document"), ("homepage_export_xml", "document"),
                        ("homepage_readaudiotc", "wave"), ("homepage_setting", "gear"),
                        ("homepage_smart_sync", "sync"), ("homepage_sync_info", "info"),
                        ("homepage_userbit", "bits")):
        png(name + ".png", 60, 60, icon(60, 60, glyph, WHITE, PANEL))
    png("homepage_readaudiotc_n.png", 60, 60, icon(60, 60, "wave", GREY, PANEL))
    png("homepage_sync_info_p.png", 60, 60, icon(60, 60, "info", AMBER, PANEL))
    png("sync_kca_visible.png", 60, 60, icon(60, 60, "eye", WHITE, PANEL))
    png("sync_kca_invisible.png", 60, 60, icon(60, 60, "eye_off", GREY, PANEL))
    # Same content under a second name.
    for twin, original in (("homepage_export_aaf_n.png", "homepage_export_aaf.png"),
                           ("sync_kca_visible_n.png", "sync_kca_visible.png"),
                           ("sync_kca_invisible_n.png", "sync_kca_invisible.png")):
        p[twin] = p[original]
    png("export_detail_fold.png", 56, 56, icon(56, 56, "fold", GREY))
    png("export_detail_more.png", 56, 56, icon(56, 56, "more", GREY))
    png("page_input_n.png", 52, 52, icon(52, 52, "import", WHITE))
    png("sync_conflict.png", 52, 52, icon(52, 52, "warning", AMBER))
    png("page_material_input_n.png", 48, 48, icon(48, 48, "import", GREY))
    png("page_material_cell_n.png", 44, 44, icon(44, 44, "grid", GREY))
    png("page_material_list_n.png", 44, 44, icon(44, 44, "list", GREY))
    png("general_check_box_n.png", 40, 40, icon(40, 40, "box", GREY))
    png("general_check_box_p.png", 40, 40, icon(40, 40, "box_checked", AMBER))
    png("general_list_select_n.png", 40, 40, icon(40, 40, "check", AMBER))
    png("general_tips_n.png", 40, 40, icon(40, 40, "info", GREY))
    png("menu_remove_file.png", 40, 40, icon(40, 40, "trash", WHITE))
    png("sync_files_more_symbol.png", 40, 40, icon(40, 40, "vdots", WHITE))
    png("sync_remove_files_n.png", 40, 40, icon(40, 40, "minus_circle", RED))
    png("general_parameter_more_n.png", 32, 32, icon(32, 32, "dots", GREY))
    png("general_parameter_more_p.png", 32, 32, icon(32, 32, "dots", AMBER))
    png("homepage_play_backward_n.png", 32, 32, icon(32, 32, "backward", WHITE))
    png("homepage_play_speed_n.png", 32, 32, icon(32, 32, "speed", WHITE))
    png("play_full_n.png", 32, 32, icon(32, 32, "full", WHITE))
    png("play_play_n.png", 32, 32, icon(32, 32, "play", WHITE))
    png("play_stop_n.png", 32, 32, icon(32, 32, "stop", WHITE))
    png("play_voice_n.png", 32, 32, icon(32, 32, "voice", WHITE))
    png("play_voice_no_n.png", 32, 32, icon(32, 32, "voice_no", GREY))
    png("spindown_hover.png", 32, 32, icon(32, 32, "down", WHITE))
    png("spindown_pressed.png", 32, 32, icon(32, 32, "down", AMBER))
    png("spinup_hover.png", 32, 32, icon(32, 32, "up", WHITE))
    png("spinup_pressed.png", 32, 32, icon(32, 32, "up", AMBER))
    png("track_frame_defaut_head.png", 18, 24, playhead(18, 24, PLAYHEAD_GREY))
    png("track_frame_play_head.png", 18, 24, playhead(18, 24, AMBER))
    png("track_frame_defaut_line.png", 2, 380, line(2, 380, PLAYHEAD_GREY))
    png("track_frame_play_line.png", 2, 380, line(2, 380, AMBER))

    vector("personal_feedback_picture_add.svg", 60, 60, icon(60, 60, "plus_box", GREY))
    vector("personal_avatar_default.svg", 52, 52, badge(52, 52, "person", PANEL))
    vector("general_page_back.svg", 48, 48, icon(48, 48, "left", WHITE))
    vector("general_page_close.svg", 48, 48, icon(48, 48, "cross", WHITE))
    vector("general_switch_off.svg", 40, 40, switch(40, 40, False))
    vector("general_switch_on.svg", 40, 40, switch(40, 40, True))
    vector("sync_version_updating_delete.svg", 40, 40, close_disc(40))
    vector("personal_support.svg", 33, 32, icon(33, 32, "headset", WHITE))
    vector("personal_avatar_change.svg", 27, 28, badge(27, 28, "swap", AMBER))
    vector("setting_codec_support_expand.svg", 20, 20, icon(20, 20, "down", GREY))
    vector("setting_codec_support_fold.svg", 20, 20, icon(20, 20, "up", GREY))
    vector("personal_feedback_picture_delete.svg", 19, 18, badge(19, 18, "cross", RED))
    return p


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    manifest = []
    for name, (kind, width, height, text) in sorted(pictures().items()):
        with open(os.path.join(out, name if kind == "svg" else name + ".svg"), "w") as handle:
            handle.write(text)
        manifest.append("%s %s %d %d" % (name, kind, width, height))
    # Window icons: the logo at seven sizes, and a variant for development builds.
    for name, accent in (("logo.ico", AMBER), ("logo_debug.ico", RED)):
        with open(os.path.join(out, name + ".svg"), "w") as handle:
            handle.write(logo(256, accent))
        manifest.append("%s ico 256 256" % name)
    with open(os.path.join(out, "manifest.txt"), "w") as handle:
        handle.write("\n".join(manifest) + "\n")


if __name__ == "__main__":
    main()
