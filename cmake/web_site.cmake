# The last step of the browser build's site, run with `cmake -P` once the module is linked:
# writes the page with the module's size in it (for the loading bar), then a gzip and, when the
# brotli program is there, a Brotli copy beside each file that is worth compressing, so that a
# server can send them as they are (web/serve.py, or any static server that looks for them).
#   -DSITE=folder -DPAGE=web/index.html -DGZIP=program [-DBROTLI=program]
file(SIZE "${SITE}/qvz.wasm" wasm_bytes)
file(READ "${PAGE}" page)
string(REPLACE "@QVZ_WASM_BYTES@" "${wasm_bytes}" page "${page}")
file(WRITE "${SITE}/index.html" "${page}")

foreach(name index.html manifest.webmanifest qvz.js qvz.wasm)
  set(file "${SITE}/${name}")
  # -n: no name or time in the header, so that the same file gives the same bytes.
  execute_process(COMMAND "${GZIP}" -9 -n -c "${file}" OUTPUT_FILE "${file}.gz"
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip failed on ${file}")
  endif()
  if(BROTLI)
    execute_process(COMMAND "${BROTLI}" -q 11 -f -o "${file}.br" "${file}" RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "brotli failed on ${file}")
    endif()
  else()
    file(REMOVE "${file}.br")
  endif()
endforeach()
