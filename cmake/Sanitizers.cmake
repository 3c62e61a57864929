# Sanitizers apply to every target, the framework library included, so that
# ThreadSanitizer sees all memory accesses and AddressSanitizer all allocations.
if(KOLU_SANITIZERS)
    set(kolu_sanitizer_flags "-fsanitize=${KOLU_SANITIZERS}" -fno-omit-frame-pointer -g)
    if(KOLU_SANITIZERS MATCHES "undefined")
        list(APPEND kolu_sanitizer_flags -fno-sanitize-recover=undefined)
    endif()
    add_compile_options(${kolu_sanitizer_flags})
    add_link_options("-fsanitize=${KOLU_SANITIZERS}")
endif()
