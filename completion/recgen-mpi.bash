# completion/recgen-mpi.bash: bash completion for recgen-mpi, installed as
# share/bash-completion/completions/recgen-mpi. Its first argument may be one of its own: --parts,
# --part R/N (nothing is offered for R/N, which is typed), --help or --version (nothing after
# them). The words after it are recgen's, and recgen's completion takes them, as it does the
# first word too (loaded from beside this one, as recgen, or recgen.bash in the tree).

_recgen_mpi() {
  local cur=${COMP_WORDS[COMP_CWORD]} at=$COMP_CWORD first=1 entry
  COMPREPLY=()
  if ((COMP_CWORD > 1)); then
    case ${COMP_WORDS[1]} in
      --parts) first=2 ;;
      --part)
        first=3
        ((COMP_CWORD == 2)) && return 0
        ;;
      --help | --version) return 0 ;;
    esac
  fi
  if ! declare -F _recgen >/dev/null; then
    for entry in "${BASH_SOURCE[0]%/*}/recgen" "${BASH_SOURCE[0]%/*}/recgen.bash"; do
      if [[ -f $entry ]]; then
        # shellcheck source=/dev/null
        . "$entry"
        break
      fi
    done
  fi
  if declare -F _recgen >/dev/null; then
    # recgen's completion sees its own command line: recgen and the words after ours.
    local -a words=(recgen "${COMP_WORDS[@]:first}")
    local cword=$((COMP_CWORD - first + 1))
    local -a COMP_WORDS=("${words[@]}")
    local COMP_CWORD=$cword
    _recgen recgen "$cur" "${COMP_WORDS[COMP_CWORD - 1]}"
  fi
  if ((at == 1)) && [[ -z $cur || $cur == -* ]]; then
    local -a own
    mapfile -t own < <(compgen -W '--parts --part --help --version' -- "$cur")
    COMPREPLY+=("${own[@]}")
  fi
}

complete -F _recgen_mpi recgen-mpi
