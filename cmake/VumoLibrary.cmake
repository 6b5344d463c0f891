# vumo_folder_library(name): the library of one of the game's folders, made of its .cpp
# files; an interface library while the folder has none yet. Never gets SDL.
function(vumo_folder_library name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(sources)
    add_library(${name} STATIC ${sources})
    target_link_libraries(${name} PUBLIC vumo_platform ${ARGN})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE vumo_platform ${ARGN})
  endif()
endfunction()
