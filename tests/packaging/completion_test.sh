#!/usr/bin/env bash
# The bash completion in real bash, started with no start-up files, so
# bash-completion's helpers are not there: the options offered for a
# dash, only directories after -C, and /P and /M. Where bash-completion is
# installed, the same again with its helpers loaded.
# Arguments: the completion file.
set -euo pipefail
completion=$(realpath "$1")

work=$(mktemp -d -t plixen-completion.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir "$work/board" "$work/board/inner" "$work/boards two" "$work/bare"
touch "$work/afile" "$work/board/database.cfg"

# What the completion offers with the words of a command line, the last
# being completed: one offer a line, sorted.
# Arguments: bash-completion's script to load first (or ""), the
# completion, the words.
cat >"$work/offers.sh" <<'SCRIPT'
if [[ -n $1 ]]; then
  source "$1"
  declare -F _filedir >/dev/null || echo "bash-completion gave no _filedir" >&2
fi
source "$2"
shift 2
registered=$(complete -p plixen)
function=${registered#*-F }
function=${function%% *}
COMP_WORDS=("$@")
COMP_CWORD=$(($# - 1))
COMP_LINE="$*"
COMP_POINT=${#COMP_LINE}
"$function" plixen "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
if ((${#COMPREPLY[@]} > 0)); then printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort; fi
SCRIPT

failures=0
# check WHAT EXPECTED WORD...: the offers for WORD... in $work, with
# bash-completion loaded from $preload when that is set.
check() {
  local what=$1 expected=$2
  shift 2
  local got
  got=$(cd "$work" && bash --norc --noprofile "$work/offers.sh" "$preload" "$completion" "$@" \
    2>"$work/errors") || true
  if [[ $got != "$expected" || -s $work/errors ]]; then
    echo "FAIL: $what${preload:+ (with bash-completion)}: for '$*'"
    echo "  expected: $(tr '\n' ' ' <<<"$expected")"
    echo "  offered:  $(tr '\n' ' ' <<<"$got")"
    cat "$work/errors"
    failures=$((failures + 1))
  fi
}

run_checks() {
  check "options after a dash" $'--csv\n--help\n--html\n--json\n--version\n-C\n-h' plixen -
  check "a long option" '--json' plixen --j
  check "--c" '--csv' plixen --c
  check "--ht" '--html' plixen --ht
  check "directories only after -C" $'bare\nboard\nboards two' plixen -C ''
  check "directories by their start" $'board\nboards two' plixen -C bo
  check "a directory's directories" 'board/inner' plixen -C board/
  check "no file after -C" '' plixen -C af
  check "after -C and its directory" $'/M\n/P' plixen -C board /
  check "-C after other options" 'board/inner' plixen --json -C board/i
  check "/P and /M" $'/M\n/P' plixen /
  check "/p in small letters" '/P' plixen /p
  check "/M" '/M' plixen /M
  check "/P with /M" '/M' plixen /P /m
  check "an empty word" $'--csv\n--help\n--html\n--json\n--version\n-C\n-h\n/M\n/P' plixen ''
  check "no file names" '' plixen af
}

preload=
if bash --norc --noprofile -c 'declare -F _filedir' >/dev/null; then
  echo "FAIL: _filedir is there without bash-completion"
  failures=$((failures + 1))
fi
run_checks
if [[ -r /usr/share/bash-completion/bash_completion ]]; then
  preload=/usr/share/bash-completion/bash_completion
  run_checks
else
  echo "bash-completion is not installed: checked with plain compgen only"
fi

if ((failures > 0)); then
  exit 1
fi
echo "the completion offers what it should"
