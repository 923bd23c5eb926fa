#!/usr/bin/env bash
# tests/completion_test.sh: drives the bash completion functions in completion/ on a small tree of
# files and checks what they offer. Usage: completion_test.sh COMPLETION_DIR
set -uo pipefail
completion_dir=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir -p data/sub 'with space'
touch data/a.dat data/b.dat other.txt 'with space/x.dat'

failures=0
# check PROGRAM 'WORDS ...' 'EXPECTED OFFERS ...': completes the last of WORDS (an empty last word
# is written as a trailing space) and compares the offers, sorted, with EXPECTED.
check() {
  local program=$1 line=$2 expected=$3 function
  local -a words
  read -ra words <<<"$line"
  if [[ $line == *' ' ]]; then words+=(''); fi
  function=$(complete -p "$program" | sed -n 's/.*-F \([^ ]*\).*/\1/p')
  COMP_WORDS=("${words[@]}")
  COMP_CWORD=$((${#words[@]} - 1))
  COMP_LINE=$line
  COMP_POINT=${#line}
  COMPREPLY=()
  "$function" "$program" "${words[-1]}" "${words[-2]:-}"
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd ' ')
  if [[ $got != "$expected" ]]; then
    printf 'FAILED: "%s" offers [%s], expected [%s]\n' "$line" "$got" "$expected"
    failures=$((failures + 1))
  fi
}

for completion in "$completion_dir"/*.bash; do
  # shellcheck source=/dev/null
  source "$completion"
done

check recgen 'recgen ' '-f -l -r'
check recgen 'recgen -' '-f -l -r'
check recgen 'recgen -l20 1:5 ' '-f -l -r'
check recgen 'recgen -r' '-r'
check recgen 'recgen -l' ''
check recgen 'recgen -l2' ''
check recgen 'recgen 5' ''
check recgen 'recgen -f' '-fdata/ -fother.txt -fwith\ space/'
check recgen 'recgen -fdata/' '-fdata/a.dat -fdata/b.dat -fdata/sub/'
check recgen 'recgen -Fdata/a' '-Fdata/a.dat'
check recgen 'recgen -l20 5 -fot' '-fother.txt'
check recgen 'recgen -fnothing' ''

check reccheck 'reccheck ' 'data/ other.txt with\ space/'
check reccheck 'reccheck -' '-- --help --version -e -j -k -l -s'
check reccheck 'reccheck -j ' ''
check reccheck 'reccheck --' '-- --help --version'
check reccheck 'reccheck --v' '--version'
check reccheck 'reccheck -s -k ' ''
check reccheck 'reccheck -l ' ''
check reccheck 'reccheck -s -k 1:5 data/' 'data/a.dat data/b.dat data/sub/'
check reccheck 'reccheck data/a.dat -- -' '-f -l -r'
check reccheck 'reccheck data/a.dat -- -l20 -fdata/' '-fdata/a.dat -fdata/b.dat -fdata/sub/'
# Without recgen's completion loaded, reccheck's loads it from beside itself.
unset -f _recgen
check reccheck 'reccheck data/a.dat -- -fo' '-fother.txt'

if [[ $failures -gt 0 ]]; then exit 1; fi
echo "all completion cases passed"
