# The settings tests drive the real engine through the bridge, ask the update tests' loopback
# HTTPS stub, and keep their settings in a data folder of each process's own.
target_sources(${target} PRIVATE
  ${folder}/settingsFixture.cpp ${folder}/settingsFixture.h
  ${folder}/../update/httpsStub.cpp ${folder}/../update/httpsStub.h)
target_include_directories(${target} PRIVATE ${folder}/../update ${folder}/../models)
# Auto follows the system locale: once more under a Chinese one.
add_test(NAME settings.auto_language_follows_a_chinese_locale
  COMMAND $<TARGET_FILE:${target}> --gtest_filter=LanguagePanel.AutoFollowsTheSystemLocale)
set_tests_properties(settings.auto_language_follows_a_chinese_locale PROPERTIES
  ENVIRONMENT "LC_ALL=zh_CN.UTF-8;LANG=zh_CN.UTF-8;VELMORA_EXPECT_CHINESE_LOCALE=1" TIMEOUT 120)
