# The Debian package: `cmake --workflow --preset package` (or `cpack -G DEB` in
# a configured build folder) writes kavrel_<version>_<arch>.deb with whatever
# the install rules put in place. Its dependencies come from dpkg-shlibdeps
# over the installed programs, plus the Qt platform plugins the window needs.
set(CPACK_GENERATOR DEB)
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_PACKAGE_NAME kavrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Kavrel developers")
set(CPACK_PACKAGE_CONTACT "Kavrel developers <kavrel@example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "motion sequence editor for robots on serial servo controllers")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Kavrel composes motion sequences for hobby robots whose servos hang on\n"
    "serial servo controllers (up to 32 units of eight servos on one serial\n"
    "line) and plays them on the robot. A sequence is a step table, one column\n"
    "per step: a pose, its duration and how the robot moves into it. The robot\n"
    "follows the table live while it is edited, the steps can be timed from\n"
    "the servos' speeds, and the raw command streams can be exported.\n"
    ".\n"
    "kavrel-cli runs the same engine without a window, for scripts and robots;\n"
    "kavrel-link-peer serves the command link through which another program\n"
    "steers Kavrel. A simulated controller line lets everything be tried\n"
    "without a robot.")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

include(CPack)
