# SPDX-License-Identifier: GPL-3.0-or-later
# Every target of ours links kallowen_warnings: one place for warning flags and sanitizers.
add_library(kallowen_warnings INTERFACE)
target_compile_options(kallowen_warnings INTERFACE -Wall -Wextra -Wpedantic -Wconversion -Wno-sign-conversion)

if(KALLOWEN_SANITIZE)
  set(_kallowen_san -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_compile_options(kallowen_warnings INTERFACE ${_kallowen_san})
  target_link_options(kallowen_warnings INTERFACE ${_kallowen_san})
endif()

option(KALLOWEN_WERROR "Treat warnings as errors" OFF)
if(KALLOWEN_WERROR)
  target_compile_options(kallowen_warnings INTERFACE -Werror)
endif()
