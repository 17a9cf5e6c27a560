# Our own code builds with warnings as errors; third-party headers are
# included as system headers so their warnings do not stop the build.
function(pirsel_strict_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow
    -Wnon-virtual-dtor -Woverloaded-virtual -Werror)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # With optimisation GCC 12 inlines Asio's coroutine frame allocation
    # (aligned_alloc behind the frame's operator new) into our coroutines and
    # then misreads the frame's matching operator delete as a mismatch. The
    # warning stays visible; it no longer stops an optimised build.
    target_compile_options(${target} PRIVATE -Wno-error=mismatched-new-delete)
  endif()
endfunction()
