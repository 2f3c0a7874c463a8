#!/usr/bin/python3
"""Renders the image/x-zrv icon (image-x-zrv.svg) into icons/image-x-zrv-{16,32,48}.png
for icon themes that look up fixed sizes. Needs python3-gi with GdkPixbuf and its
SVG loader (Debian: gir1.2-gdkpixbuf-2.0, librsvg2-common)."""

import os

import gi

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf  # noqa: E402

here = os.path.dirname(os.path.abspath(__file__))
os.makedirs(os.path.join(here, "icons"), exist_ok=True)
for size in (16, 32, 48):
    pixbuf = GdkPixbuf.Pixbuf.new_from_file_at_size(os.path.join(here, "image-x-zrv.svg"), size, size)
    pixbuf.savev(os.path.join(here, "icons", f"image-x-zrv-{size}.png"), "png", [], [])
