# The program's own modules: windows it loads the first time they are opened
# (platform/program_module.h), so their libraries cost nothing before the
# login dialog. They go into lib/<architecture>/quenmori beside bin/ (Debian's
# place for a package's private libraries), in the build tree as when
# installed.
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(QM_MODULES_SUBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE}/quenmori)
else()
  set(QM_MODULES_SUBDIR lib/quenmori)
endif()
set(QM_MODULES_DIR ${CMAKE_BINARY_DIR}/${QM_MODULES_SUBDIR})
set_property(GLOBAL PROPERTY QM_PROGRAM_MODULES)

# qm_window_module(<door> WINDOW <library> MODULE <target> <source>
#                  LINKED_DOOR <source> MODULE_DOOR <source> [MODULE_DOOR_LIBS ...])
#
# The window library as the module <target>, made of <source> (the functions
# it exports), and <door>, the library the rest of the program opens the
# window through. An executable marked with qm_windows_from_modules gets the
# door that reaches the module (MODULE_DOOR, linked with MODULE_DOOR_LIBS);
# any other gets the one that links the window in (LINKED_DOOR).
#
# Everything the module uses is linked into it, so it has no symbol the
# program might lack; where the program has the same function, the program's
# own is the one called (it exports them).
function(qm_window_module door)
  cmake_parse_arguments(W "" "WINDOW;LINKED_DOOR;MODULE_DOOR" "MODULE;MODULE_DOOR_LIBS" ${ARGN})
  list(GET W_MODULE 0 module)
  list(GET W_MODULE 1 module_source)
  add_library(${module} MODULE ${module_source})
  target_link_libraries(${module} PRIVATE qm_compiler_settings ${W_WINDOW})
  target_link_options(${module} PRIVATE -Wl,--no-undefined)
  set_target_properties(${module} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${QM_MODULES_DIR})
  set_property(GLOBAL APPEND PROPERTY QM_PROGRAM_MODULES ${module})

  add_library(${door}_linked STATIC ${W_LINKED_DOOR})
  target_link_libraries(${door}_linked PUBLIC ${W_WINDOW})
  add_library(${door}_to_module STATIC ${W_MODULE_DOOR})
  target_link_libraries(${door}_to_module PUBLIC qm_compiler_settings ${W_MODULE_DOOR_LIBS})
  add_library(${door} INTERFACE)
  target_link_libraries(${door} INTERFACE
    $<IF:$<BOOL:$<TARGET_PROPERTY:QM_WINDOWS_FROM_MODULES>>,${door}_to_module,${door}_linked>)
endfunction()

# An executable that opens those windows from the modules, as the program
# does: it exports its own functions for them and has them built. Called
# after every module is made.
function(qm_windows_from_modules target)
  set_target_properties(${target} PROPERTIES QM_WINDOWS_FROM_MODULES ON)
  target_link_options(${target} PRIVATE -Wl,--dynamic-list=${CMAKE_SOURCE_DIR}/cmake/exported_symbols.list)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/exported_symbols.list)
  get_property(modules GLOBAL PROPERTY QM_PROGRAM_MODULES)
  add_dependencies(${target} ${modules})
endfunction()
