# vumo_layer_library(name dependency...): the library of one of the game's layers, made of
# the .cpp files of its folder, linked to the layers below it that it uses (never to one
# above: cmake/CheckLayers.cmake checks the includes the same way). Never gets SDL.
function(vumo_layer_library name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${sources})
  target_link_libraries(${name} PUBLIC ${ARGN})
endfunction()
