# Cross-compiles the module for 64-bit Arm Linux with Debian's
# g++-aarch64-linux-gnu (12 or newer: 11 lacks <expected>):
#
#   CMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake \
#   VELMORA_AARCH64_PYTHON=$(bash scripts/aarch64_headers.sh) \
#   _PYTHON_HOST_PLATFORM=linux-aarch64 pip wheel .
#
# VELMORA_AARCH64_PYTHON holds the arm64 CPython headers under usr/include
# (Debian's libpython3.13-dev:arm64 unpacked). The build machine's Python
# drives the build and names the stable-ABI suffix; the module is built on the
# stable ABI only, so nothing else of the target's Python is needed, and the
# _PYTHON_HOST_PLATFORM above gives the wheel its aarch64 tag.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

if(NOT DEFINED ENV{VELMORA_AARCH64_PYTHON})
  message(FATAL_ERROR "set VELMORA_AARCH64_PYTHON to the unpacked libpython3.13-dev:arm64 (scripts/aarch64_headers.sh)")
endif()
set(VELMORA_AARCH64_INCLUDE "$ENV{VELMORA_AARCH64_PYTHON}/usr/include")
if(NOT EXISTS "${VELMORA_AARCH64_INCLUDE}/python3.13/Python.h")
  message(FATAL_ERROR "no python3.13/Python.h in ${VELMORA_AARCH64_INCLUDE}")
endif()

# The target's headers, in place of the build machine's.
set(Python_INCLUDE_DIR "${VELMORA_AARCH64_INCLUDE}/python3.13" CACHE PATH "arm64 CPython headers" FORCE)
# Debian's pyconfig.h includes <aarch64-linux-gnu/python3.13/pyconfig.h>: the
# unpacked usr/include goes after every other folder, so that it cannot hide
# the cross compiler's own headers. (Set, not appended: CMake reads this
# file more than once.)
set(CMAKE_C_FLAGS_INIT "-idirafter ${VELMORA_AARCH64_INCLUDE}")
set(CMAKE_CXX_FLAGS_INIT "-idirafter ${VELMORA_AARCH64_INCLUDE}")

# Programs come from the build machine; nothing else is searched there.
set(CMAKE_FIND_ROOT_PATH "$ENV{VELMORA_AARCH64_PYTHON}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
