#!/bin/sh
# Runs a Windows test program under Wine. Where Wine cannot start it here
# (no Wine, or a kernel that cannot run 32-bit programs), says so and gives
# status 77, which CTest shows as skipped: never a silent pass.
#   wine-test.sh WINE PROGRAM [ARGUMENTS...]
wine=$1
shift
if ! why=$("$wine" "$@" --gtest_list_tests 2>&1 >/dev/null); then
  echo "SKIPPED: $wine cannot run $1 here: $why" | head -c 600
  echo
  exit 77
fi
exec "$wine" "$@"
