# Bundles CodeMirror into one module for the page, with the esbuild that
# `npm ci --prefix playground` installs from package-lock.json.
set(esbuild ${PLAYGROUND_DIR}/node_modules/.bin/esbuild)
if(NOT EXISTS ${esbuild})
  message(FATAL_ERROR
    "The playground's editor needs its npm packages: run `npm ci --prefix playground` first")
endif()
execute_process(
  COMMAND ${esbuild} ${PLAYGROUND_DIR}/web/codemirror_modules.js --bundle --format=esm --minify
          --log-level=warning --outfile=${OUTPUT}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "esbuild failed to bundle the editor")
endif()
