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

add_library(TestGainVst3 MODULE ${CMAKE_CURRENT_LIST_DIR}/GainVst3.cpp)
target_link_libraries(TestGainVst3 PRIVATE vst3_sdk)
set_target_properties(TestGainVst3 PROPERTIES PREFIX "" OUTPUT_NAME TestGain
    LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/test-plugins/TestGain.vst3/Contents/x86_64-linux")
add_dependencies(effects_tests TestGainVst3)

add_library(TestGain64Vst3 MODULE ${CMAKE_CURRENT_LIST_DIR}/GainVst3.cpp)
target_compile_definitions(TestGain64Vst3 PRIVATE GAIN_64_BIT_ONLY=1)
target_link_libraries(TestGain64Vst3 PRIVATE vst3_sdk)
set_target_properties(TestGain64Vst3 PROPERTIES PREFIX "" OUTPUT_NAME TestGain64
    LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/test-plugins/TestGain64.vst3/Contents/x86_64-linux")
add_dependencies(effects_tests TestGain64Vst3)

target_compile_definitions(effects_tests PRIVATE TEST_PLUGIN_FOLDER="${CMAKE_BINARY_DIR}/test-plugins/")
