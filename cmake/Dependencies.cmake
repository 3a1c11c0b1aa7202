# Third-party libraries, found the same way for the Linux build and the Windows cross build.
find_package(ZLIB REQUIRED)
find_package(Threads REQUIRED)

# Standalone programs (foldant_standalone_program) link the archives of their libraries where
# Debian has them; the module keeps the shared libraries, which the window toolkit's own
# libraries load too.
set(standalone "$<BOOL:$<TARGET_PROPERTY:FOLDANT_STANDALONE>>")

add_library(Foldant::zlib INTERFACE IMPORTED)
target_include_directories(Foldant::zlib INTERFACE ${ZLIB_INCLUDE_DIRS})
if(NOT WIN32)
  find_library(ZLIB_ARCHIVE libz.a)
endif()
if(ZLIB_ARCHIVE)
  target_link_libraries(Foldant::zlib INTERFACE
    "$<IF:${standalone},${ZLIB_ARCHIVE},${ZLIB_LIBRARIES}>")
else()
  target_link_libraries(Foldant::zlib INTERFACE ${ZLIB_LIBRARIES})
endif()

# libgcrypt with its error library, for the digests and ciphers of the PDF security handler.
find_path(GCRYPT_INCLUDE_DIR gcrypt.h REQUIRED)
if(WIN32)
  # The archives themselves, not the import libraries of the DLLs beside them.
  find_library(GCRYPT_LIBRARY NAMES libgcrypt.a REQUIRED)
  find_library(GPG_ERROR_LIBRARY NAMES libgpg-error.a REQUIRED)
else()
  find_library(GCRYPT_LIBRARY gcrypt REQUIRED)
  find_library(GPG_ERROR_LIBRARY gpg-error REQUIRED)
  find_library(GCRYPT_ARCHIVE libgcrypt.a)
  find_library(GPG_ERROR_ARCHIVE libgpg-error.a)
endif()
add_library(Foldant::gcrypt INTERFACE IMPORTED)
target_include_directories(Foldant::gcrypt INTERFACE ${GCRYPT_INCLUDE_DIR})
if(GCRYPT_ARCHIVE AND GPG_ERROR_ARCHIVE)
  target_link_libraries(Foldant::gcrypt INTERFACE
    "$<IF:${standalone},${GCRYPT_ARCHIVE};${GPG_ERROR_ARCHIVE},${GCRYPT_LIBRARY};${GPG_ERROR_LIBRARY}>")
else()
  target_link_libraries(Foldant::gcrypt INTERFACE ${GCRYPT_LIBRARY} ${GPG_ERROR_LIBRARY})
endif()
if(WIN32)
  target_link_libraries(Foldant::gcrypt INTERFACE ws2_32)
endif()

# With every library an archive, a standalone program is linked whole, C library included: it
# then starts without the dynamic loader finding, mapping and relocating shared libraries, which
# took 0.3 ms of the 8 ms of joining ten small files. Position independent, so the system still
# loads it at a random address.
if(NOT WIN32 AND ZLIB_ARCHIVE AND GCRYPT_ARCHIVE AND GPG_ERROR_ARCHIVE)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -static-pie FOLDANT_LINKS_STATIC_PIE)
endif()
