# Small plug-ins for the effect tests, each built as the module a host would load.
function(brevasco_test_vst2 name)
    add_library(${name} MODULE ${CMAKE_CURRENT_LIST_DIR}/GainVst2.cpp)
    target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}" "${PROJECT_SOURCE_DIR}/include")
    target_compile_definitions(${name} PRIVATE ${ARGN})
    set_target_properties(${name} PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/test-plugins")
    add_dependencies(effects_tests ${name})
endfunction()

brevasco_test_vst2(TestGain)
brevasco_test_vst2(TestGainWide GAIN_OUTPUTS=6)
brevasco_test_vst2(TestGainNoReplacing GAIN_FLAGS=0)
brevasco_test_vst2(TestGainEditor GAIN_EDITOR=1)
brevasco_test_vst2(TestGainNoEditorSize GAIN_EDITOR=2)
brevasco_test_vst2(TestGainLongTexts GAIN_LONG_TEXTS=1)

# A VST 3 bundle of the gain plug-in; `name` is also its module's name.
function(brevasco_test_vst3 name)
    add_library(${name}Vst3 MODULE ${CMAKE_CURRENT_LIST_DIR}/GainVst3.cpp)
    target_compile_definitions(${name}Vst3 PRIVATE ${ARGN})
    target_link_libraries(${name}Vst3 PRIVATE vst3_sdk)
    set_target_properties(${name}Vst3 PROPERTIES PREFIX "" OUTPUT_NAME ${name}
        LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/test-plugins/${name}.vst3/Contents/x86_64-linux")
    add_dependencies(effects_tests ${name}Vst3)
endfunction()

brevasco_test_vst3(TestGain)
brevasco_test_vst3(TestGain64 GAIN_64_BIT_ONLY=1)
brevasco_test_vst3(TestGainTen GAIN_ARRANGEMENT=0x363F)
brevasco_test_vst3(TestGainSurround GAIN_ARRANGEMENT=0x3F)
brevasco_test_vst3(TestGainTwoClasses GAIN_TWO_AUDIO_CLASSES=1)
brevasco_test_vst3(TestGainEditor GAIN_VST3_EDITOR=1)

target_compile_definitions(effects_tests PRIVATE TEST_PLUGIN_FOLDER="${CMAKE_BINARY_DIR}/test-plugins/")
# The tests drive the VST 3 wrapper directly too.
target_link_libraries(effects_tests PRIVATE vst3_sdk)

# The engine's plug-in paths load the same modules.
target_compile_definitions(kernel_tests PRIVATE TEST_PLUGIN_FOLDER="${CMAKE_BINARY_DIR}/test-plugins/")
add_dependencies(kernel_tests TestGain TestGainNoReplacing TestGainWide)

# Project files name plug-ins by path.
target_compile_definitions(project_tests PRIVATE TEST_PLUGIN_FOLDER="${CMAKE_BINARY_DIR}/test-plugins/")
add_dependencies(project_tests TestGain)
target_compile_definitions(editing_tests PRIVATE TEST_PLUGIN_FOLDER="${CMAKE_BINARY_DIR}/test-plugins/")
add_dependencies(editing_tests TestGain)

# A host loads the gain plug-in from its file as part of a whole job.
target_compile_definitions(host_tests PRIVATE TEST_PLUGIN_FOLDER="${CMAKE_BINARY_DIR}/test-plugins/")
add_dependencies(host_tests TestGain)
