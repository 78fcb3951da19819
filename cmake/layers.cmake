# volm_layer(NAME DEPS...) makes the static library volm_NAME from every
# source file in the folder NAME/ and links it to exactly the given layers.
# Headers are included as "NAME/file.h" from the project root.
function(volm_layer name)
  file(GLOB sources CONFIGURE_DEPENDS
       ${PROJECT_SOURCE_DIR}/${name}/*.cpp ${PROJECT_SOURCE_DIR}/${name}/*.h)
  # A program's entry point (*_main.cpp) is not part of the layer's library.
  list(FILTER sources EXCLUDE REGEX "_main\\.cpp$")
  # Where a mechanism differs between systems, NAME_posix.cpp and
  # NAME_win32.cpp implement the same header; the build takes one of them.
  if(WIN32)
    list(FILTER sources EXCLUDE REGEX "_posix\\.cpp$")
  else()
    list(FILTER sources EXCLUDE REGEX "_win32\\.cpp$")
  endif()
  add_library(volm_${name} STATIC ${sources})
  target_include_directories(volm_${name} PUBLIC ${PROJECT_SOURCE_DIR})
  if(ARGN)
    target_link_libraries(volm_${name} PUBLIC ${ARGN})
  endif()
endfunction()

# volm_program(NAME MAIN_SOURCE LIBS...) makes an installed program from its
# entry point and the layers it uses.
function(volm_program name main)
  add_executable(${name} ${PROJECT_SOURCE_DIR}/${main})
  target_link_libraries(${name} PRIVATE ${ARGN})
  install(TARGETS ${name} RUNTIME DESTINATION bin)
endfunction()
