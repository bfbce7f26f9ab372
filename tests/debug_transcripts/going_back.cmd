# args: --input product.in product.hda
# Back to the steps that wrote a cell. The output already written is not
# written again, however often the run goes over it.
watch 38
continue 5
print 38
reverse-continue
reverse-continue
info state
reverse-step 2
step 20
delete
continue
reverse-step
reverse-step 100
continue
reverse-step 2000
reverse-step
break 20
reverse-continue
continue
run
continue
