#!/usr/bin/python3
# A GTK 3 window that draws its own title bar (a header bar), as GNOME
# programs do. Under a compositing window manager GTK also draws a shadow
# around it and publishes its width in _GTK_FRAME_EXTENTS.
# Usage: gtk-header-bar-client.py TITLE WIDTH HEIGHT X Y
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import Gtk  # noqa: E402

title = sys.argv[1]
width, height, x, y = (int(value) for value in sys.argv[2:6])

window = Gtk.Window(title=title)
bar = Gtk.HeaderBar(title=title, show_close_button=True)
window.set_titlebar(bar)
window.set_default_size(width, height)
window.move(x, y)
window.connect("destroy", Gtk.main_quit)
window.show_all()
Gtk.main()
