#!/usr/bin/env bash
# The installer under Wine, silently: it puts the programs, the help page, the
# Start-menu entry, the .zrv association with its icon and the uninstall entry in
# place; the uninstaller takes everything away again. Then the zip holds the two
# programs and the help page.
#
#   installer_test.sh WINDOWS_BUILD_DIR   (in run_under_wine.sh's Wine session)
set -euo pipefail

build=$(realpath "$1")
wine=$(command -v wine || command -v wine64)
setup=$(ls "$build"/dist/Vorlix-*-setup.exe)
zip=$(ls "$build"/dist/Vorlix-*-windows-x64.zip)
fail() {
  echo "installer_test: FAIL: $*" >&2
  exit 1
}

prefix_c=$WINEPREFIX/drive_c
target=$prefix_c/Vorlix-installed
menu="$prefix_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Vorlix.lnk"
rm -rf "$target"
regquery() {  # regquery KEY [VALUE]: the value's data, or nothing
  local which=(/ve)
  [ -n "${2:-}" ] && which=(/v "$2")
  "$wine" reg query "$1" "${which[@]}" 2>/dev/null | tr -d '\r' | awk -F'    ' 'NF >= 4 {print $4}'
}

"$wine" "$setup" /S "/D=C:\\Vorlix-installed" </dev/null
for file in Vorlix.exe zrv.exe Vorlix.html Uninstall.exe; do
  [ -f "$target/$file" ] || fail "no $file after installing"
done
cmp "$target/Vorlix.exe" "$build/win32/Vorlix.exe" || fail "the installed Vorlix.exe is not the built one"
[ -f "$menu" ] || fail "no Start-menu entry"
[ "$(regquery 'HKLM\Software\Classes\.zrv')" = "Vorlix.zrv" ] || fail ".zrv is not associated"
[ "$(regquery 'HKLM\Software\Classes\Vorlix.zrv\DefaultIcon')" = 'C:\Vorlix-installed\Vorlix.exe,0' ] ||
  fail "the .zrv icon is not Vorlix.exe's"
command=$(regquery 'HKLM\Software\Classes\Vorlix.zrv\shell\open\command')
[ "$command" = '"C:\Vorlix-installed\Vorlix.exe" "%1"' ] || fail "the open command is $command"
[ "$(regquery 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Vorlix' DisplayVersion)" = 1.0.0.1 ] ||
  fail "no uninstall entry"

# The uninstaller copies itself away and runs from there: wait for it to finish.
"$wine" "$target/Uninstall.exe" /S </dev/null
for _ in $(seq 100); do
  [ -e "$target" ] || break
  sleep 0.2
done
[ ! -e "$target" ] || fail "left after uninstalling: $(ls -A "$target")"
[ ! -e "$menu" ] || fail "the Start-menu entry is left after uninstalling"
[ -z "$(regquery 'HKLM\Software\Classes\.zrv')" ] || fail "the .zrv association is left"
[ -z "$(regquery 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Vorlix' DisplayVersion)" ] ||
  fail "the uninstall entry is left"

listing=$(unzip -Z1 "$zip" | sort | tr '\n' ' ')
[ "$listing" = "Vorlix-1.0.0.1/ Vorlix-1.0.0.1/Vorlix.exe Vorlix-1.0.0.1/Vorlix.html Vorlix-1.0.0.1/zrv.exe " ] ||
  fail "the zip holds: $listing"
echo "installer_test: installed, associated, uninstalled without a trace; the zip holds both programs"
