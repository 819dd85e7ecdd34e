# Three monitors stacked one above the other (tops at -800, 0 and 800), so that placement is
# checked on monitors whose top is not 0.
set(VELMORA_TEST_ENVIRONMENT "QT_QPA_PLATFORM=offscreen:configfile=${folder}/two_screens.json")
