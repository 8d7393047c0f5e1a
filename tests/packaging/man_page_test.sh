#!/bin/sh
# The manual page: groff finds nothing to warn about, and man renders every
# section a reader looks for. Usage: man_page_test.sh PAGE
set -eu
page=$1
warnings=$(groff -ww -z -man "$page" 2>&1) || { echo "groff failed: $warnings"; exit 1; }
[ -z "$warnings" ] || { echo "groff warns:"; echo "$warnings"; exit 1; }
text=$(MANWIDTH=80 MANPAGER=cat PAGER=cat man -l "$page" 2>&1)
for section in NAME SYNOPSIS DESCRIPTION OPTIONS "SETTINGS FILE" KEYS "SERVER COMMANDS" FILES ENVIRONMENT \
               "EXIT STATUS" EXAMPLES "SEE ALSO"; do
  printf '%s\n' "$text" | grep -qx "$section" || { echo "no section $section"; exit 1; }
done
for word in QUOLAN_COM1 QUOLAN.CFG DIR.LST FREE.SPC 'QLN.$$$' dialout TERMINATOR; do
  printf '%s\n' "$text" | grep -qF "$word" || { echo "the page never names $word"; exit 1; }
done
echo "ok"
