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
check reccheck 'reccheck -' '-- --combine --help --part --version -e -j -k -l -o -q -s -t'
check reccheck 'reccheck -j ' ''
check reccheck 'reccheck --' '-- --combine --help --part --version'
check reccheck 'reccheck --part ' ''
check reccheck 'reccheck --c' '--combine'
check reccheck 'reccheck --combine ' 'data/ other.txt with\ space/'
check reccheck 'reccheck --v' '--version'
check reccheck 'reccheck -s -k ' ''
check reccheck 'reccheck -l ' ''
check reccheck 'reccheck -o ' 'data/ other.txt with\ space/'
check reccheck 'reccheck -o data/' 'data/a.dat data/b.dat data/sub/'
check reccheck 'reccheck -s -k 1:5 data/' 'data/a.dat data/b.dat data/sub/'
check reccheck 'reccheck data/a.dat -- -' '-f -l -r'
check reccheck 'reccheck data/a.dat -- -l20 -fdata/' '-fdata/a.dat -fdata/b.dat -fdata/sub/'
# Without recgen's completion loaded, reccheck's loads it from beside itself.
unset -f _recgen
check reccheck 'reccheck data/a.dat -- -fo' '-fother.txt'

# recgen-mpi: its own first arguments, then recgen's.
check recgen-mpi 'recgen-mpi ' '--help --part --parts --version -f -l -r'
check recgen-mpi 'recgen-mpi -' '--help --part --parts --version -f -l -r'
check recgen-mpi 'recgen-mpi --p' '--part --parts'
check recgen-mpi 'recgen-mpi -f' '-fdata/ -fother.txt -fwith\ space/'
check recgen-mpi 'recgen-mpi --parts ' '-f -l -r'
check recgen-mpi 'recgen-mpi --parts -l20 -fdata/' '-fdata/a.dat -fdata/b.dat -fdata/sub/'
check recgen-mpi 'recgen-mpi --parts --p' ''
check recgen-mpi 'recgen-mpi --part ' ''
check recgen-mpi 'recgen-mpi --part 3/8 ' '-f -l -r'
check recgen-mpi 'recgen-mpi --part 3/8 -fo' '-fother.txt'
check recgen-mpi 'recgen-mpi --help ' ''
check recgen-mpi 'recgen-mpi -l20 --p' ''
# reccheck-mpi: --parts first, then reccheck's, and recgen's after --.
check reccheck-mpi 'reccheck-mpi ' 'data/ other.txt with\ space/'
check reccheck-mpi 'reccheck-mpi -' '-- --help --parts --version -e -j -k -l -o -q -s -t'
check reccheck-mpi 'reccheck-mpi --parts ' 'data/ other.txt with\ space/'
check reccheck-mpi 'reccheck-mpi --parts -' '-- --help --version -e -j -k -l -o -q -s -t'
check reccheck-mpi 'reccheck-mpi --parts --' '-- --help --version'
check reccheck-mpi 'reccheck-mpi --parts -s -k ' ''
check reccheck-mpi 'reccheck-mpi -s data/' 'data/a.dat data/b.dat data/sub/'
check reccheck-mpi 'reccheck-mpi --parts data/a.dat -- -l20 -fdata/' '-fdata/a.dat -fdata/b.dat -fdata/sub/'
check reccheck-mpi 'reccheck-mpi data/a.dat -- -' '-f -l -r'
# Without reccheck's and recgen's completions loaded, each loads the next from beside itself.
unset -f _reccheck _recgen
check reccheck-mpi 'reccheck-mpi --parts p.dat -- -fo' '-fother.txt'
unset -f _recgen
check recgen-mpi 'recgen-mpi --parts -fo' '-fother.txt'

# Installed as bash-completion installs them, without .bash, and loaded by bash-completion's
# loader by the program's name: each finds the completion it hands on to beside itself.
loader=/usr/share/bash-completion/bash_completion
if [[ -f $loader ]]; then
  mkdir -p installed/bash-completion/completions
  for completion in "$completion_dir"/*.bash; do
    name=${completion##*/}
    cp "$completion" "installed/bash-completion/completions/${name%.bash}"
  done
  got=$(XDG_DATA_DIRS=$work/installed BASH_COMPLETION_USER_DIR=$work/none bash -c '
    . "$1" || exit 1
    for program in recgen-mpi reccheck-mpi; do __load_completion "$program" || exit 1; done
    COMP_WORDS=(reccheck-mpi --parts p.dat -- -fo); COMP_CWORD=4; COMPREPLY=()
    _reccheck_mpi reccheck-mpi -fo p.dat && printf "%s " "${COMPREPLY[@]}"
    COMP_WORDS=(recgen-mpi --part 1/2 -fo); COMP_CWORD=3; COMPREPLY=()
    unset -f _recgen
    _recgen_mpi recgen-mpi -fo 1/2 && printf "%s" "${COMPREPLY[@]}"' bash "$loader" 2>&1)
  if [[ $got != '-fother.txt -fother.txt' ]]; then
    printf 'FAILED: loaded by bash-completion, the MPI programs offer [%s], expected [%s]\n' "$got" \
      '-fother.txt -fother.txt'
    failures=$((failures + 1))
  fi
fi

if [[ $failures -gt 0 ]]; then exit 1; fi
echo "all completion cases passed"
