# Installs the build into a fresh prefix and checks the layout users rely on.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
foreach(path bin/hexdelta share/doc/hexdelta/examples/hello.hex
             share/doc/hexdelta/examples/hello.out
             bin/hexdelta-asm bin/hexdelta-trace share/man/man1/hexdelta.1
             share/man/man1/hexdelta-asm.1 share/man/man1/hexdelta-trace.1
             bin/hexdelta-run share/man/man1/hexdelta-run.1
             bin/hexdelta-debug share/man/man1/hexdelta-debug.1
             share/doc/hexdelta/language.md share/doc/hexdelta/examples/hello.hda
             share/doc/hexdelta/library.md share/hexdelta/lib/std.hda
             share/hexdelta/lib/arith.hda)
  if(NOT EXISTS "${PREFIX}/${path}")
    message(FATAL_ERROR "missing after install: ${path}")
  endif()
endforeach()
file(REMOVE_RECURSE "${PREFIX}")
