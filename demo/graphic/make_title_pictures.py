#!/usr/bin/env python3
"""Writes the demo title's pictures as 8-bit run-length BMPs: title_background.bmp (960 x 540) and
title_buttons.bmp (three buttons of 240 x 56 in three looks: normal, hover, disabled)."""
import struct
import sys

FONT = {  # 5 x 7 letters, one string per row
    'A': ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    'D': ["11110", "10001", "10001", "10001", "10001", "10001", "11110"],
    'E': ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    'I': ["01110", "00100", "00100", "00100", "00100", "00100", "01110"],
    'L': ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    'M': ["10001", "11011", "10101", "10101", "10001", "10001", "10001"],
    'O': ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    'Q': ["01110", "10001", "10001", "10001", "10101", "10010", "01101"],
    'R': ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    'S': ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    'T': ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    'U': ["10001", "10001", "10001", "10001", "10001", "10001", "01110"],
    'V': ["10001", "10001", "10001", "10001", "10001", "01010", "00100"],
    'Z': ["11111", "00001", "00010", "00100", "01000", "10000", "11111"],
    ' ': ["00000"] * 7,
}

PALETTE = [
    (0, 0, 0), (255, 255, 255), (20, 30, 90), (36, 40, 110), (56, 48, 130), (80, 56, 150),  # 0-5
    (250, 220, 130),                                                                         # 6 title text
    (40, 110, 70), (70, 170, 110), (70, 70, 70),                                             # 7-9 start
    (40, 70, 130), (80, 120, 200),                                                           # 10-11 load
    (120, 40, 50), (190, 70, 80), (140, 140, 140),                                           # 12-14 quit, grey text
]


def canvas(w, h, colour):
    return [[colour] * w for _ in range(h)]


def rect(img, x, y, w, h, colour):
    for row in img[y:y + h]:
        row[x:x + w] = [colour] * w


def text(img, x, y, s, scale, colour):
    for ch in s:
        for gy, bits in enumerate(FONT[ch]):
            for gx, bit in enumerate(bits):
                if bit == '1':
                    rect(img, x + gx * scale, y + gy * scale, scale, scale, colour)
        x += 6 * scale


def text_width(s, scale):
    return len(s) * 6 * scale - scale


def write_bmp(path, img):
    h, w = len(img), len(img[0])
    data = bytearray()
    for row in reversed(img):
        i = 0
        while i < w:
            n = 1
            while i + n < w and n < 255 and row[i + n] == row[i]:
                n += 1
            data += bytes((n, row[i]))
            i += n
        data += b'\x00\x00'
    data += b'\x00\x01'
    palette = b''.join(bytes((b, g, r, 0)) for r, g, b in PALETTE) + b'\x00' * 4 * (256 - len(PALETTE))
    offset = 14 + 40 + len(palette)
    header = b'BM' + struct.pack('<IHHI', offset + len(data), 0, 0, offset)
    info = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 8, 1, len(data), 2835, 2835, 256, 0)
    with open(path, 'wb') as f:
        f.write(header + info + palette + data)


def background():
    img = canvas(960, 540, 2)
    for band, colour in enumerate((2, 3, 4, 5)):
        rect(img, 0, 135 * band, 960, 135, colour)
    title = "ZEM ADV DEMO"
    text(img, (960 - text_width(title, 10)) // 2, 100, title, 10, 6)
    return img


def buttons():
    img = canvas(720, 168, 0)
    looks = [(7, 8, 9), (10, 11, 9), (12, 13, 9)]  # normal, hover, disabled background per button
    for b, label in enumerate(("START", "LOAD", "QUIT")):
        for look in range(3):
            x, y = 240 * look, 56 * b
            rect(img, x, y, 240, 56, looks[b][look])
            rect(img, x + 2, y + 2, 236, 52, looks[b][look])
            colour = 14 if look == 2 else 1
            text(img, x + (240 - text_width(label, 4)) // 2, y + 14, label, 4, colour)
    return img


if __name__ == '__main__':
    folder = sys.argv[1] if len(sys.argv) > 1 else '.'
    write_bmp(folder + '/title_background.bmp', background())
    write_bmp(folder + '/title_buttons.bmp', buttons())
