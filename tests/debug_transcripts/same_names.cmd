# args: {here}/same_names.hda
# Two included files share a base name: the base name alone is refused, and
# more of the path tells them apart.
break count.hda:3
break parts/count.hda:3
break more/count.hda:4
break 5
run
continue
continue
continue
