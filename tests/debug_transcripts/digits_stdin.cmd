# args: double.hex
# A digit file, its lines shown from its comments; the program reads its
# line from the same standard input as the commands. Its cells have no
# names.
print x
break @1
run
21
info state
continue
reverse-step 3
info state
continue
info state
