# Installs the conformance suite's npm packages into DEST with `npm ci` (exactly what the lock file names) when
# package.json or the lock file changed since the last install; a stamp in DEST/node_modules keeps their hashes,
# so a second run installs nothing.
#   cmake -DNPM=<npm> -DSOURCE=<suite folder> -DDEST=<install folder> -P install.cmake
foreach(required NPM SOURCE DEST)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "install.cmake needs -D${required}=…")
  endif()
endforeach()

file(SHA256 "${SOURCE}/package.json" manifest_hash)
file(SHA256 "${SOURCE}/package-lock.json" lock_hash)
set(stamp "${DEST}/node_modules/.parlivo-conformance-installed")
set(wanted "${manifest_hash} ${lock_hash}")
if(EXISTS "${stamp}")
  file(READ "${stamp}" installed)
  if(installed STREQUAL wanted)
    message(STATUS "npm packages of the conformance suite are installed")
    return()
  endif()
endif()

file(MAKE_DIRECTORY "${DEST}")
configure_file("${SOURCE}/package.json" "${DEST}/package.json" COPYONLY)
configure_file("${SOURCE}/package-lock.json" "${DEST}/package-lock.json" COPYONLY)
execute_process(COMMAND "${NPM}" ci --no-audit --no-fund --loglevel=error
                WORKING_DIRECTORY "${DEST}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "npm ci failed (${result}) in ${DEST}")
endif()
file(WRITE "${stamp}" "${wanted}")
message(STATUS "npm packages of the conformance suite installed")
