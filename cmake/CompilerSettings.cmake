# One place for the compiler settings every target of the project shares.
add_library(qm_compiler_settings INTERFACE)
target_compile_features(qm_compiler_settings INTERFACE cxx_std_20)
target_compile_definitions(qm_compiler_settings INTERFACE
  QT_NO_CAST_FROM_ASCII
  QT_NO_CONTEXTLESS_CONNECT
  QT_USE_QSTRINGBUILDER)
target_compile_options(qm_compiler_settings INTERFACE -Wall -Wextra)
# CI builds with warnings as errors. A user's own build does not: a newer
# compiler's new warning must not stop a clinic's IT helper from building.
option(QUENMORI_WERROR "Treat compiler warnings as errors" OFF)
if(QUENMORI_WERROR)
  # A shared precompiled header the compiler cannot use costs time, not
  # correctness: it stays a warning.
  target_compile_options(qm_compiler_settings INTERFACE -Werror -Wno-error=invalid-pch)
endif()
# One include root: every include names its folder ("desk/slip_saver.h").
target_include_directories(qm_compiler_settings INTERFACE ${CMAKE_SOURCE_DIR}/src)

# `cmake --build build --target format` formats the hand-written sources; the
# generated pinyin table is left exactly as its generator writes it.
find_program(CLANG_FORMAT clang-format)
if(CLANG_FORMAT)
  file(GLOB_RECURSE QM_FORMAT_FILES CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/src/*.cpp ${CMAKE_SOURCE_DIR}/src/*.h
    ${CMAKE_SOURCE_DIR}/tests/*.cpp ${CMAKE_SOURCE_DIR}/tests/*.h
    ${CMAKE_SOURCE_DIR}/bench/*.cpp ${CMAKE_SOURCE_DIR}/bench/*.h)
  list(FILTER QM_FORMAT_FILES EXCLUDE REGEX "pinyin_tables\\.h$")
  add_custom_target(format COMMAND ${CLANG_FORMAT} -i ${QM_FORMAT_FILES} VERBATIM)
endif()
