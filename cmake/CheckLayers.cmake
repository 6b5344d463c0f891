# Fails when a file includes from a layer above its own. The layers, bottom to top:
#   platform      the machine, with what its front ends share; the front ends
#                 platform/headless, platform/sdl and platform/browser stand on it, beside
#                 each other, and only main (and tests, tools) reach them
#   base          the game's shared facts
#   screen, sound, input, game, frontend, main
# The game's layers reach the machine through platform/dos.h alone, and take the key profile
# (platform/key_profile.h, whose key is which, which includes nothing of the machine) that
# the front ends read too; main builds the machine.
# Every #include is read, "quoted" or <angled>: a quoted name is looked for beside the file
# first (so "../game/state.h" from screen/ is game/state.h), then from the top of the tree,
# as the compiler looks; an angled one from the top of the tree.
# Run: cmake -DROOT=<source tree> -P CheckLayers.cmake
set(layers base screen sound input game frontend main)

# The rank of a path's layer ("" for folders outside the layers: tests, bench, tools).
function(layer_of path out_rank out_name)
  set(rank "")
  set(name "")
  if(path MATCHES "^platform/(headless|sdl|browser)/")
    set(rank 0)
    set(name "platform/${CMAKE_MATCH_1}")
  elseif(path MATCHES "^platform/")
    set(rank 0)
    set(name platform)
  elseif(path MATCHES "^([a-z]+)/")
    list(FIND layers "${CMAKE_MATCH_1}" i)
    if(NOT i EQUAL -1)
      math(EXPR rank "${i} + 1")
      set(name "${CMAKE_MATCH_1}")
    endif()
  endif()
  set(${out_rank} "${rank}" PARENT_SCOPE)
  set(${out_name} "${name}" PARENT_SCOPE)
endfunction()

set(hits "")
foreach(dir platform ${layers})
  file(GLOB_RECURSE files RELATIVE ${ROOT} ${ROOT}/${dir}/*.h ${ROOT}/${dir}/*.cpp)
  foreach(f ${files})
    layer_of("${f}" rank name)
    get_filename_component(here "${f}" DIRECTORY)
    file(STRINGS ${ROOT}/${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line ${lines})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]*)[>\"].*" "\\1;\\2" parts "${line}")
      list(GET parts 0 quote)
      list(GET parts 1 inc)
      if(quote STREQUAL "\"")
        get_filename_component(beside "${inc}" ABSOLUTE BASE_DIR "${ROOT}/${here}")
        if(EXISTS "${beside}")
          file(RELATIVE_PATH inc "${ROOT}" "${beside}")
        endif()
      endif()
      layer_of("${inc}" irank iname)
      if(irank STREQUAL "")
        continue()
      endif()
      set(bad FALSE)
      if(irank GREATER rank)
        set(bad TRUE)  # up a layer
      elseif(iname MATCHES "^platform/" AND NOT iname STREQUAL name AND NOT name STREQUAL main)
        set(bad TRUE)  # a front end, from anywhere but main or itself
      elseif(rank GREATER 0 AND iname STREQUAL platform AND NOT name STREQUAL main
             AND NOT inc STREQUAL "platform/dos.h" AND NOT inc STREQUAL "platform/key_profile.h")
        set(bad TRUE)  # the machine's inside, from the game
      elseif(f STREQUAL "platform/key_profile.h")
        set(bad TRUE)  # the key profile brings nothing of the machine into the game
      endif()
      if(bad)
        string(APPEND hits "\n  ${f} (${name}) includes ${inc} (${iname})")
      endif()
    endforeach()
  endforeach()
endforeach()
if(hits)
  message(FATAL_ERROR "A file includes what its layer may not see:${hits}")
endif()
