# SPDX-License-Identifier: GPL-3.0-or-later
# Hardening for the Linux programs, through kallowen_warnings, which every
# target links: checked string and memory functions where the compiler
# optimises (_FORTIFY_SOURCE needs it), a stack protector, and relocations
# resolved and made read-only at start (full RELRO). Debian's compiler builds
# position-independent executables already. Sanitizer builds go without.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT KALLOWEN_SANITIZE)
  target_compile_options(kallowen_warnings INTERFACE
    -fstack-protector-strong
    $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE>
    $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-D_FORTIFY_SOURCE=2>)
  target_link_options(kallowen_warnings INTERFACE LINKER:-z,relro,-z,now)
endif()
