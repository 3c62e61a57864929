# The LV2 Turtle of our plug-ins: the framework's helper writes it when a bundle is linked, and
# cmake/lv2/mend_turtle.py mends it right after, as the next step of the same link.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(KOLU_PYTHON3 "${Python3_EXECUTABLE}" CACHE INTERNAL "The Python the build and test scripts run with")

set(KOLU_LV2_TURTLE_MENDER "${CMAKE_CURRENT_LIST_DIR}/lv2/mend_turtle.py" CACHE INTERNAL "")

# The maker's address and homepage, the same in every bundle.
set(KOLU_COMPANY_WEBSITE "https://dravin.audio" CACHE INTERNAL "")
set(KOLU_COMPANY_EMAIL "info@dravin.audio" CACHE INTERNAL "")
set(KOLU_LICENSE_IRI "https://spdx.org/licenses/GPL-3.0-or-later" CACHE INTERNAL "")

# kolu_mend_lv2_turtle(<juce plug-in target> URI <uri> CLASS <lv2 class> VERSION <x.y.z>
#                      [UNITS <id>=<unit>...] [READ_ONLY <id>...])
# LV2 counts a version as a release only when its minor and micro versions are even and the minor
# one is not zero. The product's x.y.z is kept for people (doap:revision, VST3) and mapped onto such
# a pair: minor 2 * (y + 1), micro 2 * z. The mapping only grows with the product's version.
function(kolu_mend_lv2_turtle target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "URI;CLASS;VERSION" "UNITS;READ_ONLY")
    if(NOT arg_VERSION MATCHES "^[0-9]+\\.([0-9]+)\\.([0-9]+)$")
        message(FATAL_ERROR "kolu_mend_lv2_turtle: VERSION must be x.y.z, not '${arg_VERSION}'")
    endif()
    math(EXPR lv2_minor "2 * (${CMAKE_MATCH_1} + 1)")
    math(EXPR lv2_micro "2 * ${CMAKE_MATCH_2}")

    set(options)
    foreach(unit IN LISTS arg_UNITS)
        list(APPEND options --unit "${unit}")
    endforeach()
    foreach(parameter IN LISTS arg_READ_ONLY)
        list(APPEND options --read-only "${parameter}")
    endforeach()

    # Runs after the helper's own post-build command, which juce_add_plugin added first.
    add_custom_command(TARGET ${target}_LV2 POST_BUILD
        COMMAND "${KOLU_PYTHON3}" "${KOLU_LV2_TURTLE_MENDER}"
            "$<TARGET_FILE_DIR:${target}_LV2>"
            --uri "${arg_URI}" --plugin-class "${arg_CLASS}" --license "${KOLU_LICENSE_IRI}"
            --lv2-version "${lv2_minor}.${lv2_micro}" ${options}
        VERBATIM)
    # A changed mender relinks the bundle, so the helper and the mender run again.
    set_property(TARGET ${target}_LV2 APPEND PROPERTY LINK_DEPENDS "${KOLU_LV2_TURTLE_MENDER}")
endfunction()
