# libarchive and the compression libraries it reads with (zlib, xz-utils'
# liblzma, bzip2), built statically from Debian's own source packages, Debian's
# patches applied, with the toolchain of the build that includes this file: for
# a cross build that has no Debian package of them (MinGW-w64, Emscripten).
#
#   include(cmake/ThirdPartyArchive.cmake)
#   target_link_libraries(mine PRIVATE ThirdPartyArchive::libarchive)  # or ::zlib
#
# The sources are fetched with apt-get source (scripts/debian-source.sh; the
# source lists come from scripts/setup-debian.sh), and everything lives in
# THIRD_PARTY_ARCHIVE_DIR (third-party/ of the build folder): fetched and built
# once per build folder, on its first build, and never again on a change of
# ours. THIRD_PARTY_ARCHIVE_LIBARCHIVE_ARGS takes more -D settings for
# libarchive's own configure.
include_guard(GLOBAL)
include(ExternalProject)
enable_language(C)

set(THIRD_PARTY_ARCHIVE_DIR ${CMAKE_BINARY_DIR}/third-party CACHE PATH
    "Where libarchive and its compression libraries are fetched and built")
set(THIRD_PARTY_ARCHIVE_LIBARCHIVE_ARGS "" CACHE STRING
    "More -D settings for libarchive's own configure, ';' between them")

# The builds below are started by a cmake --build of their own, which takes no
# part in the outer make's job count.
cmake_host_system_information(RESULT _tpa_jobs QUERY NUMBER_OF_LOGICAL_CORES)
set(_tpa_dir ${THIRD_PARTY_ARCHIVE_DIR})
set(_tpa_prefix ${_tpa_dir}/prefix)
set(_tpa_fetch bash ${CMAKE_CURRENT_LIST_DIR}/../scripts/debian-source.sh)
set(_tpa_lib ${CMAKE_STATIC_LIBRARY_PREFIX})
set(_tpa_a ${CMAKE_STATIC_LIBRARY_SUFFIX})

# The configuring build's toolchain, handed on whole.
set(_tpa_args -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER}
    -DCMAKE_INSTALL_PREFIX=${_tpa_prefix} -DBUILD_SHARED_LIBS=OFF)
foreach(setting CMAKE_TOOLCHAIN_FILE CMAKE_C_COMPILER_LAUNCHER CMAKE_CROSSCOMPILING_EMULATOR CMAKE_MAKE_PROGRAM)
  if(${setting})
    string(REPLACE ";" "|" value "${${setting}}")
    list(APPEND _tpa_args -D${setting}=${value})
  endif()
endforeach()
if(NOT CMAKE_C_COMPILER_LAUNCHER AND DEFINED ENV{CMAKE_C_COMPILER_LAUNCHER})
  list(APPEND _tpa_args -DCMAKE_C_COMPILER_LAUNCHER=$ENV{CMAKE_C_COMPILER_LAUNCHER})
endif()
set(_tpa_zlib_args -DDEFINITIONS=Z_HAVE_UNISTD_H)
set(_tpa_bzip2_args "")
set(_tpa_la_flags "")
if(WIN32)
  set(_tpa_zlib_args "")
  # bzlib.h on Windows declares pointers to a DLL's functions unless told the
  # functions themselves are there, as in a static library.
  set(_tpa_bzip2_args -DDEFINITIONS=BZ_EXPORT)
  set(_tpa_la_flags -DCMAKE_C_FLAGS=-DBZ_EXPORT)
endif()

# zlib and bzip2: their C files into a static library by cmake/third-party/.
set(_tpa_zlib_src ${_tpa_dir}/src/zlib)
ExternalProject_Add(third_party_zlib_build
  PREFIX ${_tpa_dir}/zlib
  SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/third-party
  BINARY_DIR ${_tpa_dir}/build/zlib
  DOWNLOAD_COMMAND ${_tpa_fetch} zlib 1.2.13.dfsg ${_tpa_zlib_src}
  UPDATE_COMMAND ""
  LIST_SEPARATOR |
  CMAKE_ARGS ${_tpa_args} -DNAME=z -DSOURCE_DIR=${_tpa_zlib_src}
    "-DSOURCES=adler32.c|compress.c|crc32.c|deflate.c|gzclose.c|gzlib.c|gzread.c|gzwrite.c|infback.c|inffast.c|inflate.c|inftrees.c|trees.c|uncompr.c|zutil.c"
    "-DHEADERS=zlib.h|zconf.h"
    ${_tpa_zlib_args}
  BUILD_BYPRODUCTS ${_tpa_prefix}/lib/${_tpa_lib}z${_tpa_a}
  EXCLUDE_FROM_ALL TRUE
  LOG_DOWNLOAD ON LOG_CONFIGURE ON LOG_BUILD ON LOG_INSTALL ON LOG_OUTPUT_ON_FAILURE ON)

set(_tpa_bzip2_src ${_tpa_dir}/src/bzip2)
ExternalProject_Add(third_party_bzip2_build
  PREFIX ${_tpa_dir}/bzip2
  SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/third-party
  BINARY_DIR ${_tpa_dir}/build/bzip2
  DOWNLOAD_COMMAND ${_tpa_fetch} bzip2 1.0.8 ${_tpa_bzip2_src}
  UPDATE_COMMAND ""
  LIST_SEPARATOR |
  CMAKE_ARGS ${_tpa_args} -DNAME=bz2 -DSOURCE_DIR=${_tpa_bzip2_src}
    "-DSOURCES=blocksort.c|huffman.c|crctable.c|randtable.c|compress.c|decompress.c|bzlib.c"
    -DHEADERS=bzlib.h ${_tpa_bzip2_args}
  BUILD_BYPRODUCTS ${_tpa_prefix}/lib/${_tpa_lib}bz2${_tpa_a}
  EXCLUDE_FROM_ALL TRUE
  LOG_DOWNLOAD ON LOG_CONFIGURE ON LOG_BUILD ON LOG_INSTALL ON LOG_OUTPUT_ON_FAILURE ON)

# liblzma (.7z, and zip's LZMA and XZ methods) by xz-utils' own CMake build,
# the library alone.
set(_tpa_xz_src ${_tpa_dir}/src/xz-utils)
set(_tpa_xz_build ${_tpa_dir}/build/xz-utils)
set(_tpa_xz_args "")
if(WIN32)
  # Windows' own threads, so that the static library needs no pthread library
  # in every program (and every check) that links it.
  set(_tpa_xz_args -DCMAKE_HAVE_PTHREAD_H=OFF)
endif()
ExternalProject_Add(third_party_xz_build
  PREFIX ${_tpa_dir}/xz-utils
  SOURCE_DIR ${_tpa_xz_src}
  BINARY_DIR ${_tpa_xz_build}
  DOWNLOAD_COMMAND ${_tpa_fetch} xz-utils 5.4.1 ${_tpa_xz_src}
  UPDATE_COMMAND ""
  LIST_SEPARATOR |
  CMAKE_ARGS ${_tpa_args} ${_tpa_xz_args}
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target liblzma --parallel ${_tpa_jobs}
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${_tpa_xz_build}/${_tpa_lib}lzma${_tpa_a}
  EXCLUDE_FROM_ALL TRUE
  LOG_DOWNLOAD ON LOG_CONFIGURE ON LOG_BUILD ON LOG_OUTPUT_ON_FAILURE ON)

# libarchive by its own CMake build: the static library alone, with the three
# above and nothing else found on the machine (no crypto, no XML, no iconv, no
# regular expressions: those serve the tar program's options).
set(_tpa_la_src ${_tpa_dir}/src/libarchive)
set(_tpa_la_build ${_tpa_dir}/build/libarchive)
if(WIN32)
  set(_tpa_la_name archive_static)
else()
  set(_tpa_la_name archive)
endif()
set(_tpa_la_file ${_tpa_la_build}/libarchive/${_tpa_lib}${_tpa_la_name}${_tpa_a})
set(_tpa_la_off)
foreach(feature OPENSSL MBEDTLS NETTLE LIBB2 LZ4 LZO ZSTD LIBXML2 EXPAT PCREPOSIX LIBGCC CNG TAR CPIO CAT XATTR ACL
        ICONV TEST INSTALL WERROR)
  list(APPEND _tpa_la_off -DENABLE_${feature}=OFF)
endforeach()
string(REPLACE ";" "|" _tpa_la_more "${THIRD_PARTY_ARCHIVE_LIBARCHIVE_ARGS}")
ExternalProject_Add(third_party_libarchive_build
  PREFIX ${_tpa_dir}/libarchive
  SOURCE_DIR ${_tpa_la_src}
  BINARY_DIR ${_tpa_la_build}
  DOWNLOAD_COMMAND ${_tpa_fetch} libarchive 3.6.2 ${_tpa_la_src}
  UPDATE_COMMAND ""
  LIST_SEPARATOR |
  CMAKE_ARGS ${_tpa_args} ${_tpa_la_off} -DPOSIX_REGEX_LIB=NONE
    -DZLIB_INCLUDE_DIR=${_tpa_prefix}/include -DZLIB_LIBRARY=${_tpa_prefix}/lib/${_tpa_lib}z${_tpa_a}
    -DBZIP2_INCLUDE_DIR=${_tpa_prefix}/include -DBZIP2_LIBRARY_RELEASE=${_tpa_prefix}/lib/${_tpa_lib}bz2${_tpa_a}
    -DBZIP2_LIBRARIES=${_tpa_prefix}/lib/${_tpa_lib}bz2${_tpa_a}
    -DLIBLZMA_INCLUDE_DIR=${_tpa_xz_src}/src/liblzma/api -DLIBLZMA_LIBRARY=${_tpa_xz_build}/${_tpa_lib}lzma${_tpa_a}
    ${_tpa_la_flags}
    ${_tpa_la_more}
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target archive_static --parallel ${_tpa_jobs}
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${_tpa_la_file}
  DEPENDS third_party_zlib_build third_party_bzip2_build third_party_xz_build
  EXCLUDE_FROM_ALL TRUE
  LOG_DOWNLOAD ON LOG_CONFIGURE ON LOG_BUILD ON LOG_OUTPUT_ON_FAILURE ON)

# What a program links. The include folders appear on the first build. Each
# library is built only for a program that links it: a build that takes zlib
# alone never waits for libarchive's long configure.
add_library(third_party_zlib INTERFACE)
target_include_directories(third_party_zlib INTERFACE ${_tpa_prefix}/include)
target_link_libraries(third_party_zlib INTERFACE ${_tpa_prefix}/lib/${_tpa_lib}z${_tpa_a})
add_dependencies(third_party_zlib third_party_zlib_build)
add_library(ThirdPartyArchive::zlib ALIAS third_party_zlib)

add_library(third_party_libarchive INTERFACE)
target_include_directories(third_party_libarchive INTERFACE ${_tpa_la_src}/libarchive)
target_compile_definitions(third_party_libarchive INTERFACE LIBARCHIVE_STATIC)
target_link_libraries(third_party_libarchive INTERFACE ${_tpa_la_file} ${_tpa_xz_build}/${_tpa_lib}lzma${_tpa_a}
                      ${_tpa_prefix}/lib/${_tpa_lib}bz2${_tpa_a} third_party_zlib)
add_dependencies(third_party_libarchive third_party_libarchive_build)
add_library(ThirdPartyArchive::libarchive ALIAS third_party_libarchive)

# The licences that go out with a program linking them: a name, and the file
# (there once the sources are fetched), for each library.
set(THIRD_PARTY_ARCHIVE_LICENSES
    libarchive ${_tpa_la_src}/COPYING
    zlib ${_tpa_zlib_src}/LICENSE
    bzip2 ${_tpa_bzip2_src}/LICENSE
    xz-utils ${_tpa_xz_src}/COPYING)
