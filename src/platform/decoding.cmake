# Picture decoding: the decoders, their tests (also under AddressSanitizer and
# UndefinedBehaviorSanitizer) and, with ZAVRU_FUZZ, the fuzz target of the decoding entry point.
set(zavru_decoder_sources png_decoder.cpp jpeg_decoder.cpp bmp_decoder.cpp)
target_sources(zavru_platform PRIVATE ${zavru_decoder_sources})

option(ZAVRU_FUZZ "Build the libFuzzer target decode_fuzzer (needs clang)" OFF)

if(ZAVRU_BUILD_TESTS)
  # Encoders that make every picture variant the decoders must open, from the test photos.
  add_library(zavru_decode_fixtures STATIC testing/picture_fixtures.cpp)
  target_include_directories(zavru_decode_fixtures PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(zavru_decode_fixtures PUBLIC PNG::PNG JPEG::JPEG)

  # Qt's reading of the photos is one of the references.
  if(ZAVRU_BUILD_WINDOW)
    zavru_add_test(decode_tests SOURCES decode_tests.cpp
                   LIBS zavru_platform zavru_decode_fixtures Qt6::Gui)
  endif()
endif()

# The same decoders and tests once more, built with the sanitizers; not needed where the whole
# tree is built with them.
if(ZAVRU_BUILD_TESTS AND ZAVRU_BUILD_WINDOW AND NOT ZAVRU_SANITIZE)
  set(zavru_sanitize -fsanitize=address,undefined -fno-omit-frame-pointer
                     -fno-sanitize-recover=all)
  add_library(zavru_decode_sanitized STATIC ../core/picture.cpp decode.cpp system_error.cpp ${zavru_decoder_sources}
                                            testing/picture_fixtures.cpp)
  target_include_directories(zavru_decode_sanitized PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(zavru_decode_sanitized PUBLIC ${zavru_sanitize})
  target_link_options(zavru_decode_sanitized PUBLIC ${zavru_sanitize})
  target_link_libraries(zavru_decode_sanitized PUBLIC PNG::PNG JPEG::JPEG)
  add_executable(decode_sanitized_tests decode_tests.cpp)
  target_link_libraries(decode_sanitized_tests PRIVATE zavru_decode_sanitized Qt6::Gui
                        GTest::gtest GTest::gtest_main)
  target_compile_definitions(decode_sanitized_tests PRIVATE
    ZAVRU_TESTDATA_DIR="${ZAVRU_TESTDATA_DIR}" ZAVRU_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  gtest_discover_tests(decode_sanitized_tests TEST_PREFIX "sanitized." DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen TIMEOUT ${ZAVRU_TEST_TIMEOUT})
endif()

if(ZAVRU_FUZZ)
  add_subdirectory(fuzz)
endif()
