# The plug-in target and the JUCE settings shared by every binary built from it.

set(QUORVANE_LV2_URI "https://melvorn.invalid/plugins/quorvane")

set(QUORVANE_FORMATS VST3 LV2 Standalone)
if(APPLE)
    list(APPEND QUORVANE_FORMATS AU)
endif()

juce_add_plugin(Quorvane
    PRODUCT_NAME "Quorvane"
    COMPANY_NAME "Melvorn"
    COMPANY_WEBSITE "https://melvorn.invalid"
    COMPANY_EMAIL "contact@melvorn.invalid"
    BUNDLE_ID "invalid.melvorn.quorvane"
    PLUGIN_MANUFACTURER_CODE Mlvn
    PLUGIN_CODE Qrvn
    DESCRIPTION "Channel strip: equaliser, dynamic bells, compressor, volume and pan"
    FORMATS ${QUORVANE_FORMATS}
    LV2URI "${QUORVANE_LV2_URI}"
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    VST3_CATEGORIES Fx EQ Dynamics
    AU_MAIN_TYPE kAudioUnitType_Effect
    COPY_PLUGIN_AFTER_BUILD FALSE)

file(GLOB_RECURSE QUORVANE_SOURCES CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_SOURCE_DIR}/source/*.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/source/*.h")
target_sources(Quorvane PRIVATE ${QUORVANE_SOURCES})

target_include_directories(Quorvane PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/source")

target_compile_definitions(Quorvane
    PUBLIC
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_MODAL_LOOPS_PERMITTED=1
        # The tests load the built VST3 the way a host does.
        JUCE_PLUGINHOST_VST3=1
        JUCE_USE_FLAC=0
        JUCE_USE_OGGVORBIS=0
        # A Debian patch ignores the LV2URI argument unless it is also defined here.
        JucePlugin_LV2URI="${QUORVANE_LV2_URI}")

target_link_libraries(Quorvane
    PRIVATE
        juce::juce_audio_utils
        juce::juce_dsp
        juce::juce_gui_extra
    PUBLIC
        juce::juce_recommended_config_flags)

# Warnings for our own sources only: GCC 12 warns inside the framework's headers.
set_source_files_properties(${QUORVANE_SOURCES} PROPERTIES
    COMPILE_OPTIONS "-Wall;-Wextra;-Wshadow;-Wno-missing-field-initializers")

# Everything that links the shared code (tests, benchmarks) compiles against the same
# framework headers and settings, without compiling the framework a second time.
add_library(quorvane_usage INTERFACE)
target_include_directories(quorvane_usage INTERFACE
    $<TARGET_PROPERTY:Quorvane,INCLUDE_DIRECTORIES>)
target_compile_definitions(quorvane_usage INTERFACE
    $<TARGET_PROPERTY:Quorvane,COMPILE_DEFINITIONS>)
target_link_libraries(quorvane_usage INTERFACE Quorvane)

include(QuorvaneFft)
include(QuorvaneSimd)
