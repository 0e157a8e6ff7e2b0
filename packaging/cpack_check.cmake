# Run by cpack before it packages: a Debian package is a Release build installed under /usr.
if(NOT CPACK_SKARNVIK_BUILD_TYPE STREQUAL "Release" OR NOT CPACK_SKARNVIK_PREFIX STREQUAL "/usr")
  message(FATAL_ERROR "This tree is a ${CPACK_SKARNVIK_BUILD_TYPE} build under "
                      "${CPACK_SKARNVIK_PREFIX}; make the Debian package with bash scripts/build-deb.sh")
endif()
