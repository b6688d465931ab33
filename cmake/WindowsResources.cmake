# Windows executables carry a version resource and the program's icon, so
# Explorer, the Task Manager and 应用和功能 show what they are. The icon is
# drawn from packaging/quenmori.svg at build time (rsvg-convert, icotool).
if(NOT WIN32)
  function(qm_windows_resources target description)
  endfunction()
  return()
endif()

enable_language(RC)
find_program(QM_RSVG_CONVERT rsvg-convert REQUIRED)
find_program(QM_ICOTOOL icotool REQUIRED)
set(QM_ICON ${CMAKE_BINARY_DIR}/quenmori.ico)
set(QM_ICON_PNGS)
foreach(size 16 24 32 48 64 128 256)
  list(APPEND QM_ICON_PNGS ${CMAKE_BINARY_DIR}/icon/${size}.png)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/icon/${size}.png
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icon
    COMMAND ${QM_RSVG_CONVERT} -w ${size} -h ${size} ${CMAKE_SOURCE_DIR}/packaging/quenmori.svg
      -o ${CMAKE_BINARY_DIR}/icon/${size}.png
    DEPENDS ${CMAKE_SOURCE_DIR}/packaging/quenmori.svg VERBATIM)
endforeach()
add_custom_command(OUTPUT ${QM_ICON}
  COMMAND ${QM_ICOTOOL} -c -o ${QM_ICON} ${QM_ICON_PNGS}
  DEPENDS ${QM_ICON_PNGS} VERBATIM)
add_custom_target(quenmori_icon DEPENDS ${QM_ICON})

function(qm_windows_resources target description)
  get_target_property(output ${target} OUTPUT_NAME)
  if(NOT output)
    set(output ${target})
  endif()
  string(REPLACE "." "," QM_RC_VERSION_COMMAS "${PROJECT_VERSION}.0")
  set(QM_RC_DESCRIPTION "${description}")
  set(QM_RC_FILE_NAME "${output}.exe")
  set(QM_RC_ICON "${QM_ICON}")
  configure_file(${CMAKE_SOURCE_DIR}/packaging/windows/program.rc.in
    ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
  set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${target}.rc PROPERTIES OBJECT_DEPENDS ${QM_ICON})
  add_dependencies(${target} quenmori_icon)
endfunction()
