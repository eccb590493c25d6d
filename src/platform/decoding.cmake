# zavru_decoding: reading a picture file from its bytes, for every placement. libpng for PNG,
# libjpeg for JPEG, our own BMP reader, libexif for the EXIF orientation, lcms2 for colour
# profiles, and the placement and scaling of src/placement. Plain C++: no threads, no system
# calls, no dynamic loading, so the web page builds the very same code with emscripten.
#
# Needs the targets zavru_core and zavru_placement; whoever includes this file links the five
# libraries afterwards (natively: PNG::PNG ZLIB::ZLIB JPEG::JPEG PkgConfig::LCMS2
# PkgConfig::EXIF), e.g.
#   include(${ZAVRU_ROOT}/src/platform/decoding.cmake)
#   target_link_libraries(zavru_decoding PUBLIC <libpng> <zlib> <libjpeg> <lcms2> <libexif>)
# (zlib itself is used too: for the CRCs of the chunks read before libpng, and the profile.)
set(ZAVRU_DECODING_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/decode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/png_decoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/jpeg_decoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bmp_decoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/picture_metadata.cpp
  ${CMAKE_CURRENT_LIST_DIR}/placed_picture.cpp)
add_library(zavru_decoding STATIC ${ZAVRU_DECODING_SOURCES})
target_include_directories(zavru_decoding PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(zavru_decoding PUBLIC zavru_core zavru_placement)
# lcms2.h marks parameters `register` unless told not to, which C++17 and later forbid (clang,
# and so emscripten, refuses it where the header is not a system one).
target_compile_definitions(zavru_decoding PRIVATE CMS_NO_REGISTER_KEYWORD=1)
