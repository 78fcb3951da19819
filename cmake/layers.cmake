# volm_layer(NAME DEPS...) makes the static library volm_NAME from every
# source file in the folder NAME/ and links it to exactly the given layers.
# Headers are included as "NAME/file.h" from the project root.
function(volm_layer name)
  file(GLOB sources CONFIGURE_DEPENDS
       ${PROJECT_SOURCE_DIR}/${name}/*.cpp ${PROJECT_SOURCE_DIR}/${name}/*.h)
  add_library(volm_${name} STATIC ${sources})
  target_include_directories(volm_${name} PUBLIC ${PROJECT_SOURCE_DIR})
  if(ARGN)
    target_link_libraries(volm_${name} PUBLIC ${ARGN})
  endif()
endfunction()
