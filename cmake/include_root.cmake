# Gives `target` an include root of its own that holds a single folder of
# headers, `dir`, under its own name. A file then reaches only the headers of
# the targets it links, so including a layer the architecture keeps out (the
# core including "driver/driver.h") fails to compile instead of passing review.
# The root's path ends in the source tree's top folder name (src, tools) so
# tools that filter by folder still see these headers as the project's own.
function(hexdelta_include_root target dir)
  get_filename_component(name ${dir} NAME)
  get_filename_component(top ${dir} DIRECTORY)
  get_filename_component(top ${top} NAME)
  set(root ${PROJECT_BINARY_DIR}/include_roots/${target}/${top})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${dir} ${root}/${name} SYMBOLIC)
  target_include_directories(${target} PUBLIC ${root})
endfunction()
