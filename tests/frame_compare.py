"""Frames of two renderings compared: the PNG reader and the figures the
browser and Windows tests judge a frame by (mean absolute difference under
MEAN_LIMIT levels, NEAR_SHARE of the values within NEAR_LEVELS levels)."""
import struct
import zlib

MEAN_LIMIT = 1.5
NEAR_LEVELS = 8
NEAR_SHARE = 0.99


def read_png(data):
    """(width, height, rgba bytes) of an 8-bit RGB or RGBA PNG."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    pos, idat, width, height, channels = 8, b"", 0, 0, 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, color = struct.unpack(">IIBB", body[:10])
            if depth != 8 or color not in (2, 6) or body[12] != 0:
                raise ValueError("only 8-bit RGB(A), not interlaced")
            channels = 4 if color == 6 else 3
        elif kind == b"IDAT":
            idat += body
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                predictor = left if pa <= pb and pa <= pc else up if pb <= pc else corner
                line[i] = (line[i] + predictor) & 255
        rows.append(bytes(line))
        previous = line
    pixels = b"".join(rows)
    if channels == 3:
        pixels = b"".join(pixels[i:i + 3] + b"\xff" for i in range(0, len(pixels), 3))
    return width, height, pixels


def compare(web, native):
    """(mean absolute difference, share within NEAR_LEVELS) over R, G and B."""
    if web[:2] != native[:2]:
        raise ValueError("sizes differ: %dx%d and %dx%d" % (web[:2] + native[:2]))
    a, b = web[2], native[2]
    histogram = [0] * 256
    for i in range(0, len(a), 4):
        for c in range(3):
            histogram[abs(a[i + c] - b[i + c])] += 1
    count = sum(histogram)
    total = sum(level * n for level, n in enumerate(histogram))
    near = sum(histogram[:NEAR_LEVELS + 1])
    return total / count, near / count


def judge_frame(got_png, want_png):
    """(mean absolute difference, share within NEAR_LEVELS, whether the frame
    passes) of two PNG files' bytes."""
    mean, near = compare(read_png(got_png), read_png(want_png))
    return mean, near, mean < MEAN_LIMIT and near >= NEAR_SHARE
