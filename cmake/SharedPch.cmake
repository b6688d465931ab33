# Precompiled headers shared across targets.
#
# Most of a clean build's processor time went into parsing the same Qt headers
# again in every source file (a test's <QtTest> alone pulls in all of QtCore).
# GCC can only use a precompiled header made with the same Qt module macros
# (QT_GUI_LIB, QT_WIDGETS_LIB, QT_TESTLIB_LIB) that the headers test, so the
# targets are grouped by the Qt modules they link, and each group compiles its
# header once and every target of the group reuses it.

option(QUENMORI_PCH "Share precompiled Qt headers between targets" ON)

# Qt gives each test its own folders as macros for QFINDTESTDATA, which makes
# every test's macros differ from the shared header's. The tests find their
# files through QM_TEST_FIXTURES instead, so the macros are left out.
if(QUENMORI_PCH)
  set_property(TARGET Qt6::Test PROPERTY INTERFACE_COMPILE_DEFINITIONS QT_TESTLIB_LIB)
endif()

# Every library and executable defined in DIR and below.
function(qm_targets_below dir out)
  get_property(found DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    qm_targets_below(${sub} more)
    list(APPEND found ${more})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Which of Qt's Gui, Widgets and Test modules TARGET links, directly or through
# other libraries, as a group name such as "core", "widgets_test".
function(qm_qt_group target out)
  set(pending ${target})
  set(seen)
  set(modules)
  while(pending)
    list(POP_FRONT pending item)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
    if(item IN_LIST seen OR NOT TARGET ${item})
      continue()
    endif()
    list(APPEND seen ${item})
    foreach(module Gui Widgets Test)
      if(item STREQUAL "Qt6::${module}")
        list(APPEND modules ${module})
      endif()
    endforeach()
    get_target_property(type ${item} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(direct ${item} LINK_LIBRARIES)
      if(direct)
        list(APPEND pending ${direct})
      endif()
    endif()
    get_target_property(interface ${item} INTERFACE_LINK_LIBRARIES)
    if(interface)
      list(APPEND pending ${interface})
    endif()
  endwhile()
  if(NOT "qm_compiler_settings" IN_LIST seen)
    # The project's own macros are part of every shared header.
    set(${out} "" PARENT_SCOPE)
    return()
  endif()
  if("Widgets" IN_LIST modules)
    set(group widgets)
  elseif("Gui" IN_LIST modules)
    set(group gui)
  else()
    set(group core)
  endif()
  if("Test" IN_LIST modules)
    string(APPEND group _test)
  endif()
  set(${out} ${group} PARENT_SCOPE)
endfunction()

# The headers of each group: the standard library and QtCore pieces nearly
# every file uses, then the module's own most used classes.
set(QM_PCH_core <algorithm> <functional> <map> <memory> <optional> <string> <vector>
  <QByteArray> <QDate> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QList> <QObject>
  <QString> <QStringList> <QVariant>)
set(QM_PCH_gui ${QM_PCH_core} <QFont> <QImage> <QPainter>)
set(QM_PCH_widgets ${QM_PCH_gui} <QApplication> <QCheckBox> <QComboBox> <QDialog>
  <QHBoxLayout> <QHeaderView> <QKeyEvent> <QLabel> <QLineEdit> <QPushButton> <QTableView>
  <QVBoxLayout> <QWidget>)
foreach(group core gui widgets)
  set(QM_PCH_${group}_test ${QM_PCH_${group}} <QtTest>)
endforeach()
set(QM_PCH_LINK_core qm_compiler_settings Qt6::Core)
set(QM_PCH_LINK_gui qm_compiler_settings Qt6::Gui)
set(QM_PCH_LINK_widgets qm_compiler_settings Qt6::Widgets)

# Loading a shared header costs a second or more, so the file AUTOMOC compiles
# for a target is left without it when none of the target's headers declares
# a class for moc: that file is then empty.
function(qm_skip_pch_for_empty_moc target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  get_target_property(binary_dir ${target} BINARY_DIR)
  foreach(source IN LISTS sources)
    if(NOT source MATCHES "\\.h$")
      continue()
    endif()
    if(NOT IS_ABSOLUTE ${source})
      set(source ${source_dir}/${source})
    endif()
    file(STRINGS ${source} declares REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE" LIMIT_COUNT 1)
    if(declares)
      return()
    endif()
  endforeach()
  set_source_files_properties(${binary_dir}/${target}_autogen/mocs_compilation.cpp
    TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

# Gives every C++ target of the project the shared header of its group. A group
# of only a few source files is left alone: making its header would cost more
# than it saves.
function(qm_share_precompiled_headers)
  if(NOT QUENMORI_PCH)
    return()
  endif()
  qm_targets_below(${CMAKE_SOURCE_DIR} targets)
  set(groups)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    qm_qt_group(${target} group)
    if(NOT group)
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.cpp$")
    list(LENGTH sources count)
    if(NOT DEFINED files_${group})
      set(files_${group} 0)
    endif()
    math(EXPR files_${group} "${files_${group}} + ${count}")
    list(APPEND members_${group} ${target})
    list(APPEND groups ${group})
  endforeach()
  list(REMOVE_DUPLICATES groups)
  set(anchor ${CMAKE_BINARY_DIR}/generated/pch_anchor.cpp)
  file(WRITE ${anchor} "// The shared precompiled header is built with this file.\n")
  foreach(group IN LISTS groups)
    if(files_${group} LESS 4)
      continue()
    endif()
    set(pch qm_pch_${group})
    string(REPLACE "_test" "" base ${group})
    add_library(${pch} STATIC ${anchor})
    set_target_properties(${pch} PROPERTIES AUTOMOC OFF)
    target_link_libraries(${pch} PRIVATE ${QM_PCH_LINK_${base}})
    if(group MATCHES "_test$")
      target_link_libraries(${pch} PRIVATE Qt6::Test)
    endif()
    target_precompile_headers(${pch} PRIVATE ${QM_PCH_${group}})
    foreach(target IN LISTS members_${group})
      target_precompile_headers(${target} REUSE_FROM ${pch})
      qm_skip_pch_for_empty_moc(${target})
    endforeach()
  endforeach()
endfunction()
