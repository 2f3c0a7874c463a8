"""What the tests that hold Vorlix against other programs share: the list of failures,
running a program, the test colours, the cut to 5/6/5 bits, and reading the 24-bit BMPs
that Vorlix writes."""
import struct
import subprocess

SKIP = 77  # exit status that CTest reports as skipped

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def report():
    """Prints the failures; the exit status: 0 when there were none, else 1."""
    for message in failures[:50]:
        print("FAIL:", message)
    if failures:
        print(f"{len(failures)} failures")
        return 1
    return 0


def run(*args):
    result = subprocess.run(args, capture_output=True)
    if result.returncode != 0:
        raise RuntimeError(f"{' '.join(map(str, args))} failed ({result.returncode}): "
                           f"{result.stderr.decode(errors='replace').strip()}")
    return result.stdout


# Colours whose low bits differ from their top 5/6/5 bits, and pairs that agree in the
# top bits but not below, so that a wrong cut or a wrong blend shows.
COLOURS = [
    (0, 0, 0), (255, 255, 255), (255, 0, 0), (0, 255, 0), (0, 0, 255),
    (7, 3, 7), (8, 4, 8), (30, 20, 10), (31, 23, 15), (129, 66, 250),
    (200, 100, 50), (255, 254, 253), (1, 2, 3), (64, 128, 192), (99, 99, 99), (250, 5, 130),
]


def colour(k):
    """Colour k of a palette of any size: the list above, then a spread of others."""
    if k < len(COLOURS):
        return COLOURS[k]
    return ((k * 53 + 17) % 256, (k * 101 + 3) % 256, (k * 197 + 91) % 256)


def cut565(rgb):
    r, g, b = rgb
    return (r & 0xF8, g & 0xFC, b & 0xF8)


def bmp24_rows(path):
    """The pixels of a 24-bit BMP as Vorlix writes it, read byte by byte here: width,
    height and the rows, top row first."""
    with open(path, "rb") as f:
        data = f.read()
    width, height = struct.unpack_from("<ii", data, 18)
    stride = (width * 3 + 3) // 4 * 4
    check(len(data) == 54 + stride * height, f"{path}: {len(data)} bytes for {width} x {height}")
    rows = []
    for y in range(height - 1, -1, -1):  # bottom-up in the file
        at = 54 + y * stride
        rows.append([(data[at + 3 * x + 2], data[at + 3 * x + 1], data[at + 3 * x]) for x in range(width)])
    return width, height, rows
