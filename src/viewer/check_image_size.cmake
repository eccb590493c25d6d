# cmake -DIMAGE=<file> -DSIZE=<bytes> -P check_image_size.cmake
file(SIZE ${IMAGE} actual)
if(NOT actual EQUAL SIZE)
  file(REMOVE ${IMAGE})
  message(FATAL_ERROR "${IMAGE} is ${actual} bytes, not ${SIZE}")
endif()
