# bash completion for quaridex-base                                -*- shell-script -*-
#
# Commands and their options are read from the command's own --help, so they are always
# those of the quaridex-base being completed. A text base is offered by its name without
# extension, for every NAME.TXT; folders are offered to walk into.

# The commands: the first word of each line under "commands:" in `quaridex-base --help`.
_quaridex_base_commands() {
  "$1" --help 2>/dev/null | awk '/^commands:/ { listed = 1; next }
    listed && /^  [a-z]/ { print $1; next }
    listed && !/^  / { listed = 0 }'
}

# The options of one command, as the "options:" lines of its --help spell them ("-q, --quiet",
# "--stopwords FILE"). With a third argument "takes", only those that take a value.
_quaridex_base_options() {
  "$1" "$2" --help 2>/dev/null | awk '/^options:/ { listed = 1; next }
    listed && /^  -/ { sub(/^  /, ""); sub(/  .*/, ""); print; next }
    listed && !/^  / { listed = 0 }' |
    grep -o -E -- '--[a-z][a-z0-9-]*( [A-Z][A-Z]*)?' |
    awk -v takes="$3" '{ if (takes == "" || NF == 2) print $1 }' | sort -u
}

# Base names under the word being completed: NAME for every NAME.TXT and for every set of
# volumes NAME.volumes, and folders.
_quaridex_base_names() {
  local cur=$1 path
  while IFS= read -r path; do
    if [[ -d $path ]]; then
      printf '%s/\n' "$path"
    elif [[ $path == *.TXT ]]; then
      printf '%s\n' "${path%.TXT}"
    elif [[ $path == *.volumes ]]; then
      printf '%s\n' "${path%.volumes}"
    fi
  done < <(compgen -f -- "$cur")
}

_quaridex_base() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
  local program=${COMP_WORDS[0]} command='' i word
  COMPREPLY=()

  # The command is the first word after the program that is not an option.
  for ((i = 1; i < COMP_CWORD; i++)); do
    if [[ ${COMP_WORDS[i]} != -* ]]; then
      command=${COMP_WORDS[i]}
      break
    fi
  done

  if [[ -z $command ]]; then
    if [[ $cur == -* ]]; then
      mapfile -t COMPREPLY < <(compgen -W '--help --version' -- "$cur")
    else
      mapfile -t COMPREPLY < <(compgen -W "$(_quaridex_base_commands "$program")" -- "$cur")
    fi
    return 0
  fi

  # The value of an option that takes one is a file.
  if [[ $prev == --* ]] && _quaridex_base_options "$program" "$command" takes | grep -qx -- "$prev"; then
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
    return 0
  fi

  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$(_quaridex_base_options "$program" "$command") --help" -- "$cur")
    return 0
  fi

  # Which argument of the command this is, options and their values not counted.
  local takes place=0
  takes=" $(_quaridex_base_options "$program" "$command" takes | tr '\n' ' ') "
  for ((i = i + 1; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    if [[ $word == --* ]]; then
      [[ $takes == *" $word "* ]] && ((i++))
    else
      ((place++))
    fi
  done

  case $command in
    build)
      # SOURCE is any file; NAME a base, new or old.
      if ((place == 0)); then
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
        return 0
      fi
      ((place == 1)) || return 0
      ;;
    keywords)
      # NAME and REFERENCE are both bases.
      ((place <= 1)) || return 0
      ;;
    *)
      # Every other command names a base first; what follows is its own.
      ((place == 0)) || return 0
      ;;
  esac
  mapfile -t COMPREPLY < <(_quaridex_base_names "$cur")
  # A lone folder is walked into, not ended with a blank.
  if ((${#COMPREPLY[@]} == 1)) && [[ ${COMPREPLY[0]} == */ ]]; then
    compopt -o nospace 2>/dev/null
  fi
  return 0
}

complete -F _quaridex_base quaridex-base
