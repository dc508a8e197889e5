# Packages of what "cmake --install" puts in place: a .tar.gz and a .deb on
# Linux, a .zip of the .exe files and the HTML pages for Windows. Run cpack
# in the build directory, or the "package" and "windows-package" workflows.
set(PACKAGE_MAINTAINER "the segdrop-pixfuse authors"
    CACHE STRING "Maintainer of the .deb (name <address>)")

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR "the segdrop-pixfuse authors")
set(CPACK_PACKAGE_CONTACT ${PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "ELF segments to assembler files, raw RGB and alpha images to RGBA or CLUT indexes, and back to PNG")
set(CPACK_PACKAGE_DESCRIPTION
    "segdrop reports the file header and program headers of an ELF file and writes\n\
every segment as an assembler definitions file (.inc) and a binary file (.bin).\n\
pixfuse joins a raw 24-bit RGB image and a raw alpha image into RGBA pixels,\n\
or into 8-bit or 4-bit colour-table indexes with their colour table (CLUT).\n\
pixpng turns an ordinary image file into pixfuse's raw inputs, and pixfuse's\n\
outputs back into a PNG. The three are small command-line tools for build\n\
pipelines with exact exit statuses.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CHECKSUM SHA256)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR TGZ DEB)
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The dependencies are what dpkg-shlibdeps finds the programs linked against.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
