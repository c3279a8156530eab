#!/usr/bin/env bash
# Configures the source tree with TAMBERLO_BUILD_TESTS=OFF and GoogleTest hidden from
# find_package; looks at its targets and builds and runs the smallest program.
#
#   without_tests_test.sh SOURCE_DIR CMAKE VERSION
set -euo pipefail
source=$1
cmake=$2
version=$3

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tamberlo-notests-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$cmake" -S "$source" -B "$scratch/build" -DCMAKE_BUILD_TYPE=Release \
  -DTAMBERLO_BUILD_TESTS=OFF -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON >"$scratch/configure.log" 2>&1 ||
  { cat "$scratch/configure.log" >&2; fail "configure without the tests failed"; }
"$cmake" --build "$scratch/build" --target help >"$scratch/targets"
for target in tamberlo tamberlo-list tamberlo-check tamberlo-file; do
  grep -q "\\.\\.\\. $target\$" "$scratch/targets" || fail "no target $target"
done
grep -q tamberlo_tests "$scratch/targets" && fail "the tests are a target"
# The smallest of the programs built and run: the whole build is the release build's job.
"$cmake" --build "$scratch/build" --target tamberlo-list >"$scratch/build.log" 2>&1 ||
  { tail -50 "$scratch/build.log" >&2; fail "build without the tests failed"; }
"$scratch/build/tamberlo-list" --version | grep -qF "$version" || fail "tamberlo-list --version"
echo ok
