#!/usr/bin/env bash
# Lints the manual pages: mandoc's warnings and man's (groff's) warnings both fail.
# Exit 77 (skipped) when neither tool is installed.
#
#   man_lint_test.sh MAN_DIR
set -euo pipefail
pages=("$1"/*.[0-9])
checked=no
status=0

if command -v mandoc >/dev/null; then
  checked=yes
  mandoc -T lint -W warning "${pages[@]}" || status=1
fi
if command -v man >/dev/null; then
  checked=yes
  for page in "${pages[@]}"; do
    warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    if [ -n "$warnings" ]; then
      echo "$page: $warnings" >&2
      status=1
    fi
  done
fi
if [ $checked = no ]; then
  echo "neither mandoc nor man is installed: the manual pages are not linted"
  exit 77
fi
exit $status
