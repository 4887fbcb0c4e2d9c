# JSON reading relies on SIMD instructions chosen at compile time; the project targets
# x86-64-v3 (AVX2, BMI2), found on desktop processors since 2013.
option(FELTMARK_X86_64_V3 "Compile for x86-64-v3" ON)
if(FELTMARK_X86_64_V3 AND CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
  include(CheckCXXCompilerFlag)
  check_cxx_compiler_flag(-march=x86-64-v3 FELTMARK_HAS_X86_64_V3)
  if(FELTMARK_HAS_X86_64_V3)
    add_compile_options(-march=x86-64-v3)
  endif()
endif()
