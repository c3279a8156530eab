#!/usr/bin/env bash
# Packages the build tree as a .deb, unpacks it into a scratch root and runs the installed
# programs from there, up to filing a sample board's upload; also installs the tree under
# a scratch prefix and looks at what went where. Exit 77 (skipped) without dpkg-deb.
#
#   deb_install_test.sh BUILD_DIR VERSION CMAKE CPACK
set -euo pipefail
build=$1
version=$2
cmake=$3
cpack=$4

if ! command -v dpkg-deb >/dev/null; then
  echo "dpkg-deb is not installed: the package is not tested"
  exit 77
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tamberlo-package-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Installed under a prefix: the GNU directories.
"$cmake" --install "$build" --prefix "$scratch/prefix" >/dev/null
for file in bin/tamberlo bin/tamberlo-list bin/tamberlo-check bin/tamberlo-file \
    bin/tamberlo-index share/man/man1/tamberlo-index.1.gz share/man/man1/tamberlo.1.gz share/man/man1/tamberlo-list.1.gz \
    share/man/man1/tamberlo-check.1.gz share/man/man1/tamberlo-file.1.gz \
    share/man/man5/tamberlo.5.gz share/doc/tamberlo/README.md \
    share/doc/tamberlo/examples/tamberlo.ini; do
  [ -f "$scratch/prefix/$file" ] || fail "cmake --install left out $file"
done

# The package, made in the scratch directory.
"$cpack" --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log" >&2; fail "cpack failed"; }
debs=("$scratch"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single .deb: ${debs[*]}"
deb=${debs[0]}

[ "$(dpkg-deb -f "$deb" Package)" = tamberlo ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libtinfo libarchive13 libinih1 libsqlite3-0 libxxhash0; do
  grep -q "$library" <<<"$depends" || fail "Depends lacks $library: $depends"
done
[ "$(dpkg-deb -f "$deb" Suggests)" = unar ] || fail "Suggests: unar"

# Debian's checks of a package: no errors (warnings are shown).
if command -v lintian >/dev/null; then
  lintian --fail-on error --allow-root "$deb" >"$scratch/lintian.log" 2>&1 ||
    { cat "$scratch/lintian.log" >&2; fail "lintian found errors"; }
else
  echo "lintian is not installed: the package's policy is not checked"
fi

dpkg -x "$deb" "$scratch/root"
bin=$scratch/root/usr/bin
for file in usr/bin/tamberlo-check usr/share/man/man1/tamberlo-check.1.gz \
    usr/bin/tamberlo-file usr/share/man/man1/tamberlo-file.1.gz \
    usr/bin/tamberlo-index usr/share/man/man1/tamberlo-index.1.gz \
    usr/share/man/man1/tamberlo.1.gz usr/share/man/man1/tamberlo-list.1.gz \
    usr/share/man/man5/tamberlo.5.gz usr/share/doc/tamberlo/README.md \
    usr/share/doc/tamberlo/copyright usr/share/doc/tamberlo/changelog.gz \
    usr/share/doc/tamberlo/examples/tamberlo.ini; do
  [ -f "$scratch/root/$file" ] || fail "the package lacks $file"
done

# Without parameters the door shows its banners only; it runs in a scratch directory.
mkdir "$scratch/board"
banner=$(cd "$scratch/board" && TERM=dumb "$bin/tamberlo" </dev/null) || fail "tamberlo exit $?"
grep -q "Upload filing door for bulletin boards, release of 4/5/92" <<<"$banner" ||
  fail "tamberlo showed no closing banner: $banner"
[ -z "$(ls -A "$scratch/board")" ] || fail "tamberlo without parameters wrote files"

[ "$("$bin/tamberlo" --version)" = "Tamberlo v0.83 (package $version)" ] || fail "tamberlo --version"
[ "$("$bin/tamberlo-check" --version)" = "tamberlo-check $version" ] || fail "tamberlo-check --version"
[ "$("$bin/tamberlo-file" --version)" = "tamberlo-file $version" ] || fail "tamberlo-file --version"
[ "$("$bin/tamberlo-index" --version)" = "tamberlo-index $version" ] || fail "tamberlo-index --version"
"$bin/tamberlo" --help | grep -q "^usage: tamberlo " || fail "tamberlo --help"
# The example configuration, as installed, reads as the defaults.
check=$(cd "$scratch/board" && TAMBERLO_CONFIG="$scratch/root/usr/share/doc/tamberlo/examples/tamberlo.ini" \
  "$bin/tamberlo" --check-config) || fail "tamberlo --check-config of the example: exit $?: $check"
grep -q "^Configuration file: .*examples/tamberlo.ini" <<<"$check" || fail "--check-config: $check"
grep -q "^  An empty upload is held.$" <<<"$check" || fail "--check-config: $check"
help=$("$bin/tamberlo-list" --help) || fail "tamberlo-list --help exit $?"
grep -q "^usage: tamberlo-list" <<<"$help" || fail "tamberlo-list --help: $help"

# The installed door files a sample board's upload, described in the transfer log, with
# the caller's line on its standard input and output: a FIFO that this shell holds open
# both ways, so the line stays up until the door ends.
board=$scratch/board
mkdir -p "$board"/{upload,files,users,logs,B}
{ printf '\012JOHN SMITH'; head -c 574 /dev/zero; } >"$board/users/USER.LST"
printf '04-05-92 10:02 14400 JOHN SMITH #0\r\n' >"$board/logs/CALLERS.LOG"
printf 'Board started\r\n' >"$board/logs/SYSOP.LOG"
: >"$board/files/FILES.DAT"
entry=$(printf '%-8s%s%-78s  %-79s' 10:01:27 R 'C:\UPLOAD\NEW.ZIP"' 'A maze game')
printf '%-236s\r\n' "$entry" >"$board/B/BETA.LOG"
head -c 1000 /dev/zero >"$board/upload/new.zip"
mkfifo "$scratch/line"
exec 3<>"$scratch/line"
status=0
(cd "$board" && FOSSIL_COM1=stdio TERM=dumb "$bin/tamberlo" "$board/upload/" "$board/files/" \
  "$board/users/" 14400 1 FILES.DAT - "$board/logs/" <"$scratch/line" >"$scratch/caller" \
  2>"$scratch/local") || status=$?
exec 3>&-
[ $status -eq 0 ] || fail "the installed door ended with exit code $status: $(cat "$scratch/local")"
grep -q "NEW.ZIP found." "$scratch/caller" || fail "the caller was not told: $(cat "$scratch/caller")"
[ -f "$board/files/new.zip" ] && [ ! -e "$board/upload/new.zip" ] || fail "the upload was not moved"
grep -q '"NEW.ZIP" = 1K' "$board/logs/SYSOP.LOG" || fail "SYSOP.LOG: $(cat "$board/logs/SYSOP.LOG")"
csv=$("$bin/tamberlo-list" --csv --uploader "john smith" "$board/files/FILES.DAT")
grep -q "^0,NEW.ZIP,A maze game,0,0,8,John Smith," <<<"$csv" || fail "the record: $csv"
echo "the package $(basename "$deb") installs and runs (Depends: $depends)"
