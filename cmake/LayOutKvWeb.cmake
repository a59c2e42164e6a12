# Lays out the UI folder anew: every file of PAGES (but its CMakeLists.txt) and each library file
# NODE_MODULES/from=to under its page path. Run by the kv_web target.
foreach(variable PAGES NODE_MODULES DESTINATION LIBRARIES)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "lay_out_kv_web: ${variable} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE ${DESTINATION})
file(COPY ${PAGES}/ DESTINATION ${DESTINATION} PATTERN CMakeLists.txt EXCLUDE)
foreach(entry IN LISTS LIBRARIES)
  string(REGEX MATCH "^([^=]+)=(.+)$" ignored "${entry}")
  set(from ${NODE_MODULES}/${CMAKE_MATCH_1})
  if(NOT EXISTS ${from})
    message(FATAL_ERROR "${from} is missing: install the pages' libraries with 'npm install' "
                        "(scripts/setup-debian.sh does it)")
  endif()
  get_filename_component(folder ${DESTINATION}/${CMAKE_MATCH_2} DIRECTORY)
  file(MAKE_DIRECTORY ${folder})
  file(COPY_FILE ${from} ${DESTINATION}/${CMAKE_MATCH_2})
endforeach()
