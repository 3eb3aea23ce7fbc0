#!/usr/bin/python3
"""Makes the UI's prompt-glyph font: one glyph at each code point the input library shows for a binding,
drawn as a keycap (keyboard), a round pad button (controller) or a mouse tag, labelled with outlines
taken from a text face.

    make_prompt_font.py <text face .ttf> <output .ttf>
"""
import sys

import fontforge
import psMat

KEY_LABELS = {}
for i in range(26):
    KEY_LABELS[0xFF21 + i] = chr(ord("A") + i)
for i in range(10):
    KEY_LABELS[0xFF10 + i] = str(i)
for i in range(12):
    KEY_LABELS[0x2460 + i] = "F%d" % (i + 1)
KEY_LABELS.update({
    0x23F5: "\u2192", 0x23F4: "\u2190", 0x23F7: "\u2193", 0x23F6: "\u2191",
    0x242E: "Ent", 0x242F: "Esc", 0x242D: "Bksp", 0x242B: "Tab", 0x243A: "Spc", 0x242C: "Caps",
    0x2430: "Prt", 0x2431: "Scr", 0x2432: "Pse", 0x2434: "Ins", 0x2435: "Home", 0x2436: "PgUp",
    0x2437: "Del", 0x2438: "End", 0x2439: "PgDn", 0x2433: "Num",
    # The two Shift keys are told apart on their caps: a side letter beside one shared cap would be
    # drawn by another face, as a stray letter.
    0xE000: "L Shift", 0xE001: "R Shift",
})
MOUSE_LABELS = {
    0x27F5: "LMB", 0x27F7: "MMB", 0x27F6: "RMB", 0x278D: "M4", 0x278E: "M5", 0x27F0: "W\u2191", 0x27F1: "W\u2193",
}
PAD_LABELS = {}
for code, label in zip(
        [0x21A7, 0x21A6, 0x21A4, 0x21A5, 0x21FA, 0x21F9, 0x21FB, 0x21BA, 0x21BB, 0x2198, 0x2199, 0x219F,
         0x21A1, 0x219E, 0x21A0, 0x21E5, 0x2276, 0x2277, 0x2278, 0x2279, 0x21E7],
        ["A", "B", "X", "Y", "Bk", "G", "St", "LS", "RS", "LB", "RB", "\u2191", "\u2193", "\u2190", "\u2192",
         "M1", "P1", "P2", "P3", "P4", "TP"]):
    PAD_LABELS[code] = label
for (positive, negative), (plus, minus) in zip(
        [(0x21C0, 0x21BC), (0x21C2, 0x21BE), (0x21C1, 0x21BD), (0x21C3, 0x21BF), (0x2196, 0x21DC),
         (0x2197, 0x21DD)],
        [("L\u2192", "L\u2190"), ("L\u2193", "L\u2191"), ("R\u2192", "R\u2190"), ("R\u2193", "R\u2191"),
         ("LT", "LT-"), ("RT", "RT-")]):
    PAD_LABELS[positive] = plus
    PAD_LABELS[negative] = minus

EM = 2048
ASCENT, DESCENT = 1638, 410
CAP_HEIGHT = 1500
STROKE = 110


def rounded_rect(pen, x0, y0, x1, y1, r, clockwise):
    points = [(x0 + r, y0), (x1 - r, y0), (x1, y0 + r), (x1, y1 - r), (x1 - r, y1), (x0 + r, y1), (x0, y1 - r),
              (x0, y0 + r)]
    if not clockwise:
        points.reverse()
    pen.moveTo(points[0])
    for p in points[1:]:
        pen.lineTo(p)
    pen.closePath()


def circle(pen, cx, cy, r, clockwise):
    steps = 32
    import math
    points = [(cx + r * math.cos(2 * math.pi * i / steps), cy + r * math.sin(2 * math.pi * i / steps))
              for i in range(steps)]
    if clockwise:
        points.reverse()
    pen.moveTo(points[0])
    for p in points[1:]:
        pen.lineTo(p)
    pen.closePath()


def label_width(text_face, label):
    return sum(text_face[ord(ch)].width for ch in label if ord(ch) in text_face)


def place_label(glyph, text_face, label, left, right, bottom, top):
    width = label_width(text_face, label)
    height = text_face.capHeight if text_face.capHeight > 0 else 1490
    scale = min((right - left) * 0.8 / max(width, 1), (top - bottom) * 0.6 / height)
    x = left + ((right - left) - width * scale) / 2
    y = bottom + ((top - bottom) - height * scale) / 2
    for ch in label:
        if ord(ch) not in text_face:
            continue
        source = text_face[ord(ch)]
        layer = source.foreground.dup()
        layer.transform(psMat.compose(psMat.scale(scale), psMat.translate(x, y)))
        glyph.foreground += layer
        x += source.width * scale


def main():
    text_face = fontforge.open(sys.argv[1])
    font = fontforge.font()
    font.fontname = "PromptFont"
    font.familyname = "PromptFont"
    font.fullname = "PromptFont"
    font.em = EM
    font.ascent = ASCENT
    font.descent = DESCENT
    font.is_quadratic = text_face.is_quadratic
    bottom, top = -100, CAP_HEIGHT
    for table, shape in ((KEY_LABELS, "key"), (MOUSE_LABELS, "mouse"), (PAD_LABELS, "pad")):
        for code, label in table.items():
            glyph = font.createChar(code)
            inner_width = max(EM * 0.75, label_width(text_face, label) * 0.55 + 400)
            width = int(inner_width + 2 * STROKE + 120)
            glyph.width = width
            pen = glyph.glyphPen()
            left, right = 60, width - 60
            if shape == "pad" and len(label) <= 2:
                r = (top - bottom) / 2
                cx, cy = width / 2, (top + bottom) / 2
                circle(pen, cx, cy, r, True)
                circle(pen, cx, cy, r - STROKE, False)
                left, right = cx - r + STROKE, cx + r - STROKE
            else:
                radius = 300 if shape == "key" else 600
                rounded_rect(pen, left, bottom, right, top, radius, True)
                rounded_rect(pen, left + STROKE, bottom + STROKE, right - STROKE, top - STROKE, radius - STROKE, False)
            pen = None
            place_label(glyph, text_face, label, left + STROKE, right - STROKE, bottom + STROKE, top - STROKE)
            glyph.correctDirection()
    font.generate(sys.argv[2])


if __name__ == "__main__":
    main()
