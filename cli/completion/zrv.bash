# bash completion for zrv: commands, each command's options, and file names by
# direction (encode offers pictures, decode and info ZRV files; folders always).

_zrv() {
    local cur prev words cword split
    _init_completion -s || return

    local command="" files_only="" i
    for ((i = 1; i < cword; i++)); do
        if [[ -n $command && ${words[i]} == -- ]]; then
            files_only=1
        elif [[ -z $command && ${words[i]} == @(encode|decode|info) ]]; then
            command=${words[i]}
        fi
    done

    if [[ -z $command ]]; then
        COMPREPLY=($(compgen -W 'encode decode info --help --version' -- "$cur"))
        return
    fi

    if [[ -z $files_only ]]; then
        case $prev in
            -o | --output)
                # Any name: -o chooses the output, - is standard output.
                _filedir
                return
                ;;
            --background | --name)
                # A colour RRGGBB, or a C identifier: nothing to offer.
                return
                ;;
            --to)
                case $command in
                    encode) COMPREPLY=($(compgen -W 'c zrv' -- "$cur")) ;;
                    decode) COMPREPLY=($(compgen -W 'bmp c png rgb565' -- "$cur")) ;;
                esac
                return
                ;;
        esac
        $split && return

        if [[ $cur == -* ]]; then
            local options
            case $command in
                encode) options='--output -o --quiet -q --force -f --background --dither --to --name --help -h --' ;;
                decode) options='--output -o --quiet -q --force -f --to --big-endian --name --help -h --' ;;
                info) options='--help -h --' ;;
            esac
            COMPREPLY=($(compgen -W "$options" -- "$cur"))
            return
        fi
    fi

    case $command in
        encode) _filedir '@(bmp|dib|png|jpg|jpeg|jpe|jfif|gif|webp)' ;;
        decode | info) _filedir zrv ;;
    esac
}
complete -F _zrv zrv
