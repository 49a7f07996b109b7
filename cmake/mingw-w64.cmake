# Cross-building Trimwise for Windows with Debian's mingw-w64 (the -posix
# compilers, whose standard library has std::thread). TRIMWISE_WINDOWS_ARCH
# picks the target: i686 (32-bit, the default) or x86_64.
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
set(TRIMWISE_WINDOWS_ARCH "i686" CACHE STRING "Windows target: i686 or x86_64")
set_property(CACHE TRIMWISE_WINDOWS_ARCH PROPERTY STRINGS i686 x86_64)
if(NOT TRIMWISE_WINDOWS_ARCH MATCHES "^(i686|x86_64)$")
  message(FATAL_ERROR "TRIMWISE_WINDOWS_ARCH must be i686 or x86_64")
endif()
set(_triplet ${TRIMWISE_WINDOWS_ARCH}-w64-mingw32)

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${TRIMWISE_WINDOWS_ARCH})
set(CMAKE_C_COMPILER ${_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${_triplet}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Floating point in SSE registers on i686 as on x86_64: the x87 unit keeps
# more precision than a float or a double holds, and the texts the program
# computes (percentages formed from single-precision operands) would differ
# from the Linux build's. Any processor since the Pentium 4 has SSE2.
if(TRIMWISE_WINDOWS_ARCH STREQUAL "i686")
  set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
  set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
endif()

# The programs run on a plain Windows: the C and C++ runtimes and the thread
# library are linked in, no DLL beside the system's is needed.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# Built programs (test discovery, ctest) run under wine: Debian's wine, or the
# loader given (scripts/build-windows gives wine64's for x86_64, which runs
# where the machine runs no 32-bit program).
set(TRIMWISE_WINE wine CACHE STRING "The wine that runs the built programs")
set(CMAKE_CROSSCOMPILING_EMULATOR ${TRIMWISE_WINE})
