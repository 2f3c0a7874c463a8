# fish completion for zrv: commands, each command's options, and file names by
# direction (encode offers pictures, decode and info ZRV files).

function __zrv_files -a pattern
    set -l token (commandline -ct)
    for name in $token*
        if test -d $name
            echo $name/
        else if string match -qri -- $pattern $name
            echo $name
        end
    end
end

set -l commands encode decode info
complete -c zrv -f
complete -c zrv -n "not __fish_seen_subcommand_from $commands" -s h -l help -d 'Print the usage'
complete -c zrv -n "not __fish_seen_subcommand_from $commands" -l version -d 'Print the version'
complete -c zrv -n "not __fish_seen_subcommand_from $commands" -a encode -d 'Convert pictures to ZRV'
complete -c zrv -n "not __fish_seen_subcommand_from $commands" -a decode -d 'Convert ZRV files to BMP or PNG'
complete -c zrv -n "not __fish_seen_subcommand_from $commands" -a info -d 'Describe ZRV files'

complete -c zrv -n "__fish_seen_subcommand_from $commands" -s h -l help -d 'Print the usage of the command'
complete -c zrv -n "__fish_seen_subcommand_from encode decode" -s o -l output -r -F -d 'Output path (- is standard output)'
complete -c zrv -n "__fish_seen_subcommand_from encode decode" -s q -l quiet -d 'Print nothing for files that converted'
complete -c zrv -n "__fish_seen_subcommand_from encode" -l background -x -d 'Colour RRGGBB that transparent pixels are laid on'
complete -c zrv -n "__fish_seen_subcommand_from encode" -l dither -d 'Spread the error of the cut to 5/6/5 bits'
complete -c zrv -n "__fish_seen_subcommand_from encode decode" -s f -l force -d 'Replace an existing output beside its source'
complete -c zrv -n "__fish_seen_subcommand_from encode" -l to -x -a 'zrv c' -d 'Output format'
complete -c zrv -n "__fish_seen_subcommand_from decode" -l to -x -a 'bmp png rgb565 c' -d 'Output format'
complete -c zrv -n "__fish_seen_subcommand_from decode" -l big-endian -d 'With rgb565 or c: each word high byte first'
complete -c zrv -n "__fish_seen_subcommand_from encode decode" -l name -x -d 'Name of the C array'

complete -c zrv -n "__fish_seen_subcommand_from encode" -a "(__zrv_files '\.(bmp|dib|png|jpe?g|jpe|jfif|gif|webp)\$')"
complete -c zrv -n "__fish_seen_subcommand_from decode info" -a "(__zrv_files '\.zrv\$')"
