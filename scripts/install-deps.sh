#!/usr/bin/env bash
# Installs every Debian package Tessarine needs to build, test and run.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(
  # toolchain and test frameworks
  build-essential cmake ninja-build pkg-config clang-format
  libgtest-dev libgmock-dev libbenchmark-dev python3
  # core
  libsqlite3-dev libssl-dev
  # application, widgets, D-Bus, ICU
  qt6-base-dev qt6-base-dev-tools libqt6svg6 libicu-dev libsystemd-dev
  # a font with Latin and Persian letters: widget tests read the colours of
  # drawn text, and the screenshots show both scripts
  fonts-dejavu-core
  # X11 backend
  libxcb1-dev libxcb-randr0-dev libxcb-res0-dev libxcb-screensaver0-dev
  libxcb-ewmh-dev libxcb-icccm4-dev
  # the X11 test desktop and the outside tools the tests drive
  xserver-xorg-core xserver-xorg-video-dummy openbox xterm tk8.6 wmctrl xdotool
  x11-xserver-utils x11-utils dbus-x11 dbus-daemon imagemagick
  # the server's core fonts ("fixed", "variable"), as a desktop installed
  # with its recommended packages has them: twm opens no window without
  xfonts-base
  # validates the installed desktop entry (scripts/check-install.py)
  desktop-file-utils
  # the other window managers the X11 tests run under, and their GTK client
  xfwm4 fluxbox icewm metacity i3-wm fvwm3 bspwm wmaker awesome jwm twm
  # marco aborts without MATE's mouse settings schema, which comes only with
  # the settings daemon's data files
  marco mate-settings-daemon-common
  python3-gi gir1.2-gtk-3.0
  # the Java (Swing) and emacs windows of the X11 tests' table of clients
  default-jre emacs-gtk
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${packages[@]}"
