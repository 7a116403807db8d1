#!/usr/bin/env bash
# `cmake --install` into a fresh prefix puts exactly the program, its manual
# page, its bash completion and its documentation there: nothing of the
# tests or the benchmarks.
# Arguments: cmake, the build tree, the source tree, the release.
set -euo pipefail
cmake=$1 build=$2 source=$3 release=$4

prefix=$(mktemp -d -t plixen-install.XXXXXX)
trap 'rm -rf "$prefix"' EXIT

"$cmake" --install "$build" --prefix "$prefix" >/dev/null

expected='bin/plixen
share/bash-completion/completions/plixen
share/doc/plixen/LICENSE
share/doc/plixen/README.md
share/doc/plixen/examples/demo/database.cfg
share/doc/plixen/examples/demo/main.cfg
share/doc/plixen/keys.md
share/man/man1/plixen.1'
installed=$(cd "$prefix" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)
if [[ $installed != "$expected" ]]; then
  echo "installed files differ from those expected (< expected, > installed):"
  diff <(echo "$expected") <(echo "$installed") || true
  exit 1
fi

cmp "$build/plixen.1" "$prefix/share/man/man1/plixen.1"
cmp "$source/LICENSE" "$prefix/share/doc/plixen/LICENSE"
cmp "$source/README.md" "$prefix/share/doc/plixen/README.md"
cmp "$source/docs/keys.md" "$prefix/share/doc/plixen/keys.md"
cmp "$source/packaging/bash-completion/plixen" "$prefix/share/bash-completion/completions/plixen"

# Every path under /usr/share that the manual page names is under the
# prefix's share/ too, but the Debian package's copyright file: the page
# names LICENSE for what it holds (roff writes a hyphen as \-).
named=$(sed 's/\\-/-/g; s/\\&//g' "$prefix/share/man/man1/plixen.1" |
  { grep -o '/usr/share/[A-Za-z0-9._+/-]*' || true; } | sed 's/[./]*$//' | LC_ALL=C sort -u)
if [[ -z $named ]]; then
  echo "the manual page names no path under /usr/share"
  exit 1
fi
for path in $named; do
  [[ $path == /usr/share/doc/plixen/copyright ]] && continue
  if [[ ! -e $prefix/${path#/usr/} ]]; then
    echo "the manual page names $path, but the install has no ${path#/usr/}"
    exit 1
  fi
done

version=$("$prefix/bin/plixen" --version)
version=${version%%$'\n'*}  # the version line; the copyright follows
if [[ $version != "plixen v$release" ]]; then
  echo "the installed program says \"$version\", not \"plixen v$release\""
  exit 1
fi

# man finds the page in the prefix's manual tree.
if command -v man >/dev/null 2>&1; then
  found=$(MANPATH="$prefix/share/man" man -w plixen)
  if [[ $found != "$prefix/share/man/man1/plixen.1" ]]; then
    echo "man -w plixen gave \"$found\""
    exit 1
  fi
fi
echo "installed: $(echo "$installed" | tr '\n' ' ')"
