# The hardening Debian builds its packages with (dpkg-buildflags with hardening=+all): the
# stack protector, format checks, fortified libc calls, position-independent programs, and
# for the dynamic program read-only relocations bound at start. Builds with sanitizers keep
# their own instrumentation; a Debug build has no optimizer for the fortified calls to work
# with, so it goes without them.
option(QUARIDEX_HARDEN "Compile and link with Debian's hardening flags" ON)
set(QUARIDEX_HARDENED OFF)
if(QUARIDEX_HARDEN AND NOT QUARIDEX_SANITIZE AND NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  set(QUARIDEX_HARDENED ON)
  add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security
                      "$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  include(CheckPIESupported)
  check_pie_supported()
  add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()
