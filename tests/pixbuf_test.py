#!/usr/bin/env python3
"""ZRV pictures through GdkPixbuf's own machinery, with the loader module of the build.

    pixbuf_test.py PART ZRV LOADERS_CACHE DATA_DIR

PART is one of pixels, incremental, scaled, thumbnailer, hostile. ZRV is the zrv
converter, LOADERS_CACHE the build tree's loaders.cache that lists the module, and
DATA_DIR a share/ folder whose MIME database knows image/x-zrv (GdkPixbuf picks the
loader by the type that GIO guesses, from the content or the *.zrv name).

Exit status 0 when everything holds, 1 on a failure, 77 (CTest: skipped) when
python3-gi's GdkPixbuf or Pillow is missing.
"""
import os
import resource
import shutil
import struct
import subprocess
import sys
import tempfile

SKIP = 77

part, ZRV, CACHE, DATA_DIR = sys.argv[1:5]
# Before GdkPixbuf is first used: it reads the module list once.
os.environ["GDK_PIXBUF_MODULE_FILE"] = CACHE
os.environ["XDG_DATA_DIRS"] = DATA_DIR + ":" + os.environ.get("XDG_DATA_DIRS", "/usr/local/share:/usr/share")

try:
    import gi

    gi.require_version("GdkPixbuf", "2.0")
    from gi.repository import GdkPixbuf, GLib
    from PIL import Image
except (ImportError, ValueError) as error:
    print(f"skipped: {error} (needs python3-gi, gir1.2-gdkpixbuf-2.0, python3-pil)")
    sys.exit(SKIP)

failures = []
work = tempfile.mkdtemp(prefix="vorlix-pixbuf-")


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL:", message)
    return condition


def run(*args):
    result = subprocess.run([str(a) for a in args], capture_output=True)
    if result.returncode != 0:
        raise RuntimeError(f"{' '.join(map(str, args))} failed ({result.returncode}): "
                           f"{result.stderr.decode(errors='replace').strip()}")
    return result.stdout


# ---- Files -------------------------------------------------------------------------

def zrv_bytes(width, height, flags, runs, run_count=None):
    """A ZRV file: header, then (count, value) runs."""
    count = len(runs) if run_count is None else run_count
    head = b"MP" + struct.pack("<IHHHH", count, width, height, 0, flags)
    return head + b"".join(struct.pack("<BH", c, v) for c, v in runs)


def write(name, data):
    path = os.path.join(work, name)
    with open(path, "wb") as f:
        f.write(data)
    return path


def fixtures():
    """(name, .zrv path): pictures from BMPs through `zrv encode`, and hand-made files
    that start at the top and run across rows."""
    out = []
    noise = Image.new("RGB", (37, 23))
    noise.putdata([((i * 97) % 256, (i * 57 + 11) % 256, (i * 13 + 200) % 256) for i in range(37 * 23)])
    gradient = Image.new("RGB", (256, 200))
    gradient.putdata([(x, y, (x + y) // 2) for y in range(200) for x in range(256)])
    palette = noise.resize((50, 30)).quantize(16)
    for name, image in [("noise", noise), ("gradient", gradient), ("palette", palette),
                        ("one pixel", Image.new("RGB", (1, 1), (255, 255, 255))),
                        ("wide", gradient.resize((1000, 3)))]:
        bmp = os.path.join(work, name.replace(" ", "_") + ".bmp")
        image.save(bmp)
        run(ZRV, "encode", "-q", "-f", bmp)
        out.append((name, bmp[:-4] + ".zrv"))
    across = [(255, 0x1234), (255, 0xF800), (100, 0x07E0), (90, 0x001F), (255, 0xFFFF), (5, 0)]
    out.append(("top first, runs across rows", write("across.zrv", zrv_bytes(160, 6, 6, across))))
    out.append(("1 x 3 top first", write("column.zrv", zrv_bytes(1, 3, 6, [(1, 0xF800), (1, 0x07E0), (1, 0x001F)]))))
    return out


def bmp_pixels(zrv_path):
    """The pixels of the BMP that `zrv decode` writes, as RGB bytes, top row first."""
    bmp = zrv_path[:-4] + ".decoded.bmp"
    run(ZRV, "decode", "-q", "-o", bmp, zrv_path)
    with Image.open(bmp) as image:
        return image.size, image.convert("RGB").tobytes()


def pixbuf_pixels(pixbuf):
    """RGB bytes of a pixbuf without its row padding."""
    width, height, stride = pixbuf.get_width(), pixbuf.get_height(), pixbuf.get_rowstride()
    channels = pixbuf.get_n_channels()
    data = pixbuf.get_pixels()
    rows = [data[y * stride:y * stride + width * channels] for y in range(height)]
    if channels == 4:
        rows = [bytes(b for i, b in enumerate(row) if i % 4 != 3) for row in rows]
    return b"".join(rows)


def load_in_pieces(data, piece, size=None):
    """Feeds a PixbufLoader that guesses the type from the bytes; returns the pixbuf
    and how many times each row was reported updated."""
    loader = GdkPixbuf.PixbufLoader()
    if size:
        loader.set_size(*size)
    updated = {}

    def on_update(_loader, _x, y, _w, h):
        for row in range(y, y + h):
            updated[row] = updated.get(row, 0) + 1

    loader.connect("area-updated", on_update)
    for at in range(0, len(data), piece):
        loader.write(data[at:at + piece])
    loader.close()
    return loader.get_pixbuf(), updated


def in_child(function, limit_mib):
    """Runs function() in a forked child whose address space may grow by limit_mib
    MiB; the child's exit status is 0 when it returned True. Returns (passed, peak
    resident MiB of the child)."""
    pid = os.fork()
    if pid == 0:
        code = 1
        try:
            with open("/proc/self/statm") as statm:
                base = int(statm.read().split()[0]) * os.sysconf("SC_PAGE_SIZE")
            limit = base + limit_mib * 2**20
            resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
            code = 0 if function() else 1
        except BaseException as error:  # noqa: BLE001 - any escape fails the case
            print("child:", repr(error))
        finally:
            sys.stdout.flush()
            os._exit(code)
    _, status, usage = os.wait4(pid, 0)
    return os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0, usage.ru_maxrss / 1024


def big_zrv(width, height, name):
    """A width x height picture whose runs cover every pixel with varied colours."""
    pattern = b"".join(struct.pack("<BH", 200 + i % 56, (i * 40503) & 0xFFFF) for i in range(4096))
    per_pattern = sum(200 + i % 56 for i in range(4096))
    pixels = width * height
    repeats, rest = divmod(pixels, per_pattern)
    runs = []
    while rest:
        n = min(rest, 255)
        runs.append((n, 0xFFFF))
        rest -= n
    count = repeats * 4096 + len(runs)
    path = os.path.join(work, name)
    with open(path, "wb") as f:
        f.write(zrv_bytes(width, height, 7, [], count))
        for _ in range(repeats):
            f.write(pattern)
        f.write(b"".join(struct.pack("<BH", c, v) for c, v in runs))
    return path


# ---- Parts -------------------------------------------------------------------------

def test_pixels():
    """Whole-file loading (the module's one-shot load) gives the BMP's pixels."""
    for name, path in fixtures():
        size, expected = bmp_pixels(path)
        pixbuf = GdkPixbuf.Pixbuf.new_from_file(path)
        check((pixbuf.get_width(), pixbuf.get_height()) == size, f"{name}: size {pixbuf.get_width()} x "
              f"{pixbuf.get_height()}, BMP {size}")
        check(pixbuf_pixels(pixbuf) == expected, f"{name}: pixels differ from zrv decode's BMP")
        fmt, width, height = GdkPixbuf.Pixbuf.get_file_info(path)
        check(fmt is not None and fmt.get_name() == "zrv" and (width, height) == size,
              f"{name}: file info {fmt and fmt.get_name()} {width} x {height}")


def test_incremental():
    """Bytes fed in pieces of 1, 7 and 4096 give the same pixels; the picture exists
    once the header has arrived and rows appear while the runs do."""
    for name, path in fixtures():
        size, expected = bmp_pixels(path)
        data = open(path, "rb").read()
        for piece in (1, 7, 4096):
            pixbuf, updated = load_in_pieces(data, piece)
            check(pixbuf_pixels(pixbuf) == expected, f"{name}, pieces of {piece}: pixels differ")
            check(sorted(updated) == list(range(size[1])), f"{name}, pieces of {piece}: rows updated "
                  f"{sorted(updated)[:5]}... of {size[1]}")
    # The gradient, 200 rows, to a loader told the type (one that guesses it waits for
    # the first 1 KiB): after the header, a black picture of full size; after half the
    # bytes, some rows but not all.
    data = open(os.path.join(work, "gradient.zrv"), "rb").read()
    loader = GdkPixbuf.PixbufLoader.new_with_mime_type("image/x-zrv")
    updated = set()
    loader.connect("area-updated", lambda _l, _x, y, _w, h: updated.update(range(y, y + h)))
    loader.write(data[:14])
    pixbuf = loader.get_pixbuf()
    check(pixbuf is not None and pixbuf.get_width() == 256 and pixbuf.get_height() == 200,
          "no picture of full size once the header has arrived")
    loader.write(data[14:len(data) // 2])
    check(0 < len(updated) < 200, f"half the bytes updated {len(updated)} of 200 rows")
    loader.write(data[len(data) // 2:])
    loader.close()
    check(len(updated) == 200, "not every row updated at the end")


def test_scaled():
    """A 60000 x 60000 picture (10 GiB at full size) at 128 x 128 in a child whose
    address space may grow by 32 MiB; at full size it is refused with a reason."""
    path = big_zrv(60000, 60000, "big.zrv")
    data_size = os.path.getsize(path)

    def thumbnail():
        pixbuf = GdkPixbuf.Pixbuf.new_from_file_at_size(path, 128, 128)
        return pixbuf.get_width() == 128 and pixbuf.get_height() == 128

    before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024
    passed, peak = in_child(thumbnail, 32)
    check(passed, "a 128 x 128 load of a 60000 x 60000 picture failed within 32 MiB more address space")
    print(f"scaled: 60000 x 60000 ({data_size / 2**20:.1f} MiB file) at 128 x 128: child peak RSS "
          f"{peak:.0f} MiB, the test process before it {before:.0f} MiB")

    try:
        GdkPixbuf.Pixbuf.new_from_file(path)
        check(False, "the 60000 x 60000 picture loaded at full size, above the limit")
    except GLib.Error as error:
        check("limit" in error.message and "60000 x 60000" in error.message,
              f"full-size refusal does not say why: {error.message}")
        check("load it at a smaller size" in error.message,
              f"full-size refusal does not suggest a smaller size: {error.message}")
    # A smaller size asked for that is still above the limit: said as such, with no
    # advice to do what was done.
    try:
        GdkPixbuf.Pixbuf.new_from_file_at_size(path, 40000, 40000)
        check(False, "the 60000 x 60000 picture loaded at 40000 x 40000, above the limit")
    except GLib.Error as error:
        check("40000 x 40000 asked for" in error.message and "smaller size" not in error.message,
              f"refusal at a smaller size misleads: {error.message}")

    # Scaled pixels: a 400 x 300 gradient at 200 x 150 is the mean of each square of 4.
    image = Image.new("RGB", (400, 300))
    image.putdata([(x % 256, y % 256, (x * y) % 256) for y in range(300) for x in range(400)])
    image.save(os.path.join(work, "half.bmp"))
    run(ZRV, "encode", "-q", "-f", os.path.join(work, "half.bmp"))
    (width, height), full = bmp_pixels(os.path.join(work, "half.zrv"))
    pixbuf, updated = load_in_pieces(open(os.path.join(work, "half.zrv"), "rb").read(), 4096, (200, 150))
    got = pixbuf_pixels(pixbuf)
    expected = bytearray()
    for y in range(150):
        for x in range(200):
            for k in range(3):
                s = sum(full[((2 * y + dy) * width + 2 * x + dx) * 3 + k] for dy in (0, 1) for dx in (0, 1))
                expected.append((s + 2) // 4)
    check(got == bytes(expected), "200 x 150 load of a 400 x 300 picture is not the mean of each 2 x 2 square")
    check(sorted(updated) == list(range(150)), "scaled load did not update every row")


def test_thumbnailer():
    """gdk-pixbuf-thumbnailer -s 128, as the thumbnailer entry runs it."""
    thumbnailer = shutil.which("gdk-pixbuf-thumbnailer")
    if not check(thumbnailer is not None, "gdk-pixbuf-thumbnailer is not installed (libgdk-pixbuf2.0-bin)"):
        return
    image = Image.new("RGB", (300, 200), (255, 0, 0))
    image.paste((0, 0, 255), (150, 0, 300, 200))
    image.save(os.path.join(work, "wide.bmp"))
    run(ZRV, "encode", "-q", "-f", os.path.join(work, "wide.bmp"))
    for source, size in [("wide.zrv", (128, 85)), ("gradient.zrv", (128, 100))]:
        if source == "gradient.zrv":
            fixtures()
        png = os.path.join(work, source + ".png")
        run(thumbnailer, "-s", 128, os.path.join(work, source), png)
        with Image.open(png) as thumb:
            check(thumb.format == "PNG" and thumb.size == size, f"{source}: thumbnail {thumb.format} {thumb.size}, "
                  f"expected PNG {size}")
            if source == "wide.zrv":
                left, right = thumb.convert("RGB").getpixel((10, 40)), thumb.convert("RGB").getpixel((117, 40))
                check(left == (248, 0, 0) and right == (0, 0, 248), f"thumbnail colours {left} {right}")
    big = big_zrv(4000, 3000, "big-thumb.zrv")
    run(thumbnailer, "-s", 128, big, big + ".png")
    with Image.open(big + ".png") as thumb:
        check(thumb.size == (128, 96), f"4000 x 3000 thumbnail is {thumb.size}")


def hostile_cases():
    cut = zrv_bytes(4, 4, 7, [(4, 1)] * 4)[:-2]
    return [
        # (name, bytes, scaled?, phrase of the refusal or None when it must load)
        ("65535 x 65535 in 14 bytes, full size", zrv_bytes(65535, 65535, 7, [], 0), False, "limit"),
        ("65535 x 65535 with 1 run, at 128 x 128", zrv_bytes(65535, 65535, 7, [(255, 0xFFFF)]), True, None),
        ("runCount 0xFFFFFFFF in 14 bytes", zrv_bytes(2, 2, 7, [], 0xFFFFFFFF), False, "truncated"),
        ("runCount 0x55555556: 3 x runCount wraps to 2", zrv_bytes(4, 4, 7, [], 0x55555556), False, "truncated"),
        ("header cut at 13 bytes", zrv_bytes(1, 1, 7, [])[:13], False, "truncated"),
        ("last run cut", cut, False, "truncated"),
        ("width 0", zrv_bytes(0, 9, 7, [(9, 1)]), False, "no pixels"),
        ("height 0", zrv_bytes(9, 0, 7, [(9, 1)]), False, "no pixels"),
        ("runs short of the picture: black", zrv_bytes(300, 300, 6, [(3, 0xF800)]), False, None),
    ]


def test_hostile():
    """Each through whole-file loading and the incremental loader, in a child whose
    address space may grow by 64 MiB: refused with a GError that names the reason, or
    (where valid) loaded."""
    for name, data, scaled, phrase in hostile_cases():
        path = write("hostile.zrv", data)

        def attempt():
            outcomes = []
            for how in ("file", "pieces"):
                try:
                    if how == "file":
                        if scaled:
                            GdkPixbuf.Pixbuf.new_from_file_at_size(path, 128, 128)
                        else:
                            GdkPixbuf.Pixbuf.new_from_file(path)
                    else:
                        load_in_pieces(data, 7, (128, 128) if scaled else None)
                    outcomes.append(phrase is None)
                except GLib.Error as error:
                    print(f"  {name} ({how}): {error.message}")
                    outcomes.append(phrase is not None and phrase in error.message)
            return all(outcomes)

        passed, _ = in_child(attempt, 64)
        check(passed, f"hostile {name}: not handled as expected")
    # Text that happens to start with "MP" is refused, not shown as a picture.
    path = write("notes.zrv", b"MP3 player notes: buy batteries\n")
    try:
        GdkPixbuf.Pixbuf.new_from_file(path)
        check(False, "a text file named .zrv loaded as a picture")
    except GLib.Error:
        pass


PARTS = {"pixels": test_pixels, "incremental": test_incremental, "scaled": test_scaled,
         "thumbnailer": test_thumbnailer, "hostile": test_hostile}

try:
    PARTS[part]()
finally:
    shutil.rmtree(work, ignore_errors=True)
if failures:
    print(f"pixbuf_test {part}: {len(failures)} failure(s)")
    sys.exit(1)
print(f"pixbuf_test {part}: passed")
