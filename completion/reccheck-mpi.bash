# completion/reccheck-mpi.bash: bash completion for reccheck-mpi, installed as
# share/bash-completion/completions/reccheck-mpi. Its first argument may be --parts, offered with
# reccheck's options to a first word that starts with "-"; the words after it are reccheck's, and
# reccheck's completion takes them, as it does the first word too (loaded from beside this one,
# as reccheck, or reccheck.bash in the tree; it offers --help and --version, and recgen's
# completion after "--"), less reccheck's --part and --combine, which are one process's work.

_reccheck_mpi() {
  local cur=${COMP_WORDS[COMP_CWORD]} at=$COMP_CWORD first=1 entry
  COMPREPLY=()
  if ((COMP_CWORD > 1)) && [[ ${COMP_WORDS[1]} == --parts ]]; then first=2; fi
  if ! declare -F _reccheck >/dev/null; then
    for entry in "${BASH_SOURCE[0]%/*}/reccheck" "${BASH_SOURCE[0]%/*}/reccheck.bash"; do
      if [[ -f $entry ]]; then
        # shellcheck source=/dev/null
        . "$entry"
        break
      fi
    done
  fi
  if declare -F _reccheck >/dev/null; then
    # reccheck's completion sees its own command line: reccheck and the words after ours.
    local -a words=(reccheck "${COMP_WORDS[@]:first}")
    local cword=$((COMP_CWORD - first + 1))
    local -a COMP_WORDS=("${words[@]}")
    local COMP_CWORD=$cword
    _reccheck reccheck "$cur" "${COMP_WORDS[COMP_CWORD - 1]}"
    local -a kept=()
    for entry in "${COMPREPLY[@]}"; do
      [[ $entry == --part || $entry == --combine ]] || kept+=("$entry")
    done
    COMPREPLY=("${kept[@]}")
  fi
  if ((at == 1)) && [[ $cur == -* ]]; then
    local -a own
    mapfile -t own < <(compgen -W '--parts' -- "$cur")
    COMPREPLY+=("${own[@]}")
  fi
}

complete -F _reccheck_mpi reccheck-mpi
