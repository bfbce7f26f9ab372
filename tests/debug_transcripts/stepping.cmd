# args: --input product.in product.hda
# step, next over a whole loop and back over it, finish out of the inner
# loop, and the tape and the loops on the way.
step
s 11
next
reverse-next
info state
step 16
bt
finish
reverse-next
info loops
finish
finish
info tape
next
next
next
continue
