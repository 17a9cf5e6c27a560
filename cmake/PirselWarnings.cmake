# Our own code builds with warnings as errors; third-party headers are
# included as system headers so their warnings do not stop the build.
function(pirsel_strict_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow
    -Wnon-virtual-dtor -Woverloaded-virtual -Werror)
endfunction()
