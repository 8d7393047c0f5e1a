# The manual page, the install rules and the Debian package, checked with the
# tools a user and a packager have: groff and man on the page, cmake --install
# into a temporary DESTDIR, cpack and dpkg-deb on the package. The two that
# run the install rules share the build tree's install manifest, so they take
# one lock.
set(PACKAGING_DIR ${CMAKE_CURRENT_SOURCE_DIR}/packaging)
add_test(NAME ManPage.RendersWithoutWarnings
  COMMAND sh ${PACKAGING_DIR}/man_page_test.sh ${CMAKE_SOURCE_DIR}/doc/quolan.1)
add_test(NAME Install.PutsTheProgramAndItsPageUnderThePrefix
  COMMAND sh ${PACKAGING_DIR}/install_test.sh ${CMAKE_BINARY_DIR})
add_test(NAME Package.DebHoldsTheProgramAndItsPage
  COMMAND sh ${PACKAGING_DIR}/deb_test.sh ${CMAKE_BINARY_DIR})
set_tests_properties(Install.PutsTheProgramAndItsPageUnderThePrefix Package.DebHoldsTheProgramAndItsPage
  PROPERTIES RESOURCE_LOCK install_tree TIMEOUT 120)
