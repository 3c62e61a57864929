# The framework modules are compiled once, into the static library `kolu_juce`, which every
# library, program, plug-in, test and benchmark links. The library re-exports the module
# definitions and include paths so that dependants see the same configuration (no ODR traps).
find_package(PkgConfig REQUIRED)
pkg_check_modules(KOLU_CODECS REQUIRED IMPORTED_TARGET flac vorbis vorbisfile vorbisenc ogg libpng libjpeg zlib)

add_library(kolu_juce STATIC)

set(kolu_juce_modules
    juce_audio_basics
    juce_audio_devices
    juce_audio_formats
    juce_audio_processors
    juce_audio_utils
    juce_core
    juce_data_structures
    juce_dsp
    juce_events
    juce_graphics
    juce_gui_basics
    juce_gui_extra
    juce_opengl)
if(KOLU_CORE_ONLY)
    # The core and its tests use only these; the others would take most of the build.
    set(kolu_juce_modules juce_audio_basics juce_core juce_data_structures juce_events)
    if(KOLU_CORE_CONFORMANCE_TESTS)
        # The reference tests decode recordings.
        list(APPEND kolu_juce_modules juce_audio_formats)
    endif()
    if(KOLU_CORE_VIEWS_TESTS)
        # The views library draws with these; its plug-in windows' parts use the plug-in editor and OpenGL.
        list(APPEND kolu_juce_modules juce_graphics juce_gui_basics juce_gui_extra juce_opengl juce_audio_processors)
    endif()
endif()
list(TRANSFORM kolu_juce_modules PREPEND juce::)

target_link_libraries(kolu_juce
    PRIVATE
        ${kolu_juce_modules}
    PUBLIC
        juce::juce_recommended_config_flags
        PkgConfig::KOLU_CODECS)

target_compile_definitions(kolu_juce
    PUBLIC
        JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_MODAL_LOOPS_PERMITTED=1
        # exceptions escaping a message or timer reach the application's unhandledException instead of ending it
        JUCE_CATCH_UNHANDLED_EXCEPTIONS=1
        JUCE_USE_FLAC=1
        JUCE_USE_OGGVORBIS=1
        JUCE_INCLUDE_FLAC_CODE=0
        JUCE_INCLUDE_OGGVORBIS_CODE=0
        JUCE_INCLUDE_PNGLIB_CODE=0
        JUCE_INCLUDE_JPEGLIB_CODE=0
        JUCE_INCLUDE_ZLIB_CODE=0
        JUCE_SILENCE_XCODE_15_LINKER_WARNING=1
        # VST3 hosting, for the plug-in tests' host; the VST3 plug-in wrapper then takes the SDK's
        # implementation from here instead of compiling its own.
        JUCE_PLUGINHOST_VST3=1
    INTERFACE
        $<TARGET_PROPERTY:kolu_juce,COMPILE_DEFINITIONS>)

target_include_directories(kolu_juce
    INTERFACE
        $<TARGET_PROPERTY:kolu_juce,INCLUDE_DIRECTORIES>)

# Dependants include the framework's headers as system headers: its warnings are not ours.
get_target_property(kolu_juce_module_dirs juce::juce_core INTERFACE_INCLUDE_DIRECTORIES)
target_include_directories(kolu_juce SYSTEM INTERFACE ${kolu_juce_module_dirs})

set_target_properties(kolu_juce PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    VISIBILITY_INLINES_HIDDEN ON
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden)

# The framework's GIF decoder reads two bytes before its buffer when it starts a file
# (juce_GIFLoader.cpp, getCode), which the framework's own dragging-hand cursor runs into. That is
# the framework's bug, not ours: UndefinedBehaviorSanitizer's bounds check is off for that module only.
if(KOLU_SANITIZERS MATCHES "undefined")
    get_target_property(kolu_juce_graphics_dirs juce::juce_graphics INTERFACE_INCLUDE_DIRECTORIES)
    list(GET kolu_juce_graphics_dirs 0 kolu_juce_modules_dir)
    set_source_files_properties("${kolu_juce_modules_dir}/juce_graphics/juce_graphics.cpp"
        PROPERTIES COMPILE_OPTIONS "-fno-sanitize=bounds")
endif()
