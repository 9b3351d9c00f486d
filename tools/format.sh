#!/usr/bin/env bash
# Formats every C++ file of the tree with the root .clang-format.
#   tools/format.sh           formats the files in place
#   tools/format.sh --check   changes nothing; lists the files that are not formatted and fails
#                             (tools/test.sh runs it first)
set -euo pipefail
cd "$(dirname "$0")/.."
files() { git ls-files -co --exclude-standard '*.h' '*.cpp'; }
case "${1:-}" in
  "") files | xargs -r clang-format -i ;;
  --check)
    bad=$(files | xargs -r clang-format --dry-run 2>&1 | sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: warning: code should be clang-formatted.*/\1/p' | sort -u)
    if [ -n "$bad" ]; then
      echo "tools/format.sh: not formatted with the root .clang-format (run tools/format.sh):" >&2
      printf '  %s\n' $bad >&2
      exit 1
    fi
    ;;
  *) echo "tools/format.sh: unknown option '$1'" >&2; exit 2 ;;
esac
