# zlib, libpng, libjpeg-turbo, lcms2 and libexif in WebAssembly, from the sources of the Debian
# packages the command line links (web/deps/sources.txt), so that the page decodes a picture
# to the very pixels the command line does. Included by web/engine (an emcmake project); gives
# the targets web_zlib, web_png, web_jpeg, web_lcms2 and web_exif.
#
# Each library's source is unpacked into the build folder with Debian's patches applied.
# libjpeg-turbo is configured by its own CMake, as Debian does (its headers are made by it);
# the other four are plain lists of C files, compiled here with the configuration Debian's
# build gives them where it matters (libpng's pnglibconf.h is upstream's default one, which is
# Debian's; lcms2 with Debian's pointer alignment). No SIMD code of their own: libjpeg-turbo's
# C paths give the same bytes as its SIMD ones for the decoding the converter uses (the
# accurate integer DCT), which the page's tests check against the command line.
include(ExternalProject)
include(${CMAKE_CURRENT_LIST_DIR}/sources.cmake)

if(NOT ZAVRU_SOURCE_CACHE)
  zavru_default_source_cache(default_cache)
  set(ZAVRU_SOURCE_CACHE ${default_cache} CACHE PATH
      "Where the libraries' source packages are kept (filled by scripts/install-deps.sh)")
endif()
zavru_read_source_list(zavru_libraries)
# A changed list unpacks the changed libraries again.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ZAVRU_SOURCES_LIST})
set(deps_dir ${CMAKE_BINARY_DIR}/deps)
foreach(name ${zavru_libraries})
  zavru_prepare_source(${ZAVRU_SOURCE_CACHE} ${name} ${deps_dir}/${name})
endforeach()
set(ZAVRU_WEB_LIBRARY_VERSIONS)
foreach(name ${zavru_libraries})
  list(APPEND ZAVRU_WEB_LIBRARY_VERSIONS "${name} ${ZAVRU_SRC_${name}_VERSION}")
endforeach()

# Their own warnings are theirs: not shown.
set(library_options -O3 -msimd128 -mbulk-memory -w)

# zlib
set(zlib_dir ${deps_dir}/zlib)
add_library(web_zlib STATIC)
foreach(file adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate
             inftrees trees uncompr zutil)
  target_sources(web_zlib PRIVATE ${zlib_dir}/${file}.c)
endforeach()
target_include_directories(web_zlib SYSTEM PUBLIC ${zlib_dir})
target_compile_definitions(web_zlib PRIVATE HAVE_UNISTD_H _REENTRANT)
target_compile_options(web_zlib PRIVATE ${library_options})

# libpng: the configuration header is upstream's default, as Debian's build makes it, with the
# zlib version it was made for filled in.
set(png_dir ${deps_dir}/libpng)
set(png_config ${CMAKE_BINARY_DIR}/deps/libpng-config/pnglibconf.h)
file(READ ${png_dir}/scripts/pnglibconf.h.prebuilt png_config_text)
string(REPLACE "#define PNG_ZLIB_VERNUM 0 /* unknown */" "#define PNG_ZLIB_VERNUM 0x12d0"
       png_config_text "${png_config_text}")
file(CONFIGURE OUTPUT ${png_config} CONTENT "${png_config_text}" @ONLY)
add_library(web_png STATIC)
foreach(file png pngerror pngget pngmem pngpread pngread pngrio pngrtran pngrutil pngset pngtrans
             pngwio pngwrite pngwtran pngwutil)
  target_sources(web_png PRIVATE ${png_dir}/${file}.c)
endforeach()
target_include_directories(web_png SYSTEM PUBLIC ${png_dir} ${CMAKE_BINARY_DIR}/deps/libpng-config)
target_compile_options(web_png PRIVATE ${library_options})
target_link_libraries(web_png PUBLIC web_zlib)

# libjpeg-turbo: its own CMake build of the libjpeg 6.2 interface (Debian's libjpeg62-turbo),
# without SIMD, the TurboJPEG interface or the programs; only the static library is built.
set(jpeg_build ${CMAKE_BINARY_DIR}/deps/libjpeg-turbo-build)
set(jpeg_env ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs HOME=${CMAKE_BINARY_DIR}/home)
ExternalProject_Add(web_jpeg_build
  SOURCE_DIR ${deps_dir}/libjpeg-turbo
  BINARY_DIR ${jpeg_build}
  STAMP_DIR ${CMAKE_BINARY_DIR}/deps/libjpeg-turbo-stamp
  TMP_DIR ${CMAKE_BINARY_DIR}/deps/libjpeg-turbo-tmp
  CONFIGURE_COMMAND ${jpeg_env} ${CMAKE_COMMAND} -S ${deps_dir}/libjpeg-turbo -B ${jpeg_build}
    -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}
    -DCMAKE_BUILD_TYPE=Release
    "-DCMAKE_C_FLAGS_RELEASE=-O3 -msimd128 -mbulk-memory -DNDEBUG -w"
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF
    -DWITH_JAVA=OFF -DWITH_JPEG7=OFF -DWITH_JPEG8=OFF -DWITH_ARITH_DEC=ON -DWITH_ARITH_ENC=ON
    -DWITH_MEM_SRCDST=ON
    # CMake's size check misreads a WebAssembly object; the sizes of wasm32.
    -DHAVE_SIZE_T=TRUE -DSIZE_T=4 -DHAVE_UNSIGNED_LONG=TRUE -DUNSIGNED_LONG=4
  # $(MAKE): the jobs of the make that builds the engine (whose generator this always is).
  BUILD_COMMAND $(MAKE) jpeg-static
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${jpeg_build}/libjpeg.a)
add_library(web_jpeg STATIC IMPORTED GLOBAL)
set_target_properties(web_jpeg PROPERTIES IMPORTED_LOCATION ${jpeg_build}/libjpeg.a)
file(MAKE_DIRECTORY ${jpeg_build})
target_include_directories(web_jpeg SYSTEM INTERFACE ${deps_dir}/libjpeg-turbo ${jpeg_build})
add_dependencies(web_jpeg web_jpeg_build)

# lcms2
set(lcms2_dir ${deps_dir}/lcms2)
file(GLOB lcms2_sources ${lcms2_dir}/src/*.c)
add_library(web_lcms2 STATIC ${lcms2_sources})
target_include_directories(web_lcms2 SYSTEM PUBLIC ${lcms2_dir}/include)
target_compile_definitions(web_lcms2 PRIVATE "CMS_PTR_ALIGNMENT=_Alignof(double)" HAVE_GMTIME_R)
target_compile_options(web_lcms2 PRIVATE ${library_options})

# libexif, without its translations (its messages are not shown to the user). Its configure
# script would make config.h and libexif/_stdint.h; on a C99 library the latter is stdint.h.
set(exif_dir ${deps_dir}/libexif)
set(exif_config ${CMAKE_BINARY_DIR}/deps/libexif-config)
file(GLOB exif_sources ${exif_dir}/libexif/*.c ${exif_dir}/libexif/*/*.c)
file(CONFIGURE OUTPUT ${exif_config}/config.h CONTENT
     "#define GETTEXT_PACKAGE \"libexif-12\"\n#define LOCALEDIR \"\"\n#define HAVE_LOCALTIME_R 1\n")
file(CONFIGURE OUTPUT ${exif_config}/include/libexif/_stdint.h CONTENT
     "#ifndef _LIBEXIF_STDINT_H\n#define _LIBEXIF_STDINT_H 1\n#include <stdint.h>\n#endif\n")
add_library(web_exif STATIC ${exif_sources})
target_include_directories(web_exif SYSTEM PUBLIC ${exif_dir} ${exif_config}/include)
target_include_directories(web_exif PRIVATE ${exif_config} ${exif_dir}/libexif)
target_compile_options(web_exif PRIVATE ${library_options})
