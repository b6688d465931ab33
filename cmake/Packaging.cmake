# Installing and the Debian package (scripts/package.sh runs cpack in the build
# folder). CPack packs the tree this build already made, so packaging costs no
# second compile, and the version comes from project() alone.
include(GNUInstallDirs)

set(QM_SHARE_DIR ${CMAKE_BINARY_DIR}/share/quenmori)
set(QM_PACKAGING_DIR ${CMAKE_BINARY_DIR}/packaging)

install(TARGETS quenmori quenmori-admin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The program's own modules, where it looks for them beside bin/.
get_property(QM_MODULES GLOBAL PROPERTY QM_PROGRAM_MODULES)
install(TARGETS ${QM_MODULES} LIBRARY DESTINATION ${QM_MODULES_SUBDIR})
# Copied into a program folder by init; never used in place.
install(FILES ${CMAKE_SOURCE_DIR}/Report/xycf.rmf DESTINATION ${CMAKE_INSTALL_DATADIR}/quenmori/Report)
install(DIRECTORY ${QM_SHARE_DIR}/药品导入模板 DESTINATION ${CMAKE_INSTALL_DATADIR}/quenmori)
install(FILES packaging/quenmori.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/quenmori.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# User units, installed off: the README says how a clinic turns them on.
install(FILES packaging/quenmori-backup.service packaging/quenmori-backup.timer
        DESTINATION lib/systemd/user)

# Manual pages and the changelog go compressed, as Debian keeps them.
find_program(GZIP gzip REQUIRED)
set(QM_COMPRESSED)
foreach(source quenmori.1 quenmori-admin.1 changelog.in)
  string(REPLACE ".in" "" name ${source})
  configure_file(packaging/${source} ${QM_PACKAGING_DIR}/${name} @ONLY)
  add_custom_command(OUTPUT ${QM_PACKAGING_DIR}/${name}.gz
    COMMAND ${GZIP} -9nf -k ${QM_PACKAGING_DIR}/${name}
    DEPENDS ${QM_PACKAGING_DIR}/${name} VERBATIM)
  list(APPEND QM_COMPRESSED ${QM_PACKAGING_DIR}/${name}.gz)
endforeach()
add_custom_target(packaging_files ALL DEPENDS ${QM_COMPRESSED})
install(FILES ${QM_PACKAGING_DIR}/quenmori.1.gz ${QM_PACKAGING_DIR}/quenmori-admin.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${QM_PACKAGING_DIR}/changelog.gz packaging/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quenmori)

# package.sh builds only what the package holds, not the tests.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quenmori)
set(CPACK_PACKAGE_VENDOR "The Quenmori authors")
set(CPACK_PACKAGE_CONTACT "Quenmori maintainers <quenmori@example.org>")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Not linked, so dpkg-shlibdeps cannot see them: the Chinese fonts for slips and
# screens (QM_FONT_PACKAGES: Noto CJK and HanaMin add the rare characters of
# names, CJK Extension A, B and beyond, that WenQuanYi lacks), the server's
# client library (loaded when a server is used), the workbook libraries
# (loaded when a workbook is read or written), and Qt's Chinese texts for its
# own dialogs.
list(JOIN QM_FONT_PACKAGES ", " qm_fonts)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${qm_fonts}, libpq5, libfreexl1, libminizip1, libxlsxwriter4")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "prescription desk for small outpatient clinics")
# The summary above is the first line; CPack indents these lines under it.
set(CPACK_PACKAGE_DESCRIPTION "A doctor logs in, writes a prescription on a form drawn like the paper slip,
fills it from lists of drugs, proven formulas, earlier prescriptions and
stock phrases, saves and prints it. The clinic database is an encrypted
SQLite file; quenmori-admin sets it up, backs it up and brings over the
data of the old program.")
include(CPack)
