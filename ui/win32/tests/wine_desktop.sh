#!/usr/bin/env bash
# Sets a Wine prefix up for hailstone.exe's window as on Windows:
# wine_desktop.sh WINE_RUN PREFIX PPI
set -euo pipefail
wine_run=$1 prefix=$2 ppi=$3

reg() { "$wine_run" "$prefix" reg add "$@" /f >/dev/null; }
# A desktop of Wine's own, so that windows get their frames and the focus
# behaves as on Windows without a window manager; the density under test.
reg 'HKCU\Software\Wine\Explorer' /v Desktop /d Default
reg 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1280x1024
reg 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$ppi"
# Windows has Arial; here its metric twin stands in for it.
reg 'HKCU\Software\Wine\Fonts\Replacements' /v Arial /d 'Liberation Sans'
reg 'HKCU\Software\Wine\Fonts\Replacements' /v 'Arial Bold' /d 'Liberation Sans Bold'
