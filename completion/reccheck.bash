# completion/reccheck.bash: bash completion for reccheck, installed as
# share/bash-completion/completions/reccheck. Before "--" it offers the options -q, -s, -e, -t, -j,
# -k, -l, -o, --part, --combine, --help, --version and -- to a word that starts with "-", nothing
# after -j, -k, -l or --part (a count, a key, a length or R/N is typed), and file names elsewhere
# (after -o too: the report's file; after --combine, the reports); after "--" the words are
# recgen's, and recgen's completion takes them.

_reccheck() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]} i entry
  COMPREPLY=()
  for ((i = 1; i < COMP_CWORD; i++)); do
    if [[ ${COMP_WORDS[i]} == -- ]]; then
      # recgen's completion, installed beside this one (as recgen, or recgen.bash in the tree).
      if ! declare -F _recgen >/dev/null; then
        for entry in "${BASH_SOURCE[0]%/*}/recgen" "${BASH_SOURCE[0]%/*}/recgen.bash"; do
          if [[ -f $entry ]]; then
            # shellcheck source=/dev/null
            . "$entry"
            break
          fi
        done
      fi
      declare -F _recgen >/dev/null && _recgen recgen "$cur" "$prev"
      return 0
    fi
  done
  if [[ $prev == -j || $prev == -k || $prev == -l || $prev == --part ]]; then return 0; fi
  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W '-q -s -e -t -j -k -l -o --part --combine --help --version --' -- "$cur")
    return 0
  fi
  local -a entries
  mapfile -t entries < <(compgen -f -- "$cur")
  for entry in "${entries[@]}"; do
    if [[ -d $entry ]]; then
      printf -v entry '%q/' "$entry"
      compopt -o nospace 2>/dev/null
    else
      printf -v entry '%q' "$entry"
    fi
    COMPREPLY+=("$entry")
  done
}

complete -F _reccheck reccheck
