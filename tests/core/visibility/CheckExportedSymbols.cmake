# Lists the dynamic symbols MODULE defines and fails when one of them belongs to our namespace, or when
# the module's own entry point is missing (then the listing itself would prove nothing).
execute_process(COMMAND nm -C --defined-only -D "${MODULE}"
    OUTPUT_VARIABLE exported
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "nm could not list the symbols of ${MODULE}")
endif()
message("nm -C --defined-only -D ${MODULE}:\n${exported}")

if(NOT exported MATCHES "koluVisibilityProbe")
    message(FATAL_ERROR "the module's entry point is not exported: the listing is not to be trusted")
endif()

string(REGEX MATCHALL "[^\n]*kolu::[^\n]*" ours "${exported}")
list(LENGTH ours count)
if(count GREATER 0)
    list(JOIN ours "\n" shown)
    message(FATAL_ERROR "${count} symbols of namespace kolu are exported:\n${shown}")
endif()
