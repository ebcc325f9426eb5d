# Cross-build for 64-bit Windows with Debian's mingw-w64 compilers.
#   cmake -S . -B build-win64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake
# The posix-thread variants: the win32-thread ones lack std::thread and std::mutex.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TAVISTO_MINGW_TRIPLET x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${TAVISTO_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TAVISTO_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${TAVISTO_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TAVISTO_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static C, C++ and thread runtimes: the executables need no DLL beside them. binmode.o opens
# every file, standard output included, in binary mode: no "\r" is slipped in before "\n", so
# the tools print exactly what they print on Linux.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ /usr/${TAVISTO_MINGW_TRIPLET}/lib/binmode.o")
# zlib as a static library too (the import library would need zlib1.dll).
set(ZLIB_USE_STATIC_LIBS ON)

# CTest runs the test programs through Wine, in a Wine prefix of the build's own (made on first
# use). Debian's wine64 package puts its launcher outside PATH (/usr/lib/wine/wine64); the
# script finds it. wine-test is wine-run with a second try for a program Wine ended at its start.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-test ${CMAKE_BINARY_DIR}/wine-prefix)
