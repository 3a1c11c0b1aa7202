# Windows programs carry the project's version in a version resource, so that an installed
# program tells which release it is and an update can be told from the program it replaces.

# The version as the four numbers a version resource holds: 0.1 is 0,1,0,0.
set(FOLDANT_VERSION_PARTS ${PROJECT_VERSION_MAJOR} ${PROJECT_VERSION_MINOR}
                          ${PROJECT_VERSION_PATCH} ${PROJECT_VERSION_TWEAK})
set(FOLDANT_VERSION_QUAD)
foreach(index RANGE 3)
  list(LENGTH FOLDANT_VERSION_PARTS count)
  if(index LESS count)
    list(GET FOLDANT_VERSION_PARTS ${index} part)
  else()
    set(part 0)
  endif()
  if(part STREQUAL "")
    set(part 0)
  endif()
  list(APPEND FOLDANT_VERSION_QUAD ${part})
endforeach()
list(JOIN FOLDANT_VERSION_QUAD "," FOLDANT_VERSION_NUMBERS)
# The same in the dotted form the setup's own version information wants.
list(JOIN FOLDANT_VERSION_QUAD "." FOLDANT_VERSION_DOTTED)

# foldant_version_resource(TARGET DESCRIPTION): the program gets a version resource with the
# project's version and that description.
function(foldant_version_resource target description)
  set(FOLDANT_PROGRAM_NAME ${target})
  set(FOLDANT_PROGRAM_DESCRIPTION ${description})
  set(rc ${CMAKE_BINARY_DIR}/version/${target}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()
