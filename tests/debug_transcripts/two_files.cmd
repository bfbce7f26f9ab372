# args: {here}/two_files.hda
# Lines of the source and of a file it includes: LINE is the source's own,
# FILE:LINE takes the file as the include writes it or by its base name, and
# stops name the file their line is in.
break 3
break 4
break count.hda:3
break parts/count.hda:4
break two_files.hda:6
break count.hda:9
break nope.hda:1
run
bt
continue 2
info b
delete 2 3
continue
continue
