# args: --input product.in product.hda
# Breakpoints at a line, FILE:LINE and a position, with and without a
# condition; stops, the state and the loops at each; deleting them.
help
break 11
break product.hda:15
break @12 if [36] == 4
info breakpoints
run
info state
backtrace
continue
info loops
continue 3
print [36]
print 36:39
display 38
display 36:37
info breakpoints
delete 1 2
continue
delete
info b
continue
info state
quit
