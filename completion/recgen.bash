# completion/recgen.bash: bash completion for recgen, installed as
# share/bash-completion/completions/recgen. It offers the options -r, -l and -f, which may stand
# anywhere, and completes file names after -f, which takes its name attached (-fdata/<TAB>).

# _recgen_attached_file_names OPTION NAME: COMPREPLY gets OPTION followed by each file name that
# starts with NAME; a directory ends in / and takes no space, so that the name can go on.
_recgen_attached_file_names() {
  local option=$1 name=$2 entry quoted
  local -a entries
  mapfile -t entries < <(compgen -f -- "$name")
  for entry in "${entries[@]}"; do
    printf -v quoted '%q' "$entry"
    if [[ -d $entry ]]; then
      quoted+=/
      compopt -o nospace 2>/dev/null
    fi
    COMPREPLY+=("$option$quoted")
  done
}

_recgen() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  COMPREPLY=()
  case $cur in
    -[fF]*) _recgen_attached_file_names "${cur:0:2}" "${cur:2}" ;;
    -[lL]*) ;;  # a length, typed right after -l
    '' | -) mapfile -t COMPREPLY < <(compgen -W '-r -l -f' -- "$cur") ;;
    -[rR]) COMPREPLY=("$cur") ;;
  esac
}

complete -F _recgen recgen
