# One place for the compiler settings every target of the project shares.
add_library(qm_settings INTERFACE)
target_compile_features(qm_settings INTERFACE cxx_std_20)
target_compile_definitions(qm_settings INTERFACE
  QT_NO_CAST_FROM_ASCII
  QT_NO_CONTEXTLESS_CONNECT
  QT_USE_QSTRINGBUILDER)
target_compile_options(qm_settings INTERFACE -Wall -Wextra)
