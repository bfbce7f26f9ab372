# args: {here}/named.hda
# Cells by name: a name declared once; a macro's own cell; the source's own
# name over a macro's cell of that name; a name declared at two cells; one
# declared where the data pointer's place is lost; a slip of a name.
print count
print spare
print total
print after
print cuont
print 37:38
watch spare
break 13 if count == 4
run
continue
print count
display spare
info b
