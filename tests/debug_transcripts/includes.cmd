# args: {here}/binary.hda
# A source that includes the bundled library: stops inside it name its file
# and line, and a line of the source itself takes a breakpoint.
break 6
run
step 40
info b
continue
