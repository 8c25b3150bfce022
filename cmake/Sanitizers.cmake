if(AMBIO_SANITIZE AND AMBIO_TSAN)
  message(FATAL_ERROR "AMBIO_SANITIZE and AMBIO_TSAN exclude each other")
endif()
if(AMBIO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(AMBIO_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
if(AMBIO_FUZZ)
  # Libraries get coverage for libFuzzer; only the fuzz targets link its driver. The ignore list
  # is used under a name with its hash, so that changing it rebuilds (ccache hashes the flag, not
  # the file it names).
  set(coverage_ignore ${PROJECT_SOURCE_DIR}/fuzz/coverage-ignore.txt)
  file(MD5 ${coverage_ignore} coverage_ignore_md5)
  set(coverage_ignore_copy ${PROJECT_BINARY_DIR}/coverage-ignore-${coverage_ignore_md5}.txt)
  configure_file(${coverage_ignore} ${coverage_ignore_copy} COPYONLY)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined
                      -fsanitize-coverage-ignorelist=${coverage_ignore_copy})
  add_link_options(-fsanitize=address,undefined)
endif()
