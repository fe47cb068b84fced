# The Debian package, built with `cpack -G DEB` in a build directory
# (scripts/check-deb.sh builds, installs and tries it). It holds exactly what
# `cmake --install` puts under /usr.

set(KVELTA_PACKAGE_MAINTAINER "Kvelta developers <kvelta@example.org>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "kvelta")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Lovara")
set(CPACK_PACKAGE_CONTACT "${KVELTA_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "test packages for teachers and examination of students")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
# A RelWithDebInfo build carries its debug information; the package does not.
set(CPACK_STRIP_FILES TRUE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KVELTA_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION "education")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
# The long description; CPack puts the summary above it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Kvelta (Квелта) is a Russian-language desktop application. A teacher builds
test packages - questions of five types with weights and hints - and saves
them as .tst files; a student takes the test and gets a score and a grade
from 2 to 5, and finished tests can be kept in a results log.
.
kvelta-tool converts packages to and from JSON, Moodle XML and GIFT, checks
them and makes class reports from the results log.")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)

# The libraries the programs link come from dpkg-shlibdeps. What they load or
# look up at run time it cannot see:
# - fonts-urw-base35: libwmf measures the text of metafile pictures with these
#   fonts (its own package only recommends them);
# - qt6-qpa-plugins: platform plugins, which libqt6gui6 only recommends;
# - qt6-translations-l10n: Qt's own Russian texts (standard buttons, file and
#   print dialogs), without which those would speak English in a Russian window.
# The SVG icon engine and the GIF, JPEG and ICO readers come with libqt6svg6
# and libqt6gui6, which the programs link anyway.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-urw-base35, qt6-qpa-plugins, qt6-translations-l10n")
# The tester's questions are set in a font with the metrics of Times New Roman.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation")
# The Wayland exam session runs the program under cage with Qt's Wayland platform.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "cage, qt6-wayland")

# The class service's account and folder are made at installation
# (packaging/debian/postinst).
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${PROJECT_SOURCE_DIR}/packaging/debian/postinst"
                                       "${PROJECT_SOURCE_DIR}/packaging/debian/postrm")

set(CPACK_SOURCE_GENERATOR "TXZ")
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/")

include(CPack)
