#!/usr/bin/env bash
# Builds the Debian package from a build tree with cpack, as tools/package
# does, into a scratch folder, and checks it: its files with their owners and
# modes, its control fields, the stripped binary, the compressed files, and
# what lintian says.
# Arguments: cpack, the build tree, the source tree, the release.
set -euo pipefail
cpack=$1 build=$2 source=$3 release=$4

work=$(mktemp -d -t plixen-package.XXXXXX)
trap 'rm -rf "$work"' EXIT

if ! "$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$work" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  exit 1
fi
deb=$work/plixen_${release}-1_$(dpkg --print-architecture).deb
if [[ ! -f $deb ]]; then
  echo "cpack made no $deb:"
  cat "$work/cpack.log"
  exit 1
fi

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The files, each with its mode and owner (sizes and times vary).
expected='drwxr-xr-x root/root ./usr/
drwxr-xr-x root/root ./usr/bin/
-rwxr-xr-x root/root ./usr/bin/plixen
drwxr-xr-x root/root ./usr/share/
drwxr-xr-x root/root ./usr/share/doc/
drwxr-xr-x root/root ./usr/share/doc/plixen/
-rw-r--r-- root/root ./usr/share/doc/plixen/README.md
-rw-r--r-- root/root ./usr/share/doc/plixen/changelog.Debian.gz
-rw-r--r-- root/root ./usr/share/doc/plixen/copyright
-rw-r--r-- root/root ./usr/share/doc/plixen/keys.md
drwxr-xr-x root/root ./usr/share/man/
drwxr-xr-x root/root ./usr/share/man/man1/
-rw-r--r-- root/root ./usr/share/man/man1/plixen.1.gz'
contents=$(dpkg-deb --contents "$deb" | awk '{ print $1, $2, $6 }' | LC_ALL=C sort -k3)
if [[ $contents != "$expected" ]]; then
  fail "the package's files differ (< expected, > in the package):"
  diff <(echo "$expected") <(echo "$contents") || true
fi

control=$(dpkg-deb --ctrl-tarfile "$deb" | tar -tvf - | awk '{ print $1, $2, $6 }' | LC_ALL=C sort -k3)
for line in '-rw-r--r-- root/root ./control' '-rw-r--r-- root/root ./md5sums'; do
  grep -qxF -- "$line" <<<"$control" || fail "control archive lacks \"$line\": $control"
done

field() { dpkg-deb --field "$deb" "$1"; }
check_field() {
  local value
  value=$(field "$1")
  [[ $value == $2 ]] || fail "$1 is \"$value\", expected $2"
}
check_field Package plixen
check_field Version "$release-1"
check_field Section utils
check_field Priority optional
check_field Maintainer '?*<?*@?*>'
# The dependencies come from dpkg-shlibdeps: versioned, libc among them.
check_field Depends '*libc6 (>= *)*'
check_field Description '?*'

dpkg-deb -x "$deb" "$work/root"
root=$work/root

# Stripped: no symbol table, no debugging information, no compiler notes.
sections=$(readelf -SW "$root/usr/bin/plixen")
for section in .symtab .debug_info .comment; do
  if grep -qF " $section " <<<"$sections"; then fail "usr/bin/plixen still has $section"; fi
done

version=$("$root/usr/bin/plixen" --version)
version=${version%%$'\n'*}  # the version line; the copyright follows
[[ $version == "plixen v$release" ]] || fail "the packaged program says \"$version\""

# Compressed as gzip -9n does: no file name, no time stamp, best compression.
for file in usr/share/man/man1/plixen.1.gz usr/share/doc/plixen/changelog.Debian.gz; do
  # magic 1f 8b, method 08, flags 00 (no name), time 00000000, extra flags 02
  header=$(od -An -tx1 -N9 "$root/$file" | tr -d ' \n')
  [[ $header == 1f8b08000000000002 ]] || fail "$file is not compressed as gzip -9n does (header $header)"
done
cmp <(gzip -dc "$root/usr/share/man/man1/plixen.1.gz") "$source/docs/plixen.1" ||
  fail "the packaged manual page is not docs/plixen.1"
cmp <(gzip -dc "$root/usr/share/doc/plixen/changelog.Debian.gz") "$source/packaging/debian/changelog" ||
  fail "the packaged changelog is not packaging/debian/changelog"

# lintian: no error, and no warning beyond those accounted for here.
#  initial-upload-closes-no-bugs: the package is not uploaded to Debian, so
#  its first changelog entry has no bug of Debian's to close.
allowed_warnings=(initial-upload-closes-no-bugs)
lintian_output=$(lintian "$deb" 2>&1 | grep -v '^running with root privileges is not recommended!$' || true)
echo "lintian:"
echo "$lintian_output" | grep -E '^[A-Z]: ' || echo "(no tags)"
while read -r kind _ tag _; do
  case $kind in
    E:) fail "lintian error $tag" ;;
    W:)
      allowed=no
      for known in "${allowed_warnings[@]}"; do [[ $tag == "$known" ]] && allowed=yes; done
      [[ $allowed == yes ]] || fail "lintian warning $tag"
      ;;
  esac
done < <(grep -E '^[EW]: ' <<<"$lintian_output" || true)

if ((failures > 0)); then
  exit 1
fi
echo "package $(basename "$deb"): files, fields and lintian as expected"
