# The audio half, the output page, presets and totals.
lv_add_gtest(TabSettingsAudio_test SOURCES TabSettingsAudio_test.cpp LIBS lv_profile_panel_fake lv_engine lv_capture
  lv_ui_test_main)
lv_add_gtest(TabSettingsOutput_test SOURCES TabSettingsOutput_test.cpp LIBS lv_profile_panel_fake lv_ui_test_main)
lv_add_gtest(TabSettingsPresets_test SOURCES TabSettingsPresets_test.cpp LIBS lv_profile_panel_fake lv_ui_test_main)
# The formats the AAC probe allows, with and without the AAC encoder filter in the process.
lv_add_gtest(TabSettingsAacProbe_test SOURCES TabSettingsAacProbe_test.cpp LIBS lv_profile_panel_fake lv_ui_test_main)
lv_add_gtest(TabSettingsAacEncoder_test SOURCES TabSettingsAacProbe_test.cpp
  LIBS lv_profile_panel_fake lv_aacencoder lv_ui_test_main)
target_compile_definitions(TabSettingsAacEncoder_test PRIVATE LV_WITH_AAC_ENCODER)
foreach(test TabSettingsAudio_test TabSettingsOutput_test TabSettingsPresets_test TabSettingsAacProbe_test
        TabSettingsAacEncoder_test)
  target_compile_definitions(${test} PRIVATE LV_SHIPPED_PRESETS_FOLDER="${PROJECT_BINARY_DIR}/profile")
endforeach()
# The Connect button through the real engine to nginx and QRZCore on loopback.
lv_add_gtest(TabSettingsConnectPeer_test SOURCES TabSettingsConnectPeer_test.cpp
  LIBS lv_profile_panel_fake lv_engine lv_publish_peers lv_ui_test_main LABELS peer)
add_dependencies(TabSettingsConnectPeer_test QRZCore)
