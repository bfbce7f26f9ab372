# args: --input product.in product.hda
# Each wrong command says so in one line, and the session goes on.
frobnicate
break
break 99
break 5
break other.hda:10
break @69
break @-1
break x
break 10 if
break 10 if [36] = 4
break 10 if [36] == 256
break 10 unless
delete 7
delete x
step 0
step two
continue 1 2
watch
watch here
watch 3x
print
print 5:1
print 0:10000
display 1 2
info
info everything
next now
reverse-step
reverse-continue
run again
continue
step
next
finish
reverse-step x
info state
