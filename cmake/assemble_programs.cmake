# Assembles bench/programs/NAME.hda for each NAME into OUT_DIR/NAME.hex with
# the project's own assembler; the files are listed in the variable FILES_VAR.
function(hexdelta_assemble_programs out_dir files_var)
  file(MAKE_DIRECTORY ${out_dir})
  set(files)
  foreach(program IN LISTS ARGN)
    set(source ${PROJECT_SOURCE_DIR}/bench/programs/${program}.hda)
    add_custom_command(OUTPUT ${out_dir}/${program}.hex
      COMMAND hexdelta-asm -o ${out_dir}/${program}.hex ${source}
      DEPENDS hexdelta-asm ${source}
      VERBATIM)
    list(APPEND files ${out_dir}/${program}.hex)
  endforeach()
  set(${files_var} ${files} PARENT_SCOPE)
endfunction()
