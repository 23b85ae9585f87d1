#!/usr/bin/env bash
# scripts/run.sh refuses at once, in one line, when there is no graphical session, before it
# installs or builds anything; with a display it goes on to the install (a stand-in here that
# logs its call and stops the script).
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/scripts"
cp "$root/scripts/run.sh" "$work/scripts/"
printf '#!/bin/sh\necho install >>"%s/log"\nexit 3\n' "$work" >"$work/scripts/install.sh"

passed=0 failed=0
# <DISPLAY or -> <WAYLAND_DISPLAY or -> <exit status> <lines on stderr> <install run: yes|no>
while read -r display wayland want_rc want_lines want_install; do
  : >"$work/log"
  args=(env -u DISPLAY -u WAYLAND_DISPLAY)
  [ "$display" != - ] && args+=("DISPLAY=$display")
  [ "$wayland" != - ] && args+=("WAYLAND_DISPLAY=$wayland")
  "${args[@]}" bash "$work/scripts/run.sh" >/dev/null 2>"$work/err"
  rc=$?
  lines=$(wc -l <"$work/err")
  installed=no
  [ -s "$work/log" ] && installed=yes
  if [ "$rc" = "$want_rc" ] && [ "$lines" = "$want_lines" ] && [ "$installed" = "$want_install" ]; then
    passed=$((passed + 1))
  else
    echo "FAIL: DISPLAY $display WAYLAND_DISPLAY $wayland: exit $rc, $lines lines, install $installed"
    cat "$work/err"
    failed=$((failed + 1))
  fi
done <<'TABLE'
- - 1 1 no
:99 - 3 0 yes
- wayland-0 3 0 yes
TABLE

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
