# args: --input {here}/one_line.in product.hda
# The input ends before the second read: the run stops before that step,
# and stops there again however it comes back to it.
continue
info state
reverse-step
step 5
reverse-continue
continue
