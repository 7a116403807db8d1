#!/usr/bin/env bash
# Builds the Debian package three times with tools/package (dpkg-buildpackage
# from debian/), each from a copy of the tree in a folder of its own, and
# checks it: the builds give the same bytes, its files with their owners
# and modes, its control fields, the stripped and hardened binary, the
# compressed files, the paths the manual page names, and what lintian says.
# Arguments: the source tree, the build tree (for the manual page made from
# docs/plixen.1.in), the release.
set -euo pipefail
source=$1 build=$2 release=$3

work=$(mktemp -d -t plixen-package.XXXXXX)
trap 'rm -rf "$work"' EXIT

# Each copy is built into its own build/, so no two builds share the path
# of their sources or of their output (tools/package builds in
# FOLDER/package/), and none of that may change a byte:
#  "a b"         a git checkout of its own, in a path with a blank, which
#                dpkg-buildflags leaves unmapped;
#  other         no git checkout, its files dated long ago;
#  outer/plixen  no git checkout either, inside an unrelated git work tree
#                whose files and commits are not the project's.
# No SOURCE_DATE_EPOCH is given: "a b" takes its date from its commit, the
# other two from debian/changelog, so the commit is dated as the changelog
# is and all three must agree. A date taken from the unrelated repository's
# commit (made just now) would show as different bytes.
unset SOURCE_DATE_EPOCH
changelog_date=$(dpkg-parsechangelog -l "$source/debian/changelog" -S Timestamp)
git_quiet() {
  git -c user.name=plixen-test -c user.email=plixen-test@example.invalid \
    -c commit.gpgsign=false -c init.defaultBranch=main "$@" >/dev/null
}
copies=("a b" other outer/plixen)
for copy in "${copies[@]}"; do
  mkdir -p "$work/$copy"
  tar -C "$source" --exclude='./build*' --exclude=./.git -cf - . | tar -xf - -C "$work/$copy"
done
git_quiet -C "$work/a b" init
git_quiet -C "$work/a b" add -A
GIT_AUTHOR_DATE=@$changelog_date GIT_COMMITTER_DATE=@$changelog_date \
  git_quiet -C "$work/a b" commit -m "the tree"
find "$work/other" -exec touch -h -d 2001-01-01T00:00:00Z {} +
echo "another project" >"$work/outer/README"
git_quiet -C "$work/outer" init
git_quiet -C "$work/outer" add README
git_quiet -C "$work/outer" commit -m "another project"

deb_name=plixen_${release}_$(dpkg --print-architecture).deb
for copy in "${copies[@]}"; do
  tree=$work/$copy
  if ! (cd "$tree" && tools/package) >"$work/build.log" 2>&1; then
    echo "tools/package failed in $copy/:"
    cat "$work/build.log"
    exit 1
  fi
  if [[ ! -f $tree/build/$deb_name ]]; then
    echo "tools/package made no $deb_name in $copy/build/:"
    cat "$work/build.log"
    exit 1
  fi
done
deb=$work/${copies[0]}/build/$deb_name

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Reproducible: the same tree, built again elsewhere, gives the same bytes.
(cd "$work" && for copy in "${copies[@]}"; do sha256sum "$copy/build/$deb_name"; done)
for copy in "${copies[@]:1}"; do
  cmp "$deb" "$work/$copy/build/$deb_name" || fail "the builds in ${copies[0]}/ and $copy/ differ"
done

# The files, each with its mode and owner (sizes and times vary).
expected='drwxr-xr-x root/root ./
drwxr-xr-x root/root ./usr/
drwxr-xr-x root/root ./usr/bin/
-rwxr-xr-x root/root ./usr/bin/plixen
drwxr-xr-x root/root ./usr/share/
drwxr-xr-x root/root ./usr/share/bash-completion/
drwxr-xr-x root/root ./usr/share/bash-completion/completions/
-rw-r--r-- root/root ./usr/share/bash-completion/completions/plixen
drwxr-xr-x root/root ./usr/share/doc/
drwxr-xr-x root/root ./usr/share/doc/plixen/
-rw-r--r-- root/root ./usr/share/doc/plixen/README.md.gz
-rw-r--r-- root/root ./usr/share/doc/plixen/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/plixen/copyright
drwxr-xr-x root/root ./usr/share/doc/plixen/examples/
drwxr-xr-x root/root ./usr/share/doc/plixen/examples/demo/
-rw-r--r-- root/root ./usr/share/doc/plixen/examples/demo/database.cfg
-rw-r--r-- root/root ./usr/share/doc/plixen/examples/demo/main.cfg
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
check_field Version "$release"
check_field Section utils
check_field Priority optional
check_field Maintainer '?*<?*@?*>'
# The Maintainer is the holder that the copyright file names (after the
# years), and its Upstream-Contact.
copyright_file=$(dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/share/doc/plixen/copyright)
holder=$(sed -n 's/^Copyright: [0-9][-0-9, ]* //p' <<<"$copyright_file")
contact=$(sed -n 's/^Upstream-Contact: //p' <<<"$copyright_file")
maintainer=$(field Maintainer)
maintainer_name=${maintainer%% <*}
[[ -n $holder && ${holder#[Tt]he } == "${maintainer_name#[Tt]he }" ]] ||
  fail "the Maintainer \"$maintainer\" is not the copyright holder \"$holder\""
[[ $maintainer == "$contact" ]] || fail "the Maintainer \"$maintainer\" is not the Upstream-Contact \"$contact\""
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
for file in usr/share/man/man1/plixen.1.gz usr/share/doc/plixen/changelog.gz \
  usr/share/doc/plixen/README.md.gz; do
  # magic 1f 8b, method 08, flags 00 (no name), time 00000000, extra flags 02
  header=$(od -An -tx1 -N9 "$root/$file" | tr -d ' \n')
  [[ $header == 1f8b08000000000002 ]] || fail "$file is not compressed as gzip -9n does (header $header)"
done
same() { cmp <(gzip -dc "$root/$1") "$2" || fail "the packaged $1 is not $2"; }
same usr/share/man/man1/plixen.1.gz "$build/plixen.1"
same usr/share/doc/plixen/changelog.gz "$source/debian/changelog"
same usr/share/doc/plixen/README.md.gz "$source/README.md"
# Left uncompressed, under the name the manual page gives it.
cmp "$root/usr/share/doc/plixen/keys.md" "$source/docs/keys.md" ||
  fail "the packaged keys.md is not docs/keys.md"
cmp "$root/usr/share/doc/plixen/copyright" "$source/debian/copyright" ||
  fail "the packaged copyright is not debian/copyright"
for file in database.cfg main.cfg; do
  cmp "$root/usr/share/doc/plixen/examples/demo/$file" "$source/demo/$file" ||
    fail "the example board's $file is not demo/$file"
done
# Every path under /usr that the installed manual page names is in the
# package (roff writes a hyphen as \- and may break a word with \&).
named=$(gzip -dc "$root/usr/share/man/man1/plixen.1.gz" | sed 's/\\-/-/g; s/\\&//g' |
  { grep -o '/usr/[A-Za-z0-9._+/-]*' || true; } | sed 's/[./]*$//' | LC_ALL=C sort -u)
[[ -n $named ]] || fail "the manual page names no path under /usr"
for path in $named; do
  [[ -e $root$path ]] || fail "the manual page names $path, which the package does not hold"
done
# The example board lists, as the manual page's EXAMPLES say.
listing=$(cd "$root/usr/share/doc/plixen/examples/demo" && printf '\033' | "$root/usr/bin/plixen" | tr -d '\r')
# The first page of the demo board's conferences, its prompt, and Esc's banner.
[[ $(grep -c '^Astronomy After Dark  *42  *E  *STARS ' <<<"$listing") == 1 &&
  $listing == *'Top Of List: Any key to continue PLIXEN v5.52a'* ]] ||
  fail "the example board does not list: $listing"

# lintian: no error, and no warning beyond those accounted for here.
#  initial-upload-closes-no-bugs: the package is not uploaded to Debian, so
#  its first changelog entry has no bug of Debian's to close.
allowed_warnings=(initial-upload-closes-no-bugs)
# lintian leaves a file of its own in its TMPDIR on every run: here, the
# test's folder, which goes with it.
lintian_output=$(TMPDIR=$work lintian -I "$deb" 2>&1 | grep -v '^running with root privileges is not recommended!$' || true)
echo "lintian:"
echo "$lintian_output" | grep -E '^[A-Z]: ' || echo "(no tags)"
# Built with all of Debian's hardening flags: no hardening tag, even as
# information.
if grep -E '^[A-Z]: plixen[^ ]*: hardening-' <<<"$lintian_output"; then
  fail "lintian finds the binary not hardened"
fi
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
